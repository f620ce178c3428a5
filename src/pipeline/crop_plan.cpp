#include "pipeline/crop_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pipeline/binary16.h"
#include "pipeline/rotation_sampling.h"

namespace rc {

namespace {

// Even steps each side of MIN may move in: a first search close to MIN (where the answer lies for every
// angle the corner geometry handles), then a wider one.
constexpr int32_t kNearSteps = 2;
constexpr int32_t kFarSteps = 8;

struct Inset {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

TagRect InsetRect(const TagRect& r, const Inset& in)
{
    return TagRect{r.left + 2 * in.left, r.top + 2 * in.top, r.width - 2 * (in.left + in.right),
                   r.height - 2 * (in.top + in.bottom)};
}

int64_t Area(const TagRect& r) { return static_cast<int64_t>(r.width) * r.height; }

// How far the rectangle sits off the frame's centre: the differences of opposite margins.
int64_t OffCentre(const TagRect& r, int32_t width, int32_t height)
{
    const int64_t dx = 2 * static_cast<int64_t>(r.left) + r.width - width;
    const int64_t dy = 2 * static_cast<int64_t>(r.top) + r.height - height;
    return std::llabs(dx) + std::llabs(dy);
}

// The best picture-only rectangle within `steps` even steps of each side of min, or false.
bool SearchInside(const RotatedFrame& f, const TagRect& min, int32_t steps, int32_t minSize, TagRect* used)
{
    std::vector<TagRect> candidates;
    candidates.reserve(static_cast<size_t>((steps + 1) * (steps + 1) * (steps + 1) * (steps + 1)));
    for (int32_t l = 0; l <= steps; ++l) {
        for (int32_t r = 0; r <= steps; ++r) {
            for (int32_t t = 0; t <= steps; ++t) {
                for (int32_t b = 0; b <= steps; ++b) {
                    const TagRect c = InsetRect(min, Inset{l, r, t, b});
                    if (c.width >= minSize && c.height >= minSize) {
                        candidates.push_back(c);
                    }
                }
            }
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&f](const TagRect& a, const TagRect& b) {
        if (Area(a) != Area(b)) {
            return Area(a) > Area(b);
        }
        return OffCentre(a, f.width, f.height) < OffCentre(b, f.width, f.height);
    });
    for (const TagRect& c : candidates) {
        if (RectIsPicture(f, c)) {
            *used = c;
            return true;
        }
    }
    return false;
}

}  // namespace

double ReduceAngle(double degrees)
{
    if (!std::isfinite(degrees)) {
        return degrees;
    }
    double r = std::fmod(degrees, 360.0);  // exact, within (-360, 360)
    if (r <= -180.0) {
        r += 360.0;
    } else if (r > 180.0) {
        r -= 360.0;
    }
    return r;
}

bool SameRect(const TagRect& a, const TagRect& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

CropPlanResult PlanCrop(double rotationA, int32_t width, int32_t height, bool yuv, CropPlan* plan)
{
    *plan = CropPlan{};
    plan->angle = ReduceAngle(rotationA);
    plan->kernel = KernelRotationFor(plan->angle);
    const GeometryRotation rot = GeometryRotationFor(plan->angle, plan->kernel);
    const bool rects = std::isfinite(plan->angle) && MaxCropRect(rot, width, height, &plan->max) &&
                       MinCropRect(rot, width, height, &plan->min);
    const float c = ToFloat(plan->kernel.cosine);
    const float s = ToFloat(plan->kernel.sine);
    plan->identity = c == 1.0f && s == 0.0f;
    if (plan->identity) {
        plan->used = TagRect{0, 0, width, height};
        return CropPlanResult::kOk;
    }
    if (!rects || !RectInsideFrame(plan->min, width, height, 2)) {
        return CropPlanResult::kNoMinRect;
    }
    const RotatedFrame f{c, s, width, height, yuv};
    // The rescale takes any rectangle of two or more columns and rows.
    constexpr int32_t minSize = 2;
    if (SearchInside(f, plan->min, kNearSteps, minSize, &plan->used) ||
        SearchInside(f, plan->min, kFarSteps, minSize, &plan->used)) {
        return CropPlanResult::kOk;
    }
    return CropPlanResult::kNoPictureRect;
}

}  // namespace rc

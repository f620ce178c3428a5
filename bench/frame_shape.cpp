/*
 * Gives the benchmarks the component's own view of a frame: the rotation values and crop rectangle
 * come from the component's planning code, so the CPU peers do the same job as the kernels. It
 * also names shapes for the report and draws the test picture.
 */
#include "frame_shape.h"

#include "pipeline/binary16.h"
#include "pipeline/crop_plan.h"

namespace rcbench {

std::string FrameShape::Name() const
{
    std::string name = std::to_string(width) + "x" + std::to_string(height);
    if (stride != width) {
        name += " stride " + std::to_string(stride);
    }
    return name + (Yuv() ? ", NV12" : ", single plane");
}

Rotation RotationFor(double angle)
{
    const rc::KernelRotation k = rc::KernelRotationFor(angle);
    // Widening keeps the kernel's rounded values; computing cosine and sine afresh would rotate
    // the peers slightly differently.
    return Rotation{rc::ToFloat(k.cosine), rc::ToFloat(k.sine)};
}

namespace {

// The rectangle the component crops; false when it has none.
bool UsedCropRectFor(const FrameShape& shape, double angle, TagRect* rect)
{
    // Zeroed because plan.used is copied out even when PlanCrop refuses.
    rc::CropPlan plan{};
    const bool ok = rc::PlanCrop(angle, shape.width, shape.height, shape.Yuv(), &plan) == rc::CropPlanResult::kOk;
    *rect = plan.used;
    return ok;
}

}  // namespace

TagRect CropRectFor(const FrameShape& shape, double angle)
{
    TagRect rect{};
    // The result is dropped, so check HasCropRect first, as main does.
    UsedCropRectFor(shape, angle, &rect);
    return rect;
}

bool HasCropRect(const FrameShape& shape, double angle)
{
    TagRect rect{};
    return UsedCropRectFor(shape, angle, &rect);
}

void DrawPicture(uint8_t* frame, const FrameShape& shape)
{
    for (int32_t y = 0; y < shape.Rows(); ++y) {
        uint8_t* row = frame + static_cast<int64_t>(y) * shape.stride;
        for (int32_t x = 0; x < shape.stride; ++x) {
            // Values run from 60 to 200, so the byte never wraps: x = 64, y = 0 gives 160 + 448 %
            // 41 = 198.
            const uint32_t checker = ((x / 64) + (y / 64)) % 2 != 0 ? 160u : 60u;
            const uint32_t texture = (static_cast<uint32_t>(x) * 7u + static_cast<uint32_t>(y) * 13u) % 41u;
            row[x] = static_cast<uint8_t>(checker + texture);
        }
    }
}

}  // namespace rcbench

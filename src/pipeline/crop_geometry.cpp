// Float arithmetic here is bit-exact by design: every product, sum and fused multiply-add is written out,
// so the rectangles do not depend on the compiler's contraction or on the FPU.
#include "pipeline/crop_geometry.h"

#include <cmath>

#include "pipeline/binary16.h"

namespace rc {

namespace {

// pi / 180 rounded to float, held as a double.
constexpr double kDegToRad = 0.01745329238474369;

// Truncation toward zero that refuses values without a 32-bit integer result instead of being undefined.
bool TruncToInt(float value, int32_t* out)
{
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

bool FitsInt(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

struct Point {
    int32_t x;
    int32_t y;
};

// A frame edge through p and q in normalised form: b * x + a * y + c = 0.
struct Line {
    float a;
    float b;
    float c;
};

bool EdgeLine(Point p, Point q, Line* out)
{
    const int64_t dx = static_cast<int64_t>(p.x) - q.x;
    const int64_t dy = static_cast<int64_t>(p.y) - q.y;
    const auto length = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    if (!(length > 0.0f)) {
        return false;
    }
    const int64_t cross = static_cast<int64_t>(p.y) * q.x - static_cast<int64_t>(q.y) * p.x;
    *out = Line{static_cast<float>(dx) / length, static_cast<float>(-dy) / length,
                static_cast<float>(cross) / length};
    return true;
}

}  // namespace

KernelRotation KernelRotationFor(double rotationA)
{
    const double phi = rotationA * -kDegToRad;
    return KernelRotation{ToBinary16(std::cos(phi)), ToBinary16(std::sin(phi))};
}

GeometryRotation GeometryRotationFor(double rotationA, const KernelRotation& kernel)
{
    if (rotationA < 0) {
        const double theta = rotationA * kDegToRad;
        return GeometryRotation{ToFloat(ToBinary16(std::cos(theta))), ToFloat(ToBinary16(std::sin(theta)))};
    }
    return GeometryRotation{ToFloat(kernel.cosine), ToFloat(kernel.sine)};
}

bool MaxCropRect(const GeometryRotation& rot, int32_t width, int32_t height, TagRect* out)
{
    const float a = static_cast<float>(width) * 0.5f;
    const float t1 = (static_cast<float>(-width) * rot.c) * 0.5f;
    const float t2 = (static_cast<float>(-height) * rot.s) * 0.5f;
    const float t3 = (static_cast<float>(-width) * rot.s) * 0.5f;
    const float t4 = (static_cast<float>(-height) * rot.c) * 0.5f;
    const float x = std::fabs(a + (t1 - t2));
    const float y = std::fabs(static_cast<float>(height) * 0.5f + (t3 + t4));
    int32_t xi = 0;
    int32_t yi = 0;
    if (!TruncToInt(x, &xi) || !TruncToInt(y, &yi)) {
        return false;
    }
    const int64_t left = static_cast<int64_t>(xi / 2) * 2;
    const int64_t top = static_cast<int64_t>(yi / 2) * 2;
    const int64_t w = (width - 2 * left) / 2 * 2;
    const int64_t h = (height - 2 * top) / 2 * 2;
    if (!FitsInt(left) || !FitsInt(top) || !FitsInt(w) || !FitsInt(h)) {
        return false;
    }
    *out = TagRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(w),
                   static_cast<int32_t>(h)};
    return true;
}

bool MinCropRect(const GeometryRotation& rot, int32_t width, int32_t height, TagRect* out)
{
    const float c = rot.c;
    const float s = rot.s;
    const float a = static_cast<float>(width) * 0.5f;
    const float u = (static_cast<float>(-height) * s) * 0.5f;
    const float v = -((static_cast<float>(-height) * c) * 0.5f);
    Point p0{};
    Point p1{};
    Point p2{};
    // Three corners of the centred frame, rotated: (-W/2, +H/2), (+W/2, +H/2), (+W/2, -H/2).
    if (!TruncToInt(std::fma(c, -a, u), &p0.x) || !TruncToInt(std::fma(s, -a, v), &p0.y) ||
        !TruncToInt(std::fma(c, a, u), &p1.x) || !TruncToInt(std::fma(s, a, v), &p1.y) ||
        !TruncToInt(std::fma(c, a, -u), &p2.x) || !TruncToInt(std::fma(s, a, -v), &p2.y)) {
        return false;
    }
    Line l1{};
    Line l2{};
    if (!EdgeLine(p0, p1, &l1) || !EdgeLine(p1, p2, &l2)) {
        return false;
    }
    // Edge P0-P1 meets edge P1-P2 mirrored across the horizontal axis.
    const float det = std::fma(l2.a, l1.b, l1.a * l2.b);
    const float x = std::fma(-l1.a, l2.c, -(l2.a * l1.c)) / det;
    const float y = std::fma(-l1.b, x, -l1.c) / l1.a;
    int32_t wi = 0;
    int32_t hi = 0;
    if (!TruncToInt(std::fabs(x + x), &wi) || !TruncToInt(std::fabs(y + y), &hi)) {
        return false;
    }
    const int64_t left = (static_cast<int64_t>(width) - wi) / 4 * 2;
    const int64_t top = (static_cast<int64_t>(height) - hi) / 4 * 2;
    *out = TagRect{static_cast<int32_t>(left), static_cast<int32_t>(top), wi / 2 * 2, hi / 2 * 2};
    return true;
}

bool RectInsideFrame(const TagRect& rect, int32_t width, int32_t height, int32_t minSize)
{
    return rect.left >= 0 && rect.top >= 0 && rect.width >= minSize && rect.height >= minSize &&
           static_cast<int64_t>(rect.left) + rect.width <= width &&
           static_cast<int64_t>(rect.top) + rect.height <= height;
}

}  // namespace rc

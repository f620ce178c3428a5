// The rotation kernel's sampling positions, written out as kernels/rotation.cl computes them (change the
// two together), for both shapes of the program: the GPU one and the CPU vectoriser's. A work item does four
// luma columns from x0 = min(4g, width - 4) on, the first from the rotation formula and each next one by adding
// (c, -s). The GPU shape starts every row from the formula; the CPU shape does rows in pairs, the first (even)
// row from the formula and the second by adding (s, c) to the first row's start. Chroma, in both: two pairs
// from x0 / 2 on, each chroma row from the formula. Frames under four columns (or two rows, two chroma rows
// with NV12) take every sample from the formula. The last item of a row is moved back to end at the row's
// end, so a pixel may be written by two items, from positions that differ by rounding. Every position that
// either shape may compute for a pixel is checked.
//
// A bilinear sample puts all its weight on the plane exactly when its position lies within
// [0, samples - 1] x [0, rows - 1]; outside, part of the weight goes to the fill.
#include "pipeline/rotation_sampling.h"

#include <algorithm>
#include <cmath>

namespace rc {

namespace {

float Centre(int32_t n) { return static_cast<float>(n - 1) * 0.5f; }

// One plane of the frame as the kernel samples it.
struct Plane {
    int32_t samples;  // columns (luma) or pairs (chroma)
    int32_t rows;
    float c;
    float s;
};

SourcePoint Formula(const Plane& p, int32_t x, int32_t y)
{
    const float cx = Centre(p.samples);
    const float cy = Centre(p.rows);
    const float qx = static_cast<float>(x) - cx;
    const float qy = static_cast<float>(y) - cy;
    return SourcePoint{std::fma(p.c, qx, std::fma(p.s, qy, cx)), std::fma(-p.s, qx, std::fma(p.c, qy, cy))};
}

SourcePoint Along(const Plane& p, SourcePoint at, int32_t steps)
{
    for (int32_t i = 0; i < steps; ++i) {
        at = SourcePoint{at.x + p.c, at.y + -p.s};
    }
    return at;
}

bool Inside(const Plane& p, SourcePoint at)
{
    return at.x >= 0.0f && at.y >= 0.0f && at.x <= static_cast<float>(p.samples - 1) &&
           at.y <= static_cast<float>(p.rows - 1);
}

bool NarrowFrame(const RotatedFrame& f)
{
    return f.width < 4 || (f.yuv ? f.height / 2 < 2 : f.height < 2);
}

// The first columns of the work items that write luma column x (chroma: pair x / 2 of the first two): the
// item of x's own group of four, and the last item, moved back to width - 4.
int32_t GroupStarts(int32_t width, int32_t x, int32_t out[2])
{
    int32_t n = 0;
    const int32_t own = std::min(x / 4 * 4, width - 4);
    out[n++] = own;
    if (width - 4 != own && x >= width - 4) {
        out[n++] = width - 4;
    }
    return n;
}

int32_t LumaPoints(const RotatedFrame& f, const Plane& p, int32_t x, int32_t y, SourcePoint out[4])
{
    int32_t starts[2];
    const int32_t groups = GroupStarts(f.width, x, starts);
    int32_t n = 0;
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t x0 = starts[g];
        out[n++] = Along(p, Formula(p, x0, y), x - x0);
        if (y % 2 == 1) {  // the CPU shape's second row of a pair, from the first row's start
            const SourcePoint first = Formula(p, x0, y - 1);
            out[n++] = Along(p, SourcePoint{first.x + p.s, first.y + p.c}, x - x0);
        }
    }
    return n;
}

int32_t ChromaPoints(const RotatedFrame& f, const Plane& p, int32_t pair, int32_t y, SourcePoint out[4])
{
    int32_t n = 0;
    const int32_t own = std::min(pair / 2 * 4, f.width - 4) / 2;
    const int32_t last = (f.width - 4) / 2;
    for (int32_t first : {own, last}) {
        if ((first == pair || first + 1 == pair) && (n == 0 || first != own)) {
            out[n++] = Along(p, Formula(p, first, y), pair - first);
        }
    }
    return n;
}

Plane PlaneOf(const RotatedFrame& f, bool chroma)
{
    return chroma ? Plane{f.width / 2, f.height / 2, f.c, f.s} : Plane{f.width, f.height, f.c, f.s};
}

// Indices of [begin, end) within `reach` of either end.
int32_t EdgeIndices(int32_t begin, int32_t end, int32_t reach, int32_t* out)
{
    int32_t n = 0;
    for (int32_t i = begin; i < end; ++i) {
        if (i < begin + reach || i >= end - reach) {
            out[n++] = i;
        } else {
            i = end - reach - 1;
        }
    }
    return n;
}

// Samples [x0, x1) x [y0, y1) of one plane. The positions of the pixels that one kind of work item computes
// (same offset in its group, same kind of row) grow or shrink with the column and with the row, each float
// operation being monotone in its operands, so such a set of pixels has its extreme positions at its own
// corners. Those lie within eight columns (pairs) and four rows of the rectangle's corners, which are all
// that is checked.
bool PlaneIsPicture(const RotatedFrame& f, bool chroma, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const Plane p = PlaneOf(f, chroma);
    constexpr int32_t kColumns = 8;
    constexpr int32_t kRows = 4;
    int32_t cols[2 * kColumns];
    int32_t rows[2 * kRows];
    const int32_t nc = EdgeIndices(x0, x1, kColumns, cols);
    const int32_t nr = EdgeIndices(y0, y1, kRows, rows);
    for (int32_t r = 0; r < nr; ++r) {
        for (int32_t k = 0; k < nc; ++k) {
            SourcePoint points[4];
            const int32_t n = KernelSourcePoints(f, chroma, cols[k], rows[r], points);
            for (int32_t i = 0; i < n; ++i) {
                if (!Inside(p, points[i])) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

int32_t KernelSourcePoints(const RotatedFrame& f, bool chroma, int32_t x, int32_t y, SourcePoint out[4])
{
    const Plane p = PlaneOf(f, chroma);
    if (NarrowFrame(f)) {
        out[0] = Formula(p, x, y);
        return 1;
    }
    return chroma ? ChromaPoints(f, p, x, y, out) : LumaPoints(f, p, x, y, out);
}

bool RectIsPicture(const RotatedFrame& f, const TagRect& rect)
{
    if (!PlaneIsPicture(f, false, rect.left, rect.top, rect.left + rect.width, rect.top + rect.height)) {
        return false;
    }
    if (!f.yuv || f.width / 2 < 1 || f.height / 2 < 1) {
        return true;
    }
    return PlaneIsPicture(f, true, rect.left / 2, rect.top / 2, rect.left / 2 + rect.width / 2,
                          rect.top / 2 + rect.height / 2);
}

}  // namespace rc

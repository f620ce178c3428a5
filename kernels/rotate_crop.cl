// Kernels of the rotate-crop pipeline: rotation about the frame centre, crop-and-rescale, plain crop.
//
// Frames are 8-bit: one plane of `height` rows, or NV12 (luma rows, then height / 2 rows of interleaved
// chroma pairs at the same pitch). Every index is clamped or tested against the frame, so no work item reads
// or writes outside the buffers the sizes describe, whatever the width, height or stride.
//
// The CPU OpenCL compiler runs the work items of a work-group as one loop and vectorises that loop across
// them. The hot kernels are written so that it can: helpers are forced inline (a call stops the
// vectorisation), every value is a scalar (a vector-typed value stops it too), buffers are restrict, and no
// store depends on a condition that differs between the work items of a group. Work items past the end of
// a row compute and store the row's last bytes again, the same values to the same places. Conditions that
// hold for a whole group (on the row or on the arguments) are free. Integer divisions by such values come
// before any branch: after one, the compiler cannot take them out of the loop and divides for every item.
// Small edits can stop the vectorisation without a warning: bench/vector_report.sh tells, kernel by kernel.
// Multiply-adds are written fma: the CPU compiler makes mad a multiply and an add, fma one instruction (and
// one rounding).
#define RC_INLINE inline __attribute__((always_inline))

#define LUMA_BLACK 0.0f
#define CHROMA_NEUTRAL 128.0f

// Unaligned views of two and four bytes: one load fetches both taps of a row.
typedef ushort __attribute__((aligned(1))) Bytes2;
typedef uint __attribute__((aligned(1))) Bytes4;

// Byte i (0 to 3) of a word, by a right shift and a mask or by a left and a right shift.
RC_INLINE uint LowByte(uint word, int i)
{
    return (word >> (i * 8)) & 255u;
}

RC_INLINE uint HighByte(uint word, int i)
{
    return (word << (24 - i * 8)) >> 24;
}

RC_INLINE float Lerp2(float a, float b, float c, float d, float wx, float wy)
{
    const float top = fma(b - a, wx, a);
    const float bottom = fma(d - c, wx, c);
    return fma(bottom - top, wy, top);
}

// Rounded to nearest; the bilinear value already lies within [0, 255].
RC_INLINE uint ToByte(float v)
{
    return (uint)clamp((int)(v + 0.5f), 0, 255);
}

// ---------------------------------------------------------------------------------------------------------
// Rotation. Output pixel q (relative to the centre) samples the source at R(-phi) q, R(-phi) = [[c, s], [-s, c]]
// with c = cos phi, s = sin phi as given. Bilinear; taps outside the plane read the border value. The chroma
// plane (width / 2 pairs by height / 2 rows) turns about its own centre, each pair at its own position.
// A work item does four neighbouring luma bytes of each of four rows and, with chroma, two chroma pairs (u, v)
// of each of the two chroma rows under those rows. Each luma sample loads its own two taps: neighbouring
// samples sharing loads (positions one step apart lie within a row and a column of each other) pay more in row
// choices and spills than the loads save, and with eight-byte loads for four samples the compiler vectorises
// four items at a time, not eight (docs/kernel-measurements.md).
// ---------------------------------------------------------------------------------------------------------

// max(v, 0) through the bit pattern: non-negative floats order as integers, negative ones as negative integers.
RC_INLINE float NonNegative(float v)
{
    return as_float(max(as_int(v), 0));
}

// Bilinear luma sample at (sx, sy) of a plane of w columns by h rows; taps outside are black. Needs w, h >= 2
// and positions within the int range. Two bytes of each of two rows are read at the column clamped to
// [0, w - 2] and the row clamped to [0, h - 2]; each tap weighs max(1 - distance, 0) (the tent), so a tap that
// is not next to the position gets none. The four tents, and the two rows' sums, are written with different
// instructions: the compiler bundles look-alike neighbours into short vectors, which stops the vectorisation
// across work items. The bottom row sums q1 * wa + hi * (wb - 256 wa), the same as lo * wa + hi * wb
// (q1 = lo + 256 hi) within 0.01 of a level.
typedef struct {
    uint value;  // the sample
    int link;    // 0, from all four weights (see NextLane)
} Lane;

// The weights lie within [0, 1]: as integers below 2^30, so the sum and the bitwise ops stay below 2^31.
RC_INLINE int LinkOf(float wa, float wb, float wt, float wd)
{
    return (int)((((as_uint(wa) + as_uint(wb)) ^ as_uint(wt)) | as_uint(wd)) >> 31);
}

RC_INLINE Lane LumaSample(__global const uchar* restrict src, int pitch, int w, int h, float sx, float sy)
{
    const int px = clamp((int)sx, 0, w - 2);
    const int py = clamp((int)sy, 0, h - 2);
    const float dx = sx - (float)px;
    const float dy = sy - (float)py;
    // An unsigned offset (never negative here): each sample's address needs no sign extension.
    const uint at = (uint)(py * pitch + px);
    const uint q0 = *(__global const Bytes2*)(src + at);
    const uint q1 = *(__global const Bytes2*)(src + pitch + at);
    const float wa = NonNegative(1.0f - fabs(dx));        // column px
    const float wb = max(min(dx, 2.0f - dx), 0.0f);       // column px + 1
    const float wt = 1.0f - min(fabs(dy), 1.0f);          // row py
    const float wd = NonNegative(min(dy, 2.0f - dy));     // row py + 1
    const float top = fma((float)(int)(q0 & 255u), wa, (float)(int)(q0 >> 8) * wb);
    const float bottom = fma((float)(int)q1, wa, (float)(int)(q1 >> 8) * fma(-256.0f, wa, wb));
    Lane lane;
    lane.value = (uint)(int)(fma(top, wt, bottom * wd) + 0.5f);  // a weighted mean of bytes: within [0, 255]
    lane.link = LinkOf(wa, wb, wt, wd);
    return lane;
}

// Position of the next lane, v + step. The previous lane's link is 0, but the compiler cannot know it: each
// lane's position depends on the weights of the lane before, so it cannot bundle lanes either, while the
// lanes' loads still do not wait for one another.
RC_INLINE float NextLane(float v, float step, Lane previous)
{
    return as_float(as_int(v + step) + previous.link);
}

// Bilinear sample of chroma pair (sx, sy) of a plane of `pairs` pairs by h rows: u in byte 0, v in byte 1;
// taps outside are neutral. Needs pairs, h >= 2 and positions within the int range: two pairs of each of two
// rows are read at the pair clamped to [0, pairs - 2] and the row clamped to [0, h - 2], weighted by the tents
// as in LumaSample. Taps outside the plane read neutral: whatever weight the taps read do not get goes to
// neutral.
RC_INLINE Lane ChromaSample(__global const uchar* restrict chroma, int pitch, int pairs, int h, float sx, float sy)
{
    const int px = clamp((int)sx, 0, pairs - 2);
    const int py = clamp((int)sy, 0, h - 2);
    const float dx = sx - (float)px;
    const float dy = sy - (float)py;
    const uint at = (uint)(py * pitch + px * 2);  // unsigned, as in LumaSample
    const uint q0 = *(__global const Bytes4*)(chroma + at);
    const uint q1 = *(__global const Bytes4*)(chroma + pitch + at);
    const float wa = NonNegative(1.0f - fabs(dx));
    const float wb = max(min(dx, 2.0f - dx), 0.0f);
    const float wt = 1.0f - min(fabs(dy), 1.0f);
    const float wd = NonNegative(min(dy, 2.0f - dy));
    // Neutral times (1 - W), W the four weights' sum (at most 1), plus the weighted taps: within [0, 255].
    const float rest = CHROMA_NEUTRAL * (1.0f - (wa + wb) * (wt + wd));
    const float u00 = (float)(int)(q0 & 255u);
    const float u01 = (float)(int)((q0 >> 16) & 255u);
    const float u10 = (float)(int)(q1 & 255u);
    const float u11 = (float)(int)((q1 >> 16) & 255u);
    const float v00 = (float)(int)((q0 >> 8) & 255u);
    const float v01 = (float)(int)(q0 >> 24);
    const float v10 = (float)(int)((q1 >> 8) & 255u);
    const float v11 = (float)(int)(q1 >> 24);
    const uint u = (uint)(int)(rest + fma(wt, fma(u00, wa, u01 * wb), wd * fma(u10, wa, u11 * wb)) + 0.5f);
    const uint v = (uint)(int)(rest + fma(wt, fma(v00, wa, v01 * wb), wd * fma(v10, wa, v11 * wb)) + 0.5f);
    Lane lane;
    lane.value = u | (v << 8);
    lane.link = LinkOf(wa, wb, wt, wd);
    return lane;
}

// Four luma bytes to out, the first sampling (sx0, sy0) and each next one (c, -s) further; returns the last
// lane (its link chains whatever follows). Needs w, h >= 2 and |c|, |s| <= 1.
RC_INLINE Lane RotateLuma4(__global const uchar* restrict src, __global uchar* restrict out, int w, int h,
                               int pitch, float c, float s, float sx0, float sy0)
{
    const Lane v0 = LumaSample(src, pitch, w, h, sx0, sy0);
    const float sx1 = NextLane(sx0, c, v0);
    const float sy1 = NextLane(sy0, -s, v0);
    const Lane v1 = LumaSample(src, pitch, w, h, sx1, sy1);
    const float sx2 = NextLane(sx1, c, v1);
    const float sy2 = NextLane(sy1, -s, v1);
    const Lane v2 = LumaSample(src, pitch, w, h, sx2, sy2);
    const float sx3 = NextLane(sx2, c, v2);
    const float sy3 = NextLane(sy2, -s, v2);
    const Lane v3 = LumaSample(src, pitch, w, h, sx3, sy3);
    *(__global Bytes4*)out = v0.value | v1.value << 8 | v2.value << 16 | v3.value << 24;
    return v3;
}

// Source position of luma pixel (x, y).
RC_INLINE float LumaSourceX(int w, int h, float c, float s, int x, int y)
{
    return fma(c, (float)x - (float)(w - 1) * 0.5f, fma(s, (float)y - (float)(h - 1) * 0.5f, (float)(w - 1) * 0.5f));
}

RC_INLINE float LumaSourceY(int w, int h, float c, float s, int x, int y)
{
    return fma(-s, (float)x - (float)(w - 1) * 0.5f, fma(c, (float)y - (float)(h - 1) * 0.5f, (float)(h - 1) * 0.5f));
}

// Bytes x0 .. x0 + 3 of luma rows y and y1 (y + 1, or y again past an odd height's last row), to out0 and out1;
// needs w >= 4, h >= 2 and |c|, |s| <= 1. Row y starts chained to the lane before (NextLane) and row y1
// (y1 - y) (s, c) from row y, chained to row y's last lane, so the compiler cannot bundle the rows either.
// Returns row y1's last lane.
RC_INLINE Lane RotateLumaRows4x2(__global const uchar* restrict src, __global uchar* restrict out0,
                                 __global uchar* restrict out1, int w, int h, int pitch, float c, float s, int x0,
                                 int y, int y1, Lane previous)
{
    const float sx0 = NextLane(LumaSourceX(w, h, c, s, x0, y), 0.0f, previous);
    const float sy0 = NextLane(LumaSourceY(w, h, c, s, x0, y), 0.0f, previous);
    const Lane last = RotateLuma4(src, out0, w, h, pitch, c, s, sx0, sy0);
    const float dy = (float)(y1 - y);
    return RotateLuma4(src, out1, w, h, pitch, c, s, NextLane(sx0, s * dy, last), NextLane(sy0, c * dy, last));
}

// Chroma pairs p and p + 1 of chroma row y, chained to the lane before; needs w >= 4 and p + 1 < w / 2.
// Returns the last lane.
RC_INLINE Lane RotateChromaPairs2(__global const uchar* restrict chroma, __global uchar* restrict dst, int w,
                                  int h2, int pitch, float c, float s, int p, int y, Lane previous)
{
    const int pairs = w / 2;
    const float cx = (float)(pairs - 1) * 0.5f;
    const float cy = (float)(h2 - 1) * 0.5f;
    const float qy = (float)y - cy;
    const float qx = (float)p - cx;
    __global uchar* row = dst + y * w;
    // An odd width's last byte belongs to no pair: neutral. With an even width the byte goes to this work
    // item's own first byte, which the four-byte store below then overwrites (a store under a condition
    // would stop the vectorisation).
    row[(w & 1) != 0 ? w - 1 : p * 2] = (uchar)CHROMA_NEUTRAL;
    const float sx0 = NextLane(fma(c, qx, fma(s, qy, cx)), 0.0f, previous);
    const float sy0 = NextLane(fma(-s, qx, fma(c, qy, cy)), 0.0f, previous);
    const Lane a = ChromaSample(chroma, pitch, pairs, h2, sx0, sy0);
    const Lane b = ChromaSample(chroma, pitch, pairs, h2, NextLane(sx0, c, a), NextLane(sy0, -s, a));
    *(__global Bytes4*)(row + p * 2) = a.value | b.value << 16;
    return b;
}

// Frames narrower than four bytes, one tap at a time.
RC_INLINE float NarrowTap(__global const uchar* plane, int pitch, int w, int h, int step, int comp, int x, int y,
                          float border)
{
    const bool inside = x >= 0 && x < w && y >= 0 && y < h;
    const int at = clamp(y, 0, h - 1) * pitch + clamp(x, 0, w - 1) * step + comp;
    return inside ? (float)plane[at] : border;
}

RC_INLINE uchar NarrowSample(__global const uchar* plane, int pitch, int w, int h, int step, int comp, float sx,
                             float sy, float border)
{
    sx = clamp(sx, -2.0f, (float)w + 1.0f);
    sy = clamp(sy, -2.0f, (float)h + 1.0f);
    const float fx = floor(sx);
    const float fy = floor(sy);
    const int x = (int)fx;
    const int y = (int)fy;
    return (uchar)ToByte(Lerp2(NarrowTap(plane, pitch, w, h, step, comp, x, y, border),
                               NarrowTap(plane, pitch, w, h, step, comp, x + 1, y, border),
                               NarrowTap(plane, pitch, w, h, step, comp, x, y + 1, border),
                               NarrowTap(plane, pitch, w, h, step, comp, x + 1, y + 1, border), sx - fx, sy - fy));
}

// Bytes 4g .. 4g + 3 of row y of a plane w bytes wide (w < 4); chroma when step is 2.
RC_INLINE void RotateNarrowRow(__global const uchar* src, __global uchar* dst, int w, int h, int pitch, int step,
                               float c, float s, int g, int groups, int y)
{
    if (g >= groups || y >= h) {
        return;
    }
    const int samples = w / step;
    const float cx = (float)(samples - 1) * 0.5f;
    const float cy = (float)(h - 1) * 0.5f;
    const float qy = (float)y - cy;
    const float border = step == 1 ? LUMA_BLACK : CHROMA_NEUTRAL;
    for (int b = g * 4; b < g * 4 + 4 && b < w; ++b) {
        const float qx = (float)(b / step) - cx;
        dst[y * w + b] = b / step < samples ? NarrowSample(src, pitch, samples, h, step, b % step,
                                                           fma(c, qx, fma(s, qy, cx)), fma(-s, qx, fma(c, qy, cy)),
                                                           border)
                                            : (uchar)CHROMA_NEUTRAL;
    }
}

// Work split. A frame row needs ceil(width / 4) work items and the launch has a row of at least 1024 per frame
// row, so the launch's items are laid over the frame's four-column groups counted band after band: a launch
// row that works does L groups in a run (L items a launch row). A group is four columns of a band of four rows
// (rows 4r to 4r + 3 of band r), which lets the rows share each item's set-up; four rows and one group an item
// measured fastest of the shapes tried (docs/kernel-measurements.md).
// The launch rows that work are spread evenly over the launch, since the runtime hands neighbouring
// work-groups to the same thread; the others return at once, and the last one's items past the frame redo its
// last group (the same values to the same bytes).
typedef struct {
    int first;  // the launch row's first group, counted band after band
    int y0;     // the band of that group
    bool busy;  // whether the launch row works
} RotateLaunchRow;

// For `rows` bands of `groups` groups each, spread over `launchRows` launch rows (at least `rows`). Its
// divisions are done before any branch of the kernel, so they are computed once for the work-group rather
// than once per work item.
RC_INLINE RotateLaunchRow RotateLaunchRowOf(int groups, int rows, int launchRows)
{
    groups = max(groups, 1);
    rows = max(rows, 1);
    const int launchX = get_global_size(0);
    const int total = groups * rows;
    const int busy = total / launchX + (total % launchX != 0 ? 1 : 0);
    const int spacing = max(launchRows / busy, 1);
    const int y = get_global_id(1);
    RotateLaunchRow row;
    row.first = y / spacing * launchX;
    row.y0 = row.first / groups;
    row.busy = y % spacing == 0 && y / spacing < busy;
    return row;
}

typedef struct {
    int y;    // band
    int col;  // four-column group of the row
} RotateGroup;

// n / d for 0 <= n < 2^22 and d > 0, from `inverse` = 1 / d: the quotient in float, off by one at most there,
// put right by one step either way, which costs the work items less than an integer division.
RC_INLINE int QuotientOf(int n, int d, float inverse)
{
    int q = (int)((float)n * inverse);
    q -= q * d > n ? 1 : 0;
    q += (q + 1) * d <= n ? 1 : 0;
    return q;
}

// The group of this work item, from its offset from the launch row's first band (less than a band's groups plus
// a launch row).
RC_INLINE RotateGroup RotateGroupOf(RotateLaunchRow row, int groups, int rows)
{
    const int lastOffset = groups * rows - 1 - row.y0 * groups;
    const int offset = min(row.first - row.y0 * groups + (int)get_global_id(0), lastOffset);
    const int q = QuotientOf(offset, groups, 1.0f / (float)groups);
    RotateGroup at;
    at.y = row.y0 + q;
    at.col = offset - q * groups;
    return at;
}

// cos and sin bounded to [-1, 1], which keeps every position within the int range: c by its bit pattern and s
// by a clamp, written apart for the reason LumaSample gives.
RC_INLINE float BoundedCos(float c)
{
    return as_float(min(as_uint(c) & 0x7fffffffu, as_uint(1.0f)) | (as_uint(c) & 0x80000000u));
}

RC_INLINE float BoundedSin(float s)
{
    return clamp(s, -1.0f, 1.0f);
}

// Rows a band holds.
#define BAND_ROWS 4

// Four luma bytes of each of the rows of band at.y (the last row again past the frame's end) and, with chroma,
// the two chroma pairs under those columns of each of the chroma rows under the band (the last chroma row
// again past the plane's end: the same values). Each row pair and chroma row is chained to the lane before.
RC_INLINE void RotateGroupRows(__global const uchar* restrict src, __global uchar* restrict dst, int width,
                               int height, int stride, float c, float s, RotateGroup at, bool yuv)
{
    c = BoundedCos(c);
    s = BoundedSin(s);
    const int x0 = min(at.col * 4, width - 4);
    Lane last;
    last.value = 0;
    last.link = 0;
#pragma unroll
    for (int k = 0; k < BAND_ROWS; k += 2) {
        const int y = min(at.y * BAND_ROWS + k, height - 1);
        const int y1 = min(y + 1, height - 1);
        last = RotateLumaRows4x2(src, dst + y * width + x0, dst + y1 * width + x0, width, height, stride, c, s, x0,
                                 y, y1, last);
    }
    if (!yuv) {
        return;
    }
#pragma unroll
    for (int k = 0; k < BAND_ROWS / 2; ++k) {
        last = RotateChromaPairs2(src + height * stride, dst + height * width, width, height / 2, stride, c, s,
                                  x0 >> 1, min(at.y * (BAND_ROWS / 2) + k, height / 2 - 1), last);
    }
}

// Arguments 3 and 4 are byte offsets of the frame and of the output inside their buffers (0 from the pipeline).
// Narrow frames (fewer than four columns, a single row, or with chroma fewer than two chroma rows) take item g of
// launch row y for group g of frame row y. The launch rows that work all lie within the frame's rows.
__kernel void GetOutYuvGPU(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset,
                           int dstOffset, int width, int height, int stride, float cosA, float sinA, int groups,
                           int rows)
{
    const int y = get_global_id(1);
    const int frameRows = min(rows, height);
    const int bands = (frameRows + BAND_ROWS - 1) / BAND_ROWS;
    const RotateLaunchRow row = RotateLaunchRowOf((width + 3) / 4, bands, frameRows);
    if (y >= frameRows || width <= 0 || height <= 0 || groups <= 0) {
        return;
    }
    src += srcOffset;
    dst += dstOffset;
    const int h2 = height / 2;
    if (width < 4 || h2 < 2) {
        const int g = get_global_id(0);
        RotateNarrowRow(src, dst, width, height, stride, 1, cosA, sinA, g, groups, y);
        RotateNarrowRow(src + height * stride, dst + height * width, width, h2, stride, 2, cosA, sinA, g, groups, y);
        return;
    }
    if (row.busy) {
        RotateGroupRows(src, dst, width, height, stride, cosA, sinA,
                        RotateGroupOf(row, (width + 3) / 4, bands), true);
    }
}

__kernel void GetOutYuvWithoutuvGPU(__global const uchar* restrict src, __global uchar* restrict dst,
                                    int srcOffset, int dstOffset, int width, int height, int stride, float cosA,
                                    float sinA, int groups, int rows)
{
    const int y = get_global_id(1);
    const int frameRows = min(rows, height);
    const int bands = (frameRows + BAND_ROWS - 1) / BAND_ROWS;
    const RotateLaunchRow row = RotateLaunchRowOf((width + 3) / 4, bands, frameRows);
    if (y >= frameRows || width <= 0 || height <= 0 || groups <= 0) {
        return;
    }
    src += srcOffset;
    dst += dstOffset;
    if (width < 4 || height < 2) {
        RotateNarrowRow(src, dst, width, height, stride, 1, cosA, sinA, get_global_id(0), groups, y);
        return;
    }
    if (row.busy) {
        RotateGroupRows(src, dst, width, height, stride, cosA, sinA,
                        RotateGroupOf(row, (width + 3) / 4, bands), false);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Crop and rescale. Output (x, y) samples the rectangle at (x * scaleX, y * scaleY), bilinear between the two
// neighbouring rectangle samples, the far one clamped to the rectangle's last column (row). Source: the rotated
// frame packed at dstWidth bytes per row; destination: the caller's frame at dstStride bytes per row.
// For a rectangle inside the plane (and an even width) a work item does a group of eight columns of a pair of rows
// (the last group of a row moved back to end at the row's end), so only some launch rows work and the others return
// at once; the working ones are spread evenly over the launch, as work-groups are handed out to the threads in runs
// of neighbouring rows. With G = ceil(dstW / 8) groups a row, a launch row of X items holds k = X / G row pairs;
// launch rows y = 2km + f work, doing the k row pairs from row 2km on: item x does group x mod G of the rows 2km +
// 2j and 2km + 2j + 1 (j = x div G) and, NV12, the four chroma pairs under those columns of chroma row km + j. The
// runtime hands the work-groups out in ranges from the start of the launch; with f = 0 the first range, taken by
// the first thread awake, held one working row more than the others, so f is k, or less where the last row pair's
// working row would lie past the launch. Four bytes of a row go out in one store. Eight columns an item measured
// fastest of the widths and column blocks tried (docs/kernel-measurements.md). Buffer offsets, never negative,
// are taken unsigned where they address memory: a lane's address then needs no sign extension.
// ---------------------------------------------------------------------------------------------------------

typedef struct {
    int i0;   // first sample, absolute in the source plane
    int inc;  // the second sample is i0 + inc (0 or 1)
    float w;  // weight of the second
} Span;

// Any rectangle and scale. Positions are limited to the rectangle before the conversion, so it is defined
// whatever the scale. The second sample is the next one, clamped to the rectangle's last sample and into
// the plane.
RC_INLINE Span SpanAt(int j, float scale, int origin, int extent, int planeExtent)
{
    const float pos = (float)j * scale;
    const int t = (int)clamp(pos, 0.0f, (float)extent);
    const int raw = origin + min(t, extent - 1);
    Span sp;
    sp.w = pos - (float)t;
    sp.i0 = clamp(raw, 0, planeExtent - 1);
    sp.inc = t < extent - 1 && raw >= 0 && raw < planeExtent - 1 ? 1 : 0;
    return sp;
}

// A rectangle of two or more samples inside the plane, scale in [0, 1]: samples i0 and i0 + 1, both in the
// rectangle, and the weight w of the second. Past the last sample pos stops there, and the pair ends
// at it with weight 1: the same value as the last sample alone.
typedef struct {
    int i0;
    float w;
} Pair;

RC_INLINE Pair PairAt(int j, float scale, int origin, int extent)
{
    const float pos = fmin((float)j * scale, (float)(extent - 1));
    const int t = min((int)pos, extent - 2);
    Pair pr;
    pr.i0 = origin + t;
    pr.w = pos - (float)t;
    return pr;
}

// The rectangle lies inside the plane with at least minW x minH samples, the width is even and both scales
// lie in [0, 1]: neighbouring output columns (rows) then lie at most one source sample apart, rounding
// aside. The scales are tested on the bits, so that no compiler assumption about NaN or infinity can let
// one through.
RC_INLINE bool PairsInside(int rw, int rh, int top, int left, int dstW, int dstH, float scaleX, float scaleY,
                           int minW, int minH)
{
    return top >= 0 && left >= 0 && rw >= minW && rh >= minH && rw <= dstW - left && rh <= dstH - top &&
           (dstW & 1) == 0 && as_uint(scaleX) <= 0x3F800000u && as_uint(scaleY) <= 0x3F800000u;
}

// Rounded to nearest; weights in [0, 1] keep the bilinear value within [0, 255], so no clamp is needed.
RC_INLINE uint RoundBilinear(float v)
{
    return (uint)(int)(v + 0.5f);
}

// Both components of the chroma pairs sx between rows row0 and row0 + pitch, u in the low byte and v in the
// high one: one four-byte load a row. The two are converted by different instructions: alike, the compiler
// would pair them into short vectors of its own.
RC_INLINE uint PairChromaBoth(__global const uchar* restrict p, int row0, int pitch, Pair sx, float wy)
{
    const uint at = (uint)(row0 + sx.i0 * 2);
    const uint q0 = *(__global const Bytes4*)(p + at);
    const uint q1 = *(__global const Bytes4*)(p + (at + (uint)pitch));
    const uint u = RoundBilinear(Lerp2((float)(int)(q0 & 255u), (float)(int)((q0 >> 16) & 255u),
                                       (float)(int)(q1 & 255u), (float)(int)((q1 >> 16) & 255u), sx.w, wy));
    const uint v = RoundBilinear(Lerp2((float)((q0 >> 8) & 255u), (float)(q0 >> 24), (float)((q1 >> 8) & 255u),
                                       (float)(q1 >> 24), sx.w, wy));
    return u | v << 8;
}

// Any rectangle: one tap at a time, every index clamped into the plane.
RC_INLINE uchar AnyResizeSample(__global const uchar* p, int row0, int row1, Span sx, float wy, int step, int comp)
{
    const int a = sx.i0 * step + comp;
    const int b = (sx.i0 + sx.inc) * step + comp;
    return (uchar)ToByte(Lerp2((float)p[row0 + a], (float)p[row0 + b], (float)p[row1 + a], (float)p[row1 + b], sx.w,
                               wy));
}

// Byte x of luma row y, any rectangle.
RC_INLINE void AnyResizeLuma(__global const uchar* restrict src, __global uchar* restrict dst, int rw, int rh,
                             int top, int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY, int x,
                             int y)
{
    const Span sy = SpanAt(y, scaleY, top, rh, dstH);
    const Span sx = SpanAt(x, scaleX, left, rw, dstW);
    dst[y * dstStride + x] = AnyResizeSample(src, sy.i0 * dstW, (sy.i0 + sy.inc) * dstW, sx, sy.w, 1, 0);
}

// Byte x of chroma row y, any rectangle: pair x / 2, component x % 2. An odd width's last byte belongs to no
// pair and is written neutral.
RC_INLINE void AnyResizeChroma(__global const uchar* restrict chroma, __global uchar* restrict dst, int rw, int rh,
                               int top, int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY,
                               int x, int y)
{
    const int pairs = max(dstW / 2, 1);
    const Span sy = SpanAt(y, scaleY, top / 2, max(rh / 2, 1), dstH / 2);
    const Span sx = SpanAt(min(x >> 1, pairs - 1), scaleX, left / 2, max(rw / 2, 1), pairs);
    const uchar v = AnyResizeSample(chroma, sy.i0 * dstW, (sy.i0 + sy.inc) * dstW, sx, sy.w, 2, x & 1);
    dst[(dstH + y) * dstStride + x] = (x >> 1) < dstW / 2 ? v : (uchar)CHROMA_NEUTRAL;
}

RC_INLINE int ResizeArgsValid(int rw, int rh, int dstW, int dstH, int dstStride)
{
    return rw > 0 && rh > 0 && dstW > 0 && dstH > 0 && dstStride >= dstW;
}

// PairAt with its limit taken on the bits (the same value for positions >= 0), where spans found alike would
// be paired by the compiler into short vectors of its own: an item's second row beside its first, a block's
// second column beside its first, the second chroma pair beside the first.
RC_INLINE Pair RowPairAt(int j, float scale, int origin, int extent)
{
    const float pos = as_float(min(as_int((float)j * scale), as_int((float)(extent - 1))));
    const int t = min((int)pos, extent - 2);
    Pair pr;
    pr.i0 = origin + t;
    pr.w = pos - (float)t;
    return pr;
}

// Two neighbouring output rows y and y + 1 (y again past the last row): the first's source row (offset in),
// whether the second starts at the next source row (next; more than one only by rounding), the rows'
// weights, the first's output offset; and, the same for every row, the offsets of the rectangle's last
// source row and of the last output row, and the output pitch.
typedef struct {
    int in;
    int next;
    float w0;
    float w1;
    int out;
    int lastIn;
    int lastOut;
    int pitch;
} TwoRows;

// Rows y and y + 1 from their spans r0 and r1.
RC_INLINE TwoRows TwoRowsOf(Pair r0, Pair r1, int y, int top, int rh, int dstW, int dstH, int dstStride)
{
    TwoRows tr;
    tr.in = r0.i0 * dstW;
    tr.next = r1.i0 - r0.i0;
    tr.w0 = r0.w;
    tr.w1 = tr.next > 1 ? 1.0f : r1.w;
    tr.out = y * dstStride;
    tr.lastIn = (top + rh - 1) * dstW;
    tr.lastOut = (dstH - 1) * dstStride;
    tr.pitch = dstStride;
    return tr;
}

// 0 for a span weight (never negative), from its sign: a link the compiler cannot see is 0, which chains a block
// or pair to the one before so that it cannot pair the two into a short vector.
RC_INLINE int WeightLink(float w)
{
    return (int)(as_uint(w) >> 31);
}

// a + (b - a) * w, as the two steps of Lerp2 compute it.
RC_INLINE float RowLerp(float a, float b, float w)
{
    return fma(b - a, w, a);
}

// Columns 2c and 2c + 1 of the rows r, a row's two bytes in one value. Needs rw >= 4 and the scales of PairsInside:
// one four-byte load at base (the first column's first sample, moved back to stay inside the rectangle) holds both
// columns' taps, and three source rows hold both rows' taps: the second row starts at the first one's first source
// row or at the next. Each source row is interpolated across once per column and the rows then down, the same sums
// as Lerp2's. (Should rounding ever put it two rows on, its position lies within a rounding error of that row, and
// the next row at weight 1 is the same value.) Neighbouring taps are picked out by different instructions, and the
// second column by another PairAt: alike, the compiler would pair them into short vectors of its own. The columns
// start `link` (0, WeightLink) further on, chained to the block before.
typedef struct {
    uint row0;
    uint row1;
    int link;
} LumaBlock;

RC_INLINE LumaBlock BlockLuma(__global const uchar* restrict src, int rw, int left, int dstW, float scaleX, TwoRows r,
                              int c, int link)
{
    const Pair s0 = PairAt(2 * c + link, scaleX, left, rw);
    const Pair s1 = RowPairAt(2 * c + 1 + link, scaleX, left, rw);
    const int base = min(s0.i0, left + rw - 4);
    const int d0 = s0.i0 - base;
    const int d1 = s1.i0 - base;
    const uint at = (uint)(base + r.in);
    const uint q0 = *(__global const Bytes4*)(src + at);
    const uint q1 = *(__global const Bytes4*)(src + (at + (uint)dstW));
    const uint q2 = *(__global const Bytes4*)(src + (uint)(base + min(r.in + 2 * dstW, r.lastIn)));
    const float a0 = RowLerp((float)(int)LowByte(q0, d0), (float)(int)HighByte(q0, d0 + 1), s0.w);
    const float a1 = RowLerp((float)(int)HighByte(q1, d0), (float)(int)LowByte(q1, d0 + 1), s0.w);
    const float a2 = RowLerp((float)LowByte(q2, d0), (float)HighByte(q2, d0 + 1), s0.w);
    const float b0 = RowLerp((float)HighByte(q0, d1), (float)LowByte(q0, d1 + 1), s1.w);
    const float b1 = RowLerp((float)LowByte(q1, d1), (float)HighByte(q1, d1 + 1), s1.w);
    const float b2 = RowLerp((float)(int)HighByte(q2, d1), (float)(int)LowByte(q2, d1 + 1), s1.w);
    const uint v00 = RoundBilinear(RowLerp(a0, a1, r.w0));
    const uint v01 = RoundBilinear(RowLerp(b0, b1, r.w0));
    const bool on = r.next != 0;
    const uint v10 = RoundBilinear(RowLerp(on ? a1 : a0, on ? a2 : a1, r.w1));
    const uint v11 = RoundBilinear(RowLerp(on ? b1 : b0, on ? b2 : b1, r.w1));
    LumaBlock block;
    block.row0 = v00 | v01 << 8;
    block.row1 = v10 | v11 << 8;
    block.link = WeightLink(s1.w);
    return block;
}

// Columns of a work item's group (a multiple of four).
#define RESCALE_COLUMNS 8

// The work split of the pairs (see the section's head): groups of RESCALE_COLUMNS columns, `perLaunchRow` row
// pairs a launch row. Its divisions are done before any branch of the kernel, once for the work-group.
typedef struct {
    int groups;        // groups of a row (the last one moved back to end at the row's end)
    int perLaunchRow;  // row pairs a working launch row does
    float perGroup;    // 1 / groups
    bool busy;         // whether launch row y works
    int firstRow;      // the first output row it does, when it works
} RescaleSplit;

RC_INLINE RescaleSplit RescaleSplitOf(int dstW, int dstH, int y)
{
    RescaleSplit sp;
    sp.groups = max((dstW + RESCALE_COLUMNS - 1) / RESCALE_COLUMNS, 1);
    sp.perLaunchRow = max((int)get_global_size(0) / sp.groups, 1);
    sp.perGroup = 1.0f / (float)sp.groups;
    const int spacing = 2 * sp.perLaunchRow;
    // f of the section's head: k, or less, so that the last row pair's working row lies inside the launch.
    const int offset = min(sp.perLaunchRow, max(dstH - 1, 0) % spacing);
    sp.busy = (y + spacing - offset) % spacing == 0;
    sp.firstRow = y - offset;
    return sp;
}

// The item's place: its group's columns from x0 on and its row pair, whose first row is y0 (y0 + 1 the other, or
// y0 again past the last row). Items past the launch row's pairs redo its last group.
typedef struct {
    int x0;
    int pair;
    int y0;
} RescaleItem;

RC_INLINE RescaleItem RescaleItemOf(RescaleSplit sp, int dstW, int dstH)
{
    const int item = min((int)get_global_id(0), sp.perLaunchRow * sp.groups - 1);
    const int j = QuotientOf(item, sp.groups, sp.perGroup);
    RescaleItem it;
    it.x0 = min((item - j * sp.groups) * RESCALE_COLUMNS, dstW - RESCALE_COLUMNS);
    it.pair = j;
    it.y0 = min(sp.firstRow + 2 * j, dstH - 1);
    return it;
}

// Luma rows y0 and y0 + 1 of the item's group: blocks of two columns, each chained to the one before, and four
// bytes of a row in one store.
RC_INLINE void RescaleLumaItem(__global const uchar* restrict src, __global uchar* restrict dst, int rw, int rh,
                               int top, int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY,
                               RescaleItem it)
{
    const int y1 = min(it.y0 + 1, dstH - 1);
    const TwoRows r = TwoRowsOf(PairAt(it.y0, scaleY, top, rh), RowPairAt(y1, scaleY, top, rh), it.y0, top, rh,
                                dstW, dstH, dstStride);
    const int out1 = min(r.out + r.pitch, r.lastOut);
    int link = 0;
#pragma unroll
    for (int k = 0; k < RESCALE_COLUMNS; k += 4) {
        const int c = (it.x0 + k) >> 1;
        const LumaBlock a = BlockLuma(src, rw, left, dstW, scaleX, r, c, link);
        const LumaBlock b = BlockLuma(src, rw, left, dstW, scaleX, r, c + 1, a.link);
        link = b.link;
        *(__global Bytes4*)(dst + (uint)(r.out + it.x0 + k)) = a.row0 | b.row0 << 16;
        *(__global Bytes4*)(dst + (uint)(out1 + it.x0 + k)) = a.row1 | b.row1 << 16;
    }
}

// The chroma pairs under the item's columns, of chroma row firstRow / 2 + pair (the last chroma row again past
// the plane's end), two pairs in one store; each pair is chained to the one before by WeightLink, as the blocks
// are.
RC_INLINE void RescaleChromaItem(__global const uchar* restrict chroma, __global uchar* restrict dst, int rw, int rh,
                                 int top, int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY,
                                 RescaleItem it, int firstRow)
{
    const int cy = min((firstRow >> 1) + it.pair, dstH / 2 - 1);
    const Pair row = PairAt(cy, scaleY, top / 2, rh / 2);
    int link = 0;
#pragma unroll
    for (int k = 0; k < RESCALE_COLUMNS; k += 4) {
        const Pair p0 = PairAt(((it.x0 + k) >> 1) + link, scaleX, left / 2, rw / 2);
        const Pair p1 = RowPairAt(((it.x0 + k) >> 1) + 1 + WeightLink(p0.w), scaleX, left / 2, rw / 2);
        link = WeightLink(p1.w);
        const uint uv0 = PairChromaBoth(chroma, row.i0 * dstW, dstW, p0, row.w);
        const uint uv1 = PairChromaBoth(chroma, row.i0 * dstW, dstW, p1, row.w);
        *(__global Bytes4*)(dst + (uint)((dstH + cy) * dstStride + it.x0 + k)) = uv0 | uv1 << 16;
    }
}

// A rectangle inside the plane, at least a group wide (so that the last group, moved back, fits in the row), takes
// the pairs; anything else (a rectangle reaching outside, fewer samples, a scale the pairs do not take) the taps one
// at a time, one output row per launch row. Conditions that hold for a whole launch row, tested before anything else
// and returning, leave the vectorisation alone; the path choice comes first and the launch-row test after it (the
// two in one test are not lifted out of the work-item loop).
__kernel void ResizeImageSingleU8New(__global const uchar* restrict src, __global uchar* restrict dst, int rw,
                                     int rh, int top, int left, int dstW, int dstH, int dstStride, float scaleX,
                                     float scaleY)
{
    const int x = min((int)get_global_id(0), dstW - 1);
    const int y = get_global_id(1);
    const RescaleSplit sp = RescaleSplitOf(dstW, dstH, y);
    const bool valid = ResizeArgsValid(rw, rh, dstW, dstH, dstStride);
    if (!valid || !PairsInside(rw, rh, top, left, dstW, dstH, scaleX, scaleY, RESCALE_COLUMNS, 4)) {
        if (valid && y < dstH) {
            AnyResizeLuma(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, x, y);
            if (y < dstH / 2) {
                AnyResizeChroma(src + dstH * dstW, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY,
                                x, y);
            }
        }
        return;
    }
    if (!sp.busy || y >= dstH) {
        return;
    }
    const RescaleItem it = RescaleItemOf(sp, dstW, dstH);
    RescaleLumaItem(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, it);
    RescaleChromaItem(src + dstH * dstW, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, it,
                      sp.firstRow);
}

__kernel void ResizeImageSingleU8NewWithoutuv(__global const uchar* restrict src, __global uchar* restrict dst,
                                              int rw, int rh, int top, int left, int dstW, int dstH, int dstStride,
                                              float scaleX, float scaleY)
{
    const int x = min((int)get_global_id(0), dstW - 1);
    const int y = get_global_id(1);
    const RescaleSplit sp = RescaleSplitOf(dstW, dstH, y);
    const bool valid = ResizeArgsValid(rw, rh, dstW, dstH, dstStride);
    if (!valid || !PairsInside(rw, rh, top, left, dstW, dstH, scaleX, scaleY, RESCALE_COLUMNS, 2)) {
        if (valid && y < dstH) {
            AnyResizeLuma(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, x, y);
        }
        return;
    }
    if (!sp.busy || y >= dstH) {
        return;
    }
    RescaleLumaItem(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY,
                    RescaleItemOf(sp, dstW, dstH));
}

// ---------------------------------------------------------------------------------------------------------
// Plain crop into a buffer packed at the rectangle's width: four columns of row y per work item. Bytes whose
// source would lie outside the frame are not written.
// ---------------------------------------------------------------------------------------------------------

RC_INLINE void CropRow(__global const uchar* srcRow, __global uchar* dstRow, int srcCol, int width, int rw, int g)
{
    for (int k = 0; k < 4; ++k) {
        const int x = g * 4 + k;
        if (x < rw && srcCol + x < width) {
            dstRow[x] = srcRow[x];
        }
    }
}

RC_INLINE int CropLumaRow(__global const uchar* src, __global uchar* dst, int width, int height, int rw,
                          int lumaOffset, int g, int y)
{
    const int top = lumaOffset / width;
    const int left = lumaOffset - top * width;
    if (left < 0 || top < 0 || top + y >= height) {
        return left;
    }
    CropRow(src + (size_t)lumaOffset + (size_t)y * width, dst + (size_t)y * rw, left, width, rw, g);
    return left;
}

__kernel void CropMonoFinalGPU(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset, int dstOffset,
                               int width, int height, int rw, int rh, int lumaOffset, int chromaOffset, int groups,
                               int rows)
{
    const int g = get_global_id(0);
    const int y = get_global_id(1);
    if (g >= groups || y >= rows || y >= rh || width <= 0 || height <= 0 || rw <= 0) {
        return;
    }
    src += srcOffset;
    dst += dstOffset;
    const int left = CropLumaRow(src, dst, width, height, rw, lumaOffset, g, y);
    const int chromaTop = (chromaOffset - left) / width;
    if (y < rh / 2 && left >= 0 && chromaTop >= 0 && chromaTop + y < height / 2) {
        CropRow(src + (size_t)height * width + (size_t)chromaOffset + (size_t)y * width,
                dst + (size_t)rh * rw + (size_t)y * rw, left, width, rw, g);
    }
}

__kernel void CropMonoFinalWithoutuvGPU(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset,
                                        int dstOffset, int width, int height, int rw, int rh, int lumaOffset,
                                        int groups, int rows)
{
    const int g = get_global_id(0);
    const int y = get_global_id(1);
    if (g >= groups || y >= rows || y >= rh || width <= 0 || height <= 0 || rw <= 0) {
        return;
    }
    CropLumaRow(src + srcOffset, dst + dstOffset, width, height, rw, lumaOffset, g, y);
}

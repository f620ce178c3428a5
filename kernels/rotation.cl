// ---------------------------------------------------------------------------------------------------------
// Rotation. Output pixel q (relative to the centre) samples the source at R(-phi) q, R(-phi) = [[c, s], [-s, c]]
// with c = cos phi, s = sin phi as given. Bilinear; taps outside the plane read the border value. The chroma
// plane (width / 2 pairs by height / 2 rows) turns about its own centre, each pair at its own position.
// A work item does four neighbouring luma bytes of one row (GPU shape) or of each row of a band (CPU shape)
// and, with chroma, two chroma pairs (u, v) of each chroma row under those rows. Each luma sample loads its own
// two taps: neighbouring samples sharing loads (positions one step apart lie within a row and a column of each
// other) pay more in row choices and spills than the loads save, and with eight-byte loads for four samples the
// compiler vectorises four items at a time, not eight (docs/kernel-measurements.md).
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
    int link;    // 0, from the sample's address or weights (see NextLane)
} Lane;

// The weights lie within [0, 1]: as integers below 2^30, so the sum and the bitwise ops stay below 2^31. A GPU
// needs no link: 0 as a constant, which the compiler takes out.
RC_INLINE int LinkOf(float wa, float wb, float wt, float wd)
{
#ifdef ROTATE_CROP_CPU_VECTORISER
    return (int)((((as_uint(wa) + as_uint(wb)) ^ as_uint(wt)) | as_uint(wd)) >> 31);
#else
    return 0;
#endif
}

// A luma sample's link, from its byte offset in the plane (below 2^31). It comes a few operations after the
// position, where the weights' link comes at the end of the sample's arithmetic: each lane then waits less for
// the one before.
RC_INLINE int AddressLink(uint at)
{
#ifdef ROTATE_CROP_CPU_VECTORISER
    return (int)(at >> 31);
#else
    return 0;
#endif
}

RC_INLINE Lane LumaSample(__global const uchar* restrict src, int pitch, int w, int h, float sx, float sy)
{
    const int px = clamp((int)sx, 0, w - 2);
    const int py = clamp((int)sy, 0, h - 2);
    const float dx = sx - (float)px;
    const float dy = sy - (float)py;
    // An unsigned offset (never negative here): each sample's address needs no sign extension.
    const uint at = (uint)(py * pitch + px);
    const uint q0 = LoadBytes2(src + at);
    const uint q1 = LoadBytes2(src + pitch + at);
    const float wa = NonNegative(1.0f - fabs(dx));        // column px
    const float wb = max(min(dx, 2.0f - dx), 0.0f);       // column px + 1
    const float wt = 1.0f - min(fabs(dy), 1.0f);          // row py
    const float wd = NonNegative(min(dy, 2.0f - dy));     // row py + 1
    const float top = fma((float)(int)(q0 & 255u), wa, (float)(int)(q0 >> 8) * wb);
    const float bottom = fma((float)(int)q1, wa, (float)(int)(q1 >> 8) * fma(-256.0f, wa, wb));
    Lane lane;
    lane.value = (uint)(int)(fma(top, wt, bottom * wd) + 0.5f);  // a weighted mean of bytes: within [0, 255]
    lane.link = AddressLink(at);
    return lane;
}

// Position of the next lane, v + step. The previous lane's link is 0, but the compiler cannot know it: each
// lane's position depends on the address (luma) or the weights (chroma) of the lane before, so it cannot
// bundle lanes either, while the lanes' loads still do not wait for one another. A chroma lane linked by its
// address alone is bundled with its neighbour, which stops the vectorisation.
RC_INLINE float NextLane(float v, float step, Lane previous)
{
    return as_float(as_int(v + step) + previous.link);
}

// Two neighbouring chroma pairs (four bytes) of a row. The CPU compiler loads a four-byte value across work items
// with its gather instruction, which costs more there than the two-byte loads it takes one by one.
RC_INLINE uint LoadPairs2(__global const uchar* p)
{
#ifdef ROTATE_CROP_CPU_VECTORISER
    return LoadBytes2(p) | LoadBytes2(p + 2) << 16;
#else
    return LoadBytes4(p);
#endif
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
    const uint q0 = LoadPairs2(chroma + at);
    const uint q1 = LoadPairs2(chroma + pitch + at);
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
    StoreBytes4(out, v0.value | v1.value << 8 | v2.value << 16 | v3.value << 24);
    return v3;
}

// Source position of luma pixel (x, y). The host's crop check (src/pipeline/rotation_sampling.cpp) repeats
// these positions and the steps the work items take from them (RotateLuma4, RotateLumaRows4x2,
// ChromaPairs2, RotateNarrowRow) operation for operation: change the two together.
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
// Returns their four bytes (u, v, u, v) as the value, and the last pair's link.
RC_INLINE Lane ChromaPairs2(__global const uchar* restrict chroma, int w, int h2, int pitch, float c, float s, int p,
                            int y, Lane previous)
{
    const int pairs = w / 2;
    const float cx = (float)(pairs - 1) * 0.5f;
    const float cy = (float)(h2 - 1) * 0.5f;
    const float qy = (float)y - cy;
    const float qx = (float)p - cx;
    const float sx0 = NextLane(fma(c, qx, fma(s, qy, cx)), 0.0f, previous);
    const float sy0 = NextLane(fma(-s, qx, fma(c, qy, cy)), 0.0f, previous);
    const Lane a = ChromaSample(chroma, pitch, pairs, h2, sx0, sy0);
    const Lane b = ChromaSample(chroma, pitch, pairs, h2, NextLane(sx0, c, a), NextLane(sy0, -s, a));
    Lane both;
    both.value = a.value | b.value << 16;
    both.link = b.link;
    return both;
}

// Chroma pairs p and p + 1 of chroma row y to their bytes of dst, chained to the lane before; needs w >= 4 and
// p + 1 < w / 2. Returns the last lane.
RC_INLINE Lane RotateChromaPairs2(__global const uchar* restrict chroma, __global uchar* restrict dst, int w,
                                  int h2, int pitch, float c, float s, int p, int y, Lane previous)
{
    __global uchar* row = dst + y * w;
    // An odd width's last byte belongs to no pair: neutral. With an even width the byte goes to this work
    // item's own first byte, which the four-byte store below then overwrites.
    row[(w & 1) != 0 ? w - 1 : p * 2] = (uchar)CHROMA_NEUTRAL;
    const Lane both = ChromaPairs2(chroma, w, h2, pitch, c, s, p, y, previous);
    StoreBytes4(row + p * 2, both.value);
    return both;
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

// Arguments 3 and 4 are byte offsets of the frame and of the output inside their buffers (0 from the pipeline).
// Narrow frames (fewer than four columns, a single row, or with chroma fewer than two chroma rows) take item g of
// launch row y for group g of frame row y. Both formats' kernels are this body; yuv is a constant in each.
// Returns whether the frame is a wide one, left to the caller.
RC_INLINE bool RotateNarrowFrame(__global const uchar* restrict src, __global uchar* restrict dst, int width,
                                 int height, int stride, float cosA, float sinA, int groups, int y, bool yuv)
{
    const int h2 = height / 2;
    if (width >= 4 && (yuv ? h2 >= 2 : height >= 2)) {
        return true;
    }
    const int g = get_global_id(0);
    RotateNarrowRow(src, dst, width, height, stride, 1, cosA, sinA, g, groups, y);
    if (yuv) {
        RotateNarrowRow(src + height * stride, dst + height * width, width, h2, stride, 2, cosA, sinA, g, groups, y);
    }
    return false;
}

#ifdef ROTATE_CROP_CPU_VECTORISER
// Work split. A frame row needs ceil(width / 4) work items and the launch has a row of at least 1024 per frame
// row, so the launch's items are laid over the frame's four-column groups counted band after band: a launch
// row that works does L groups in a run (L items a launch row). A group is four columns of a band of eight rows
// (rows 8r to 8r + 7 of band r), which lets the rows share each item's set-up; eight rows and one group an item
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

// Rows a band holds.
#define BAND_ROWS 8

// The chroma pairs under luma columns x0 .. x0 + 3 (pairs x0 / 2 and x0 / 2 + 1) of chroma row y to their bytes
// of dst, chained to the lane before; needs w >= 4 and x0 + 3 < w. Returns the last lane. An odd width's last
// byte belongs to no pair and is neutral: the row's last group, moved back to the odd column w - 4, stores its
// four bytes one byte further on (the first pair's v, the second pair, the neutral byte), and the group before
// it writes the first pair's u. So every item stores four bytes and none a byte under a condition of its own,
// which would stop the vectorisation.
RC_INLINE Lane RotateChromaColumns4(__global const uchar* restrict chroma, __global uchar* restrict dst, int w,
                                    int h2, int pitch, float c, float s, int x0, int y, Lane previous)
{
    const int p = x0 >> 1;
    const Lane both = ChromaPairs2(chroma, w, h2, pitch, c, s, p, y, previous);
    const bool last = (x0 & 1) != 0;
    StoreBytes4(dst + y * w + p * 2 + (last ? 1 : 0),
                last ? both.value >> 8 | (uint)CHROMA_NEUTRAL << 24 : both.value);
    return both;
}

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
        last = RotateChromaColumns4(src + height * stride, dst + height * width, width, height / 2, stride, c, s,
                                    x0, min(at.y * (BAND_ROWS / 2) + k, height / 2 - 1), last);
    }
}

// The launch rows that work all lie within the frame's rows.
RC_INLINE void RotateFrame(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset,
                           int dstOffset, int width, int height, int stride, float cosA, float sinA, int groups,
                           int rows, bool yuv)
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
    if (RotateNarrowFrame(src, dst, width, height, stride, cosA, sinA, groups, y, yuv) && row.busy) {
        RotateGroupRows(src, dst, width, height, stride, cosA, sinA, RotateGroupOf(row, (width + 3) / 4, bands), yuv);
    }
}

#else

// Item (g, y) does the four luma bytes 4g .. 4g + 3 of row y (the row's last four for the last group) and, with
// chroma, for chroma row y the two chroma pairs under those columns: one vector store a row. Items past the
// frame's groups or rows return before any set-up.
RC_INLINE void RotateFrame(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset,
                           int dstOffset, int width, int height, int stride, float cosA, float sinA, int groups,
                           int rows, bool yuv)
{
    const int g = get_global_id(0);
    const int y = get_global_id(1);
    if (g >= groups || y >= min(rows, height) || width <= 0 || height <= 0) {
        return;
    }
    src += srcOffset;
    dst += dstOffset;
    if (!RotateNarrowFrame(src, dst, width, height, stride, cosA, sinA, groups, y, yuv)) {
        return;
    }
    const float c = BoundedCos(cosA);
    const float s = BoundedSin(sinA);
    const int x0 = min(g * 4, width - 4);
    const Lane none = {0u, 0};
    RotateLuma4(src, dst + y * width + x0, width, height, stride, c, s, LumaSourceX(width, height, c, s, x0, y),
                LumaSourceY(width, height, c, s, x0, y));
    if (yuv && y < height / 2) {
        RotateChromaPairs2(src + height * stride, dst + height * width, width, height / 2, stride, c, s, x0 >> 1, y,
                           none);
    }
}

#endif

__kernel void GetOutYuvGPU(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset,
                           int dstOffset, int width, int height, int stride, float cosA, float sinA, int groups,
                           int rows)
{
    RotateFrame(src, dst, srcOffset, dstOffset, width, height, stride, cosA, sinA, groups, rows, true);
}

__kernel void GetOutYuvWithoutuvGPU(__global const uchar* restrict src, __global uchar* restrict dst,
                                    int srcOffset, int dstOffset, int width, int height, int stride, float cosA,
                                    float sinA, int groups, int rows)
{
    RotateFrame(src, dst, srcOffset, dstOffset, width, height, stride, cosA, sinA, groups, rows, false);
}

// Kernels of the rotate-crop pipeline: rotation about the frame centre, crop-and-rescale, plain crop.
//
// Frames are 8-bit: one plane of `height` rows, or NV12 (luma rows, then height / 2 rows of interleaved
// chroma pairs at the same pitch). Every index is clamped or tested against the frame, so no work item reads
// or writes outside the buffers the sizes describe, whatever the width, height or stride.
//
// Helpers are forced inline: a call that is not inlined stops the work-group vectorisation.
#define RC_INLINE inline __attribute__((always_inline))

#define LUMA_BLACK 0.0f
#define CHROMA_NEUTRAL 128.0f

// ---------------------------------------------------------------------------------------------------------
// Rotation. Output pixel q (relative to the centre) samples the source at R(-phi) q, R(-phi) = [[c, s], [-s, c]]
// with c = cos phi, s = sin phi as given. Bilinear; taps outside the plane read the border value. The chroma
// plane (width / 2 pairs by height / 2 rows) turns about its own centre, each pair at its own position.
// ---------------------------------------------------------------------------------------------------------

// One row of a plane read through a clamped index; `inside` says whether the tap was really in the plane.
RC_INLINE float TapLuma(__global const uchar* row, int x, int w, float border, int rowInside)
{
    const int xc = clamp(x, 0, w - 1);
    const float v = convert_float(row[xc]);
    return (rowInside && x == xc) ? v : border;
}

RC_INLINE float2 TapPair(__global const uchar* row, int p, int pairs, int rowInside)
{
    const int pc = clamp(p, 0, pairs - 1);
    const float2 v = convert_float2(vload2(pc, row));
    return (rowInside && p == pc) ? v : (float2)(CHROMA_NEUTRAL, CHROMA_NEUTRAL);
}

// The four taps around (sx, sy): columns x0, x0 + 1 (unclamped, tested by the taps) and rows clamped into
// the plane, with flags telling whether each row was really inside.
typedef struct {
    int x0;
    int x1;
    int row0;
    int row1;
    int in0;
    int in1;
    float wx;
    float wy;
} Taps;

// Positions are first limited to just outside the plane (taps there read the border anyway), which keeps
// every conversion to int defined, NaN included.
RC_INLINE Taps TapsAt(float sx, float sy, int w, int h)
{
    sx = clamp(sx, -2.0f, (float)w + 1.0f);
    sy = clamp(sy, -2.0f, (float)h + 1.0f);
    const float fx0 = floor(sx);
    const float fy0 = floor(sy);
    Taps t;
    t.wx = sx - fx0;
    t.wy = sy - fy0;
    t.x0 = convert_int(fx0);
    t.x1 = t.x0 + 1;
    const int y0 = convert_int(fy0);
    const int y1 = y0 + 1;
    t.row0 = clamp(y0, 0, h - 1);
    t.row1 = clamp(y1, 0, h - 1);
    t.in0 = y0 == t.row0;
    t.in1 = y1 == t.row1;
    return t;
}

RC_INLINE uchar RotateLumaPixel(__global const uchar* src, int pitch, int w, int h, float sx, float sy)
{
    const Taps t = TapsAt(sx, sy, w, h);
    __global const uchar* r0 = src + (size_t)t.row0 * pitch;
    __global const uchar* r1 = src + (size_t)t.row1 * pitch;
    const float a = TapLuma(r0, t.x0, w, LUMA_BLACK, t.in0);
    const float b = TapLuma(r0, t.x1, w, LUMA_BLACK, t.in0);
    const float c = TapLuma(r1, t.x0, w, LUMA_BLACK, t.in1);
    const float d = TapLuma(r1, t.x1, w, LUMA_BLACK, t.in1);
    const float top = mad(b - a, t.wx, a);
    const float bottom = mad(d - c, t.wx, c);
    return convert_uchar_sat(mad(bottom - top, t.wy, top) + 0.5f);
}

RC_INLINE uchar2 RotateChromaPair(__global const uchar* chroma, int pitch, int pairs, int h, float sx, float sy)
{
    const Taps t = TapsAt(sx, sy, pairs, h);
    __global const uchar* r0 = chroma + (size_t)t.row0 * pitch;
    __global const uchar* r1 = chroma + (size_t)t.row1 * pitch;
    const float2 a = TapPair(r0, t.x0, pairs, t.in0);
    const float2 b = TapPair(r0, t.x1, pairs, t.in0);
    const float2 c = TapPair(r1, t.x0, pairs, t.in1);
    const float2 d = TapPair(r1, t.x1, pairs, t.in1);
    const float2 top = mad(b - a, t.wx, a);
    const float2 bottom = mad(d - c, t.wx, c);
    return convert_uchar2_sat(mad(bottom - top, t.wy, top) + 0.5f);
}

// Four lanes of bilinear samples at once: each lane loads its two neighbouring samples of two rows (at a
// column clamped to the plane), then picks its taps and the border out of them. `step` is the distance of
// two samples in bytes (1 luma, 2 chroma) and `lane` the byte offset of each lane's component.
RC_INLINE uchar4 Bilinear4(__global const uchar* src, int pitch, int w, int h, float4 sx, float4 sy, int step,
                           int4 lane, float border)
{
    sx = clamp(sx, -2.0f, (float)w + 1.0f);
    sy = clamp(sy, -2.0f, (float)h + 1.0f);
    const float4 fx = floor(sx);
    const float4 fy = floor(sy);
    const float4 wx = sx - fx;
    const float4 wy = sy - fy;
    const int4 ix = convert_int4(fx);
    const int4 iy = convert_int4(fy);
    const int4 px = clamp(ix, 0, w - 2);
    const int4 r0 = clamp(iy, 0, h - 1) * pitch + px * step + lane;
    const int4 r1 = clamp(iy + 1, 0, h - 1) * pitch + px * step + lane;
    const float4 p00 = convert_float4((uchar4)(src[r0.s0], src[r0.s1], src[r0.s2], src[r0.s3]));
    const float4 p01 = convert_float4(
        (uchar4)(src[r0.s0 + step], src[r0.s1 + step], src[r0.s2 + step], src[r0.s3 + step]));
    const float4 p10 = convert_float4((uchar4)(src[r1.s0], src[r1.s1], src[r1.s2], src[r1.s3]));
    const float4 p11 = convert_float4(
        (uchar4)(src[r1.s0 + step], src[r1.s1 + step], src[r1.s2 + step], src[r1.s3 + step]));
    // Tap x0 is the pair's first sample unless x0 is the last column; tap x0 + 1 the second unless x0 is -1.
    const int4 first = ix == px;
    const int4 inA = ix >= 0 && ix < w;
    const int4 inB = ix >= -1 && ix < w - 1;
    const int4 inRow0 = iy >= 0 && iy < h;
    const int4 inRow1 = iy >= -1 && iy < h - 1;
    const float4 out = (float4)(border);
    const float4 a = select(out, select(p01, p00, first), inA && inRow0);
    const float4 b = select(out, select(p00, p01, first), inB && inRow0);
    const float4 c = select(out, select(p11, p10, first), inA && inRow1);
    const float4 d = select(out, select(p10, p11, first), inB && inRow1);
    const float4 top = mad(b - a, wx, a);
    const float4 bottom = mad(d - c, wx, c);
    return convert_uchar4_sat(mad(bottom - top, wy, top) + 0.5f);
}

// Four luma columns of row y.
RC_INLINE void RotateLumaGroup(__global const uchar* src, __global uchar* dst, int w, int h, int pitch, float c,
                               float s, int g, int y)
{
    const float cx = (float)(w - 1) * 0.5f;
    const float cy = (float)(h - 1) * 0.5f;
    const float qy = (float)y - cy;
    const float rowX = mad(s, qy, cx);
    const float rowY = mad(c, qy, cy);
    __global uchar* out = dst + (size_t)y * w;
    const int x0 = g * 4;
    if (w >= 2 && x0 + 3 < w) {
        const float4 qx = (float4)((float)x0, (float)(x0 + 1), (float)(x0 + 2), (float)(x0 + 3)) - cx;
        vstore4(Bilinear4(src, pitch, w, h, mad(c, qx, rowX), mad(-s, qx, rowY), 1, (int4)(0), LUMA_BLACK), 0,
                out + x0);
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const int x = x0 + k;
        if (x < w) {
            const float qx = (float)x - cx;
            out[x] = RotateLumaPixel(src, pitch, w, h, mad(c, qx, rowX), mad(-s, qx, rowY));
        }
    }
}

// Two chroma pairs (four bytes) of chroma row y; an odd width's last byte belongs to no pair and is neutral.
RC_INLINE void RotateChromaGroup(__global const uchar* chroma, __global uchar* dst, int w, int h2, int pitch,
                                 float c, float s, int g, int y)
{
    const int pairs = w / 2;
    const float cx = (float)(pairs - 1) * 0.5f;
    const float cy = (float)(h2 - 1) * 0.5f;
    const float qy = (float)y - cy;
    const float rowX = mad(s, qy, cx);
    const float rowY = mad(c, qy, cy);
    __global uchar* out = dst + (size_t)y * w;
    const int p0 = g * 2;
    if (pairs >= 2 && p0 + 1 < pairs) {
        // Lanes u, v of pair p0, then u, v of pair p0 + 1.
        const float4 qx = (float4)((float)p0, (float)p0, (float)(p0 + 1), (float)(p0 + 1)) - cx;
        vstore4(Bilinear4(chroma, pitch, pairs, h2, mad(c, qx, rowX), mad(-s, qx, rowY), 2, (int4)(0, 1, 0, 1),
                          CHROMA_NEUTRAL),
                0, out + p0 * 2);
        return;
    }
    for (int k = 0; k < 2; ++k) {
        const int p = p0 + k;
        if (p < pairs) {
            const float qx = (float)p - cx;
            vstore2(RotateChromaPair(chroma, pitch, pairs, h2, mad(c, qx, rowX), mad(-s, qx, rowY)), p, out);
        } else if (p * 2 < w) {
            out[p * 2] = (uchar)CHROMA_NEUTRAL;
        }
    }
}

// Arguments 3 and 4 are byte offsets of the frame and of the output inside their buffers (0 from the pipeline).
__kernel void GetOutYuvGPU(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset, int dstOffset,
                           int width, int height, int stride, float cosA, float sinA, int groups, int rows)
{
    const int g = get_global_id(0);
    const int y = get_global_id(1);
    if (g >= groups || y >= rows || width <= 0 || height <= 0) {
        return;
    }
    src += srcOffset;
    dst += dstOffset;
    RotateLumaGroup(src, dst, width, height, stride, cosA, sinA, g, y);
    const int h2 = height / 2;
    if (y < h2 && width >= 2) {
        RotateChromaGroup(src + (size_t)height * stride, dst + (size_t)height * width, width, h2, stride, cosA,
                          sinA, g, y);
    } else if (y < h2) {
        dst[(size_t)height * width + (size_t)y * width] = (uchar)CHROMA_NEUTRAL;
    }
}

__kernel void GetOutYuvWithoutuvGPU(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset, int dstOffset,
                                    int width, int height, int stride, float cosA, float sinA, int groups, int rows)
{
    const int g = get_global_id(0);
    const int y = get_global_id(1);
    if (g >= groups || y >= rows || width <= 0 || height <= 0) {
        return;
    }
    RotateLumaGroup(src + srcOffset, dst + dstOffset, width, height, stride, cosA, sinA, g, y);
}

// ---------------------------------------------------------------------------------------------------------
// Crop and rescale. Output (x, y) samples the rectangle at (x * scaleX, y * scaleY), bilinear between the two
// neighbouring rectangle samples, the far one clamped to the rectangle's last column (row). Source: the rotated
// frame packed at dstWidth bytes per row; destination: the caller's frame at dstStride bytes per row.
// Each work item does four neighbouring output bytes as vector lanes (work items past dstWidth / 4 do
// nothing); the global size stays {max(dstWidth, 4096), dstHeight}.
// ---------------------------------------------------------------------------------------------------------

typedef struct {
    int i0;   // first sample, absolute in the source plane
    int i1;   // second sample
    float w;  // weight of the second
} Span;

// Positions are limited to the rectangle before the conversion, so it is defined whatever the scale.
RC_INLINE Span SpanAt(int j, float scale, int origin, int extent, int planeExtent)
{
    const float pos = (float)j * scale;
    const int t = convert_int(clamp(pos, 0.0f, (float)extent));
    Span sp;
    sp.w = pos - (float)t;
    sp.i0 = clamp(origin + min(t, extent - 1), 0, planeExtent - 1);
    sp.i1 = clamp(origin + min(t + 1, extent - 1), 0, planeExtent - 1);
    return sp;
}

typedef struct {
    int4 i0;
    int4 i1;
    float4 w;
} Span4;

RC_INLINE Span4 SpanAt4(int4 j, float scale, int origin, int extent, int planeExtent)
{
    const float4 pos = convert_float4(j) * scale;
    const int4 t = convert_int4(clamp(pos, 0.0f, (float)extent));
    Span4 sp;
    sp.w = pos - convert_float4(t);
    sp.i0 = clamp(origin + min(t, extent - 1), 0, planeExtent - 1);
    sp.i1 = clamp(origin + min(t + 1, extent - 1), 0, planeExtent - 1);
    return sp;
}

// Four lanes between rows row0 and row1 (byte offsets into p) at byte offsets i0, i1 inside the rows.
RC_INLINE uchar4 Bilinear4Rows(__global const uchar* p, int row0, int row1, int4 i0, int4 i1, float4 wx, float wy)
{
    const int4 a0 = row0 + i0;
    const int4 b0 = row0 + i1;
    const int4 a1 = row1 + i0;
    const int4 b1 = row1 + i1;
    const float4 a = convert_float4((uchar4)(p[a0.s0], p[a0.s1], p[a0.s2], p[a0.s3]));
    const float4 b = convert_float4((uchar4)(p[b0.s0], p[b0.s1], p[b0.s2], p[b0.s3]));
    const float4 c = convert_float4((uchar4)(p[a1.s0], p[a1.s1], p[a1.s2], p[a1.s3]));
    const float4 d = convert_float4((uchar4)(p[b1.s0], p[b1.s1], p[b1.s2], p[b1.s3]));
    const float4 top = mad(b - a, wx, a);
    const float4 bottom = mad(d - c, wx, c);
    return convert_uchar4_sat(mad(bottom - top, wy, top) + 0.5f);
}

// Stores the lanes that lie inside the row of n bytes.
RC_INLINE void StoreLanes(uchar4 v, __global uchar* row, int x0, int n)
{
    if (x0 + 3 < n) {
        vstore4(v, 0, row + x0);
        return;
    }
    if (x0 < n) row[x0] = v.s0;
    if (x0 + 1 < n) row[x0 + 1] = v.s1;
    if (x0 + 2 < n) row[x0 + 2] = v.s2;
}

RC_INLINE void ResizeLuma4(__global const uchar* src, __global uchar* dst, int rw, int rh, int top, int left,
                           int dstW, int dstH, int dstStride, float scaleX, float scaleY, int x0, int y)
{
    const Span sy = SpanAt(y, scaleY, top, rh, dstH);
    const Span4 sx = SpanAt4(x0 + (int4)(0, 1, 2, 3), scaleX, left, rw, dstW);
    StoreLanes(Bilinear4Rows(src, sy.i0 * dstW, sy.i1 * dstW, sx.i0, sx.i1, sx.w, sy.w), dst + y * dstStride, x0,
               dstW);
}

// Bytes x0 .. x0 + 3 of chroma row y: u, v of two pairs. An odd width's last byte belongs to no pair and is
// written neutral.
RC_INLINE void ResizeChroma4(__global const uchar* chroma, __global uchar* dstRow, int rw, int rh, int top,
                             int left, int dstW, int dstH, float scaleX, float scaleY, int x0, int y)
{
    const int pairs = max(dstW / 2, 1);
    const int4 bytes = x0 + (int4)(0, 1, 2, 3);
    const int4 k = bytes & 1;
    const Span sy = SpanAt(y, scaleY, top / 2, max(rh / 2, 1), dstH / 2);
    const Span4 sx = SpanAt4(min(bytes >> 1, pairs - 1), scaleX, left / 2, max(rw / 2, 1), pairs);
    uchar4 v = Bilinear4Rows(chroma, sy.i0 * dstW, sy.i1 * dstW, sx.i0 * 2 + k, sx.i1 * 2 + k, sx.w, sy.w);
    v = select(v, (uchar4)((uchar)CHROMA_NEUTRAL), convert_char4((bytes >> 1) >= dstW / 2));
    StoreLanes(v, dstRow, x0, dstW);
}

RC_INLINE int ResizeArgsValid(int rw, int rh, int dstW, int dstH, int dstStride)
{
    return rw > 0 && rh > 0 && dstW > 0 && dstH > 0 && dstStride >= dstW;
}

__kernel void ResizeImageSingleU8New(__global const uchar* restrict src, __global uchar* restrict dst, int rw,
                                     int rh, int top, int left, int dstW, int dstH, int dstStride, float scaleX,
                                     float scaleY)
{
    const int x0 = get_global_id(0) * 4;
    const int y = get_global_id(1);
    if (x0 >= dstW || y >= dstH || !ResizeArgsValid(rw, rh, dstW, dstH, dstStride)) {
        return;
    }
    ResizeLuma4(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, x0, y);
    if (y < dstH / 2) {
        ResizeChroma4(src + dstH * dstW, dst + (dstH + y) * dstStride, rw, rh, top, left, dstW, dstH, scaleX,
                      scaleY, x0, y);
    }
}

__kernel void ResizeImageSingleU8NewWithoutuv(__global const uchar* restrict src, __global uchar* restrict dst,
                                              int rw, int rh, int top, int left, int dstW, int dstH, int dstStride,
                                              float scaleX, float scaleY)
{
    const int x0 = get_global_id(0) * 4;
    const int y = get_global_id(1);
    if (x0 >= dstW || y >= dstH || !ResizeArgsValid(rw, rh, dstW, dstH, dstStride)) {
        return;
    }
    ResizeLuma4(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, x0, y);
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

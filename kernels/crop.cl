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
    const int top = DivideByPositive(lumaOffset, width);
    const int left = lumaOffset - top * width;
    if (left < 0 || top < 0 || top + y >= height) {
        return left;
    }
    CropRow(src + (size_t)lumaOffset + (size_t)y * width, dst + (size_t)y * rw, left, width, rw, g);
    return left;
}

// Both formats' kernels are this body; yuv is a constant in each (chromaOffset unused without it).
RC_INLINE void CropFrame(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset, int dstOffset,
                         int width, int height, int rw, int rh, int lumaOffset, int chromaOffset, int groups, int rows,
                         bool yuv)
{
    const int g = get_global_id(0);
    const int y = get_global_id(1);
    if (g >= groups || y >= rows || y >= rh || width <= 0 || height <= 0 || rw <= 0) {
        return;
    }
    src += srcOffset;
    dst += dstOffset;
    const int left = CropLumaRow(src, dst, width, height, rw, lumaOffset, g, y);
    if (!yuv) {
        return;
    }
    const int chromaTop = DivideByPositive(chromaOffset - left, width);
    if (y < (rh >> 1) && left >= 0 && chromaTop >= 0 && chromaTop + y < (height >> 1)) {
        CropRow(src + (size_t)height * width + (size_t)chromaOffset + (size_t)y * width,
                dst + (size_t)rh * rw + (size_t)y * rw, left, width, rw, g);
    }
}

__kernel void CropMonoFinalGPU(__global const uchar* restrict src, __global uchar* restrict dst, int srcOffset,
                               int dstOffset, int width, int height, int rw, int rh, int lumaOffset, int chromaOffset,
                               int groups, int rows)
{
    CropFrame(src, dst, srcOffset, dstOffset, width, height, rw, rh, lumaOffset, chromaOffset, groups, rows, true);
}

__kernel void CropMonoFinalWithoutuvGPU(__global const uchar* restrict src, __global uchar* restrict dst,
                                        int srcOffset, int dstOffset, int width, int height, int rw, int rh,
                                        int lumaOffset, int groups, int rows)
{
    CropFrame(src, dst, srcOffset, dstOffset, width, height, rw, rh, lumaOffset, 0, groups, rows, false);
}

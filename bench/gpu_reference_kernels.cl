// Plain GPU-style kernels for the GPU cost table (bench/gpu_cost_table.sh): what a GPU programmer would write
// first for each operation on a single plane, to set the component's kernels beside. One work item writes four
// output bytes of a row with one vector store; taps are clamped into the plane; no set-up is shared.

inline uchar Bilinear(__global const uchar* p, int pitch, int w, int h, float sx, float sy, float border)
{
    const float fx = floor(sx);
    const float fy = floor(sy);
    const int x = (int)fx;
    const int y = (int)fy;
    const float wx = sx - fx;
    const float wy = sy - fy;
    const int x0 = clamp(x, 0, w - 1);
    const int x1 = clamp(x + 1, 0, w - 1);
    const int y0 = clamp(y, 0, h - 1);
    const int y1 = clamp(y + 1, 0, h - 1);
    const float a = (x >= 0 && y >= 0) ? (float)p[y0 * pitch + x0] : border;
    const float b = (x + 1 < w && y >= 0) ? (float)p[y0 * pitch + x1] : border;
    const float c = (x >= 0 && y + 1 < h) ? (float)p[y1 * pitch + x0] : border;
    const float d = (x + 1 < w && y + 1 < h) ? (float)p[y1 * pitch + x1] : border;
    const float top = mix(a, b, wx);
    const float bottom = mix(c, d, wx);
    return convert_uchar_sat_rte(mix(top, bottom, wy));
}

// Rotation of a luma plane about its centre by (c, s), black outside: item (g, y) writes bytes 4g .. 4g + 3.
__kernel void ReferenceRotate(__global const uchar* src, __global uchar* dst, int width, int height, int stride,
                              float c, float s)
{
    const int g = get_global_id(0);
    const int y = get_global_id(1);
    if (g * 4 >= width || y >= height) {
        return;
    }
    const int x0 = min(g * 4, width - 4);
    const float cx = (width - 1) * 0.5f;
    const float cy = (height - 1) * 0.5f;
    uchar v[4];
#pragma unroll
    for (int k = 0; k < 4; ++k) {
        const float qx = (float)(x0 + k) - cx;
        const float qy = (float)y - cy;
        v[k] = Bilinear(src, stride, width, height, c * qx + s * qy + cx, -s * qx + c * qy + cy, 0.0f);
    }
    vstore4((uchar4)(v[0], v[1], v[2], v[3]), 0, dst + y * width + x0);
}

// Crop (left, top, rw, rh) of a luma plane rescaled to width x height: item (g, y) writes bytes 4g .. 4g + 3.
__kernel void ReferenceRescale(__global const uchar* src, __global uchar* dst, int rw, int rh, int top, int left,
                               int width, int height, int stride, float scaleX, float scaleY)
{
    const int g = get_global_id(0);
    const int y = get_global_id(1);
    if (g * 4 >= width || y >= height) {
        return;
    }
    const int x0 = min(g * 4, width - 4);
    uchar v[4];
#pragma unroll
    for (int k = 0; k < 4; ++k) {
        v[k] = Bilinear(src + top * width + left, width, rw, rh, (float)(x0 + k) * scaleX, (float)y * scaleY, 0.0f);
    }
    vstore4((uchar4)(v[0], v[1], v[2], v[3]), 0, dst + y * stride + x0);
}

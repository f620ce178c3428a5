// Kernels of the GPU runtime tests: each one makes what it received visible in its output.

// out[i] = a * i + (int)f + in[i] (in may be absent: then 0).
__kernel void args_mix(__global const uchar* in, __global int* out, int a, float f)
{
    int i = get_global_id(0);
    int base = (in != 0) ? in[i] : 0;
    out[i] = a * i + (int)f + base;
}

// out[i] = in[i] + add, byte-wise.
__kernel void add_bytes(__global const uchar* in, __global uchar* out, int add)
{
    int i = get_global_id(0);
    out[i] = (uchar)(in[i] + add);
}

// Records the sizes the kernel was launched with, and marks every work-item inside width × height.
__kernel void launch_sizes(__global int* sizes, __global int* marks, int width, int height)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x == 0 && y == 0) {
        sizes[0] = (int)get_global_size(0);
        sizes[1] = (int)get_global_size(1);
        sizes[2] = (int)get_local_size(0);
        sizes[3] = (int)get_local_size(1);
    }
    if (x < width && y < height) {
        marks[y * width + x] = 1;
    }
}

// A loop long enough for a measurable kernel time.
__kernel void busy(__global int* out, int rounds)
{
    int i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    int v = i;
    for (int r = 0; r < rounds; ++r) {
        v = v * 1103515245 + 12345;
    }
    out[i] = v;
}

// Copies a single-channel 8-bit image made from a buffer into out.
__kernel void image_copy(__read_only image1d_buffer_t img, __global uchar* out)
{
    int i = get_global_id(0);
    out[i] = (uchar)read_imageui(img, i).x;
}

// Kernels of the rotate-crop pipeline: rotation about the frame centre, crop-and-rescale, plain crop.
//
// Frames are 8-bit: one plane of `height` rows, or NV12 (luma rows, then height / 2 rows of interleaved
// chroma pairs at the same pitch). Every index is clamped or tested against the frame, so no work item reads
// or writes outside the buffers the sizes describe, whatever the width, height or stride.
//
// The program has two shapes. By default it is shaped for a GPU: one work item per group of output bytes, items
// past the frame return before any set-up, no integer division by a value known only at run time, rows read
// and written by neighbouring items at neighbouring addresses, vector loads and stores. Built with
// -DROTATE_CROP_CPU_VECTORISER (the program-binary maker sets it when the device is a CPU) it takes the shape
// that a CPU OpenCL compiler vectorises well, which the rest of this header describes.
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

// Two and four neighbouring bytes in one load or store, byte i in bits 8i .. 8i + 7, at any address: for the
// CPU compiler through unaligned scalar views (a vector-typed value stops its vectorisation), on a GPU as the
// vector loads and stores of OpenCL C.
#ifdef ROTATE_CROP_CPU_VECTORISER
typedef ushort __attribute__((aligned(1))) Bytes2;
typedef uint __attribute__((aligned(1))) Bytes4;

RC_INLINE uint LoadBytes2(__global const uchar* p)
{
    return *(__global const Bytes2*)p;
}

RC_INLINE uint LoadBytes4(__global const uchar* p)
{
    return *(__global const Bytes4*)p;
}

RC_INLINE void StoreBytes4(__global uchar* p, uint v)
{
    *(__global Bytes4*)p = v;
}
#else
RC_INLINE uint LoadBytes2(__global const uchar* p)
{
    const uchar2 b = vload2(0, p);
    return (uint)b.x | (uint)b.y << 8;
}

RC_INLINE uint LoadBytes4(__global const uchar* p)
{
    const uchar4 b = vload4(0, p);
    return (uint)b.x | (uint)b.y << 8 | (uint)b.z << 16 | (uint)b.w << 24;
}

RC_INLINE void StoreBytes4(__global uchar* p, uint v)
{
    vstore4((uchar4)((uchar)v, (uchar)(v >> 8), (uchar)(v >> 16), (uchar)(v >> 24)), 0, p);
}
#endif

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

// n / d for 0 <= n < 2^22 and d > 0, from `inverse` = 1 / d: the quotient in float, off by one at most there,
// put right by one step either way, which costs the work items less than an integer division.
RC_INLINE int QuotientOf(int n, int d, float inverse)
{
    int q = (int)((float)n * inverse);
    q -= q * d > n ? 1 : 0;
    q += (q + 1) * d <= n ? 1 : 0;
    return q;
}

// n / d truncated toward zero, for d > 0. The CPU shape divides (there the compiler divides once for a whole
// work-group); on a GPU, where every work item would run the division routine, a float quotient is put right
// by a second float step and a last step either way, which is exact for every int n.
RC_INLINE int DivideByPositive(int n, int d)
{
#ifdef ROTATE_CROP_CPU_VECTORISER
    return n / d;
#else
    const long a = n < 0 ? -(long)n : (long)n;
    const float inverse = 1.0f / (float)d;
    long q = (long)((float)a * inverse);
    q += (long)((float)(a - q * d) * inverse);
    q -= q * d > a ? 1 : 0;
    q += (q + 1) * d <= a ? 1 : 0;
    return (int)(n < 0 ? -q : q);
#endif
}

// What the host and the kernel program agree on, once per kernel: the kernel's name for each frame format,
// its arguments in order (named as in the program, so that a test can hold each kernel to its list) and the
// rule for its global size. The stages and the kernel tests both take it from here.
#ifndef ROTATE_CROP_PIPELINE_KERNEL_CONTRACT_H
#define ROTATE_CROP_PIPELINE_KERNEL_CONTRACT_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace rc {

enum class KernelArgKind {
    Input,   // read-only buffer of bytes
    Output,  // write-only buffer of bytes
    Int,     // 32-bit signed integer
    Float,   // 32-bit float
};

struct KernelArg {
    const char* name;
    KernelArgKind kind;
    bool yuvOnly;  // passed to the YUV kernel only
};

struct KernelContract {
    const char* yuvName;
    const char* planeName;
    const KernelArg* args;
    size_t argCount;      // including the YUV-only ones
    int32_t itemColumns;  // the global x size counts groups of this many columns
    size_t minGlobalX;    // and is at least this

    const char* Name(bool yuv) const { return yuv ? yuvName : planeName; }
    // Arguments of the format's kernel.
    size_t ArgCount(bool yuv) const;
    // The index-th argument of the format's kernel (index below ArgCount(yuv)).
    const KernelArg& Arg(bool yuv, size_t index) const;
    // Global size of a launch over `columns` x `rows` (columns > 0).
    std::array<size_t, 2> GlobalSize(int32_t columns, int32_t rows) const;
};

// Rotation: frame descriptor -> temporary frame.
extern const KernelContract kRotationKernel;
// Crop and rescale: temporary frame -> frame descriptor.
extern const KernelContract kRescaleKernel;
// Plain crop into a packed buffer.
extern const KernelContract kCropKernel;

extern const std::array<const KernelContract*, 3> kKernelContracts;

}  // namespace rc

#endif

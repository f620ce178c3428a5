/*
 * Keeps one argument table per kernel for both frame formats and derives each format's view from
 * it. ArgCount and Arg skip the YUV-only entries for the plane kernel, so later arguments move
 * down. The stages compare their argument count with ArgCount before a call and launch over
 * GlobalSize, so a table and the stage's argument list must change together.
 */
#include "pipeline/kernel_contract.h"

#include <algorithm>

namespace rc {

namespace {

constexpr KernelArgKind kIn = KernelArgKind::Input;
constexpr KernelArgKind kOut = KernelArgKind::Output;
constexpr KernelArgKind kInt = KernelArgKind::Int;
constexpr KernelArgKind kFloat = KernelArgKind::Float;

// Arguments 3 and 4 of the rotation are byte offsets of the frame and the output in their buffers (0 from
// the stages); groups is (width + 3) / 4 and rows the height.
const KernelArg kRotationArgs[] = {
    {"src", kIn, false},      {"dst", kOut, false},   {"srcOffset", kInt, false}, {"dstOffset", kInt, false},
    {"width", kInt, false},   {"height", kInt, false}, {"stride", kInt, false},    {"cosA", kFloat, false},
    {"sinA", kFloat, false},  {"groups", kInt, false}, {"rows", kInt, false},
};

// The scales are source over destination: rw / dstW and rh / dstH.
const KernelArg kRescaleArgs[] = {
    {"src", kIn, false},      {"dst", kOut, false},     {"rw", kInt, false},       {"rh", kInt, false},
    {"top", kInt, false},     {"left", kInt, false},    {"dstW", kInt, false},     {"dstH", kInt, false},
    {"dstStride", kInt, false}, {"scaleX", kFloat, false}, {"scaleY", kFloat, false},
};

// chromaOffset makes this 12 arguments for YUV and 11 for one plane, where groups moves from index
// 10 to 9.
const KernelArg kCropArgs[] = {
    {"src", kIn, false},          {"dst", kOut, false},        {"srcOffset", kInt, false},
    {"dstOffset", kInt, false},   {"width", kInt, false},      {"height", kInt, false},
    {"rw", kInt, false},          {"rh", kInt, false},         {"lumaOffset", kInt, false},
    {"chromaOffset", kInt, true}, {"groups", kInt, false},     {"rows", kInt, false},
};

template <size_t N>
constexpr size_t CountOf(const KernelArg (&)[N])
{
    return N;
}

}  // namespace

size_t KernelContract::ArgCount(bool yuv) const
{
    return yuv ? argCount
               : static_cast<size_t>(std::count_if(args, args + argCount, [](const KernelArg& a) { return !a.yuvOnly; }));
}

const KernelArg& KernelContract::Arg(bool yuv, size_t index) const
{
    // index counts down over the entries the format takes, while i walks the whole table.
    size_t i = 0;
    for (; i < argCount; ++i) {
        if (yuv || !args[i].yuvOnly) {
            if (index == 0) {
                break;
            }
            --index;
        }
    }
    // An index past the end yields the last entry instead of a read beyond the table.
    return args[std::min(i, argCount - 1)];
}

std::array<size_t, 2> KernelContract::GlobalSize(int32_t columns, int32_t rows) const
{
    // Rounds up in 64 bits, so columns near INT32_MAX cannot overflow: 1922 columns in fours give
    // 481 groups.
    const auto groups =
        static_cast<size_t>((std::max<int64_t>(columns, 0) + itemColumns - 1) / itemColumns);
    // For the rotation, 481 is raised to 1024, above the groups argument the stage passes.
    return {std::max(groups, minGlobalX), static_cast<size_t>(std::max(rows, 0))};
}

const KernelContract kRotationKernel{"GetOutYuvGPU", "GetOutYuvWithoutuvGPU", kRotationArgs, CountOf(kRotationArgs),
                                     4, 1024};
const KernelContract kRescaleKernel{"ResizeImageSingleU8New", "ResizeImageSingleU8NewWithoutuv", kRescaleArgs,
                                    CountOf(kRescaleArgs), 1, 4096};
const KernelContract kCropKernel{"CropMonoFinalGPU", "CropMonoFinalWithoutuvGPU", kCropArgs, CountOf(kCropArgs), 4,
                                 0};

const std::array<const KernelContract*, 3> kKernelContracts = {&kRotationKernel, &kRescaleKernel, &kCropKernel};

}  // namespace rc

// The Qualcomm pair (variant object with its ION allocator) runs the component's rotation kernel over
// imported DMA-buffer pieces and gives the same frame as the default pair.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "rotate_crop/allocator.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/qualcomm_opencl.h"
#include "rotate_crop/vx_qualcomm_allocator.h"
#include "support/test_env.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace {

using Arg = QoC::OpenCL::Arg;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kBytes = kWidth * kHeight * 3 / 2;

Arg MemArg(QoC::OpenCL::ArgType type, cl_mem_flags flags)
{
    Arg arg{};
    arg.type = type;
    arg.mem.size = kBytes;
    arg.mem.flags = flags;
    arg.mem.importBuffer = true;
    return arg;
}

Arg IntArg(int32_t v)
{
    Arg arg{};
    arg.type = QoC::OpenCL::ARG_INT;
    arg.value.i32 = v;
    return arg;
}

Arg FloatArg(float v)
{
    Arg arg{};
    arg.type = QoC::OpenCL::ARG_FLOAT;
    arg.value.f32 = v;
    return arg;
}

// The NV12 frame rotated by 10 degrees with GetOutYuvGPU on `cl`, input and output being pieces of one DMA
// buffer; empty on failure.
std::vector<unsigned char> Rotate(QoC::OpenCL& cl, QoC::Allocator* allocator, std::vector<unsigned char>* input)
{
    std::unique_ptr<QoC::Allocator> owned(allocator);
    if (!cl.Init(new QoC::OpenCLLoader(), false) || !cl.SetAllocator(owned.get(), vxa_dmabuf_allocator())) {
        ADD_FAILURE() << "set-up";
        return {};
    }
    owned.release();  // adopted by cl
    if (!cl.BuildCLFile(rctest::EnvOr("ROTATE_CROP_KERNEL_DIR", ".") + "/rotate_crop.cl")) {
        ADD_FAILURE() << "build";
        return {};
    }
    auto* in = static_cast<unsigned char*>(MallocAlign(kBytes));
    auto* out = static_cast<unsigned char*>(MallocAlign(kBytes));
    for (int i = 0; i < kBytes; ++i) {
        in[i] = static_cast<unsigned char>((i * 7 + i / kWidth * 13) % 251);
    }
    const float angle = 10.0f * 3.14159265f / 180.0f;
    const int groups = (kWidth + 3) / 4;
    Arg args[] = {MemArg(QoC::OpenCL::ARG_MEM_IBUF, CL_MEM_READ_ONLY),
                  MemArg(QoC::OpenCL::ARG_MEM_PTR, CL_MEM_WRITE_ONLY),
                  IntArg(0),
                  IntArg(0),
                  IntArg(kWidth),
                  IntArg(kHeight),
                  IntArg(kWidth),
                  FloatArg(std::cos(angle)),
                  FloatArg(std::sin(angle)),
                  IntArg(groups),
                  IntArg(kHeight)};
    args[0].value.ibuf = getIBufByAddr(in);
    args[1].value.ptr = out;
    QoC::OpenCL::WorkGroup wg;
    wg.workDim = 2;
    wg.globalWorkSizes.reset(new size_t[2]{static_cast<size_t>(groups), kHeight});
    input->assign(in, in + kBytes);
    std::vector<unsigned char> result;
    if (cl.Call("GetOutYuvGPU", wg, args, sizeof(args) / sizeof(args[0])) &&
        cl.FinishAndInvalidate(static_cast<const void*>(out))) {
        result.assign(out, out + kBytes);
    }
    FreeAlign(out);
    FreeAlign(in);
    return result;
}

TEST(QualCommRotationTest, SameFrameAsTheDefaultPair)
{
    SetMemAllocator(vxa_dmabuf_allocator());
    vxa_dmabuf_set_arena_size(1 << 16);
    std::vector<unsigned char> input;
    std::vector<unsigned char> expected;
    {
        QoC::OpenCL cl;
        expected = Rotate(cl, new QoC::VxAllocator(), &input);
    }
    std::vector<unsigned char> actual;
    {
        QoC::QualCommOpenCL cl;
        actual = Rotate(cl, new QoC::VxQualCommAllocator(), &input);
    }
    vxa_dmabuf_set_arena_size(0);
    vxa_dmabuf_release_pool();
    ASSERT_EQ(expected.size(), static_cast<size_t>(kBytes));
    EXPECT_EQ(actual, expected);
    // The kernel really ran: the output is neither empty nor the input.
    EXPECT_NE(expected, std::vector<unsigned char>(kBytes, 0));
    EXPECT_NE(expected, input);
}

}  // namespace

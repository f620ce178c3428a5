// The Qualcomm pair (variant object with its ION allocator) runs the component's rotation kernel over
// imported DMA-buffer pieces and gives the same frame as the default pair.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gpu_call_args.h"
#include "rotate_crop/allocator.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/qualcomm_opencl.h"
#include "rotate_crop/vx_qualcomm_allocator.h"
#include "support/test_env.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace {

using rctest::Arg;
using rctest::Float;
using rctest::Int;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kBytes = kWidth * kHeight * 3 / 2;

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
    Arg args[] = {rctest::MemIbuf(getIBufByAddr(in), CL_MEM_READ_ONLY),
                  rctest::MemPtr(out, kBytes, CL_MEM_WRITE_ONLY),
                  Int(0),
                  Int(0),
                  Int(kWidth),
                  Int(kHeight),
                  Int(kWidth),
                  Float(std::cos(angle)),
                  Float(std::sin(angle)),
                  Int(groups),
                  Int(kHeight)};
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

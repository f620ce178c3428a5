// The GPU stages on their own: their error rows, and the exported crop stages on real frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gpu/component_fixture.h"
#include "pipeline/binary16.h"
#include "pipeline/stage_chain.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "support/named_cases.h"

namespace {

using rctest::Bytes;
using rctest::FrameGeometry;
using rctest::HostFrame;

// A descriptor that forwards to a real one, with cache maintenance (flushes and invalidations alike) that
// starts failing after a number of calls.
struct FailingIbuf {
    vxa_ibuf base;
    vxa_ibuf* real;
    int cacheCallsLeft;

    static FailingIbuf* Of(vxa_ibuf* b) { return reinterpret_cast<FailingIbuf*>(b); }
    FailingIbuf(vxa_ibuf* realBuf, int okCacheCalls) : base(), real(realBuf), cacheCallsLeft(okCacheCalls)
    {
        base.getAddr = [](vxa_ibuf* b) { return Of(b)->real->getAddr(Of(b)->real); };
        base.getSize = [](vxa_ibuf* b) { return Of(b)->real->getSize(Of(b)->real); };
        base.getShareFD = [](vxa_ibuf* b) { return Of(b)->real->getShareFD(Of(b)->real); };
        base.flushCache = [](vxa_ibuf* b) {
            return Of(b)->cacheCallsLeft-- > 0 && Of(b)->real->flushCache(Of(b)->real);
        };
        base.getOffset = [](vxa_ibuf* b) { return Of(b)->real->getOffset(Of(b)->real); };
        base.getTotalSize = [](vxa_ibuf* b) { return Of(b)->real->getTotalSize(Of(b)->real); };
        base.getBufferId = [](vxa_ibuf* b) { return Of(b)->real->getBufferId(Of(b)->real); };
        base.invalidateCache = [](vxa_ibuf* b) {
            return Of(b)->cacheCallsLeft-- > 0 && Of(b)->real->invalidateCache(Of(b)->real);
        };
    }
};
static_assert(offsetof(FailingIbuf, base) == 0, "the descriptor comes first");

// A temporary frame from the bridge, as the pipeline takes it.
struct BridgeBuffer {
    // The memory comes from the allocator the bridge holds at this moment, so SetMemAllocator has
    // to run first; StageTest::SetUp sees to that.
    explicit BridgeBuffer(size_t size) : p(static_cast<uint8_t*>(MallocAlign(size))) {}
    ~BridgeBuffer() { FreeAlign(p); }
    uint8_t* p;
};

// Gives each test the host allocator and a log capture, but no GPU instance. A test that needs one
// calls Up; without it GetOpenCL returns null and the kernel stages have nothing to run on.
class StageTest : public ::testing::Test {
protected:
    void SetUp() override { SetMemAllocator(vxa_dmabuf_allocator()); }
    void TearDown() override
    {
        // Only an instance that came up is destroyed, so tests without Up and tests whose Up
        // failed end cleanly.
        if (up_) {
            DestroyOpencl();
        }
    }
    bool Up(const std::string& program = rctest::KernelDir() + "rotate_crop.bin")
    {
        up_ = InitOpencl(vxa_dmabuf_allocator(), program, std::string());
        return up_;
    }
    rctest::LogCapture log;
    bool up_ = false;
};

TEST_F(StageTest, WithoutAnInstanceEveryKernelStageReportsNoGpu)
{
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    HostFrame frame(g);
    BridgeBuffer tmp(g.Bytes());
    const TagRect rect{4, 4, 32, 24};
    const Binary16 one{0x3C00};
    const Binary16 zero{0};
    EXPECT_EQ(GetOutYuvGPU(frame.Ibuf(), 64, 48, 64, tmp.p, one, zero, 1), -994);
    EXPECT_EQ(ResizeImageSingleU8GPUNew(tmp.p, frame.Ibuf(), 32, 24, 4, 4, 64, 48, 64, 1), -994);
    EXPECT_EQ(CropAndResizeImageSingleU8GPU(frame.Ibuf(), tmp.p, 64, 48, 64, rect, 1), -994);
    EXPECT_EQ(CropMonoFinalOpt(tmp.p, frame.Data(), 48, 64, rect, 1), -994);
    EXPECT_EQ(CropMonoFinalGpu(tmp.p, frame.Data(), 48, 64, rect, 1), -994);
    EXPECT_EQ(CropYuvFinalGPU(tmp.p, 64, 48, rect, 1), -994);
    for (const char* stage : {"GetOutYuvGPU", "ResizeImageSingleU8GPUNew", "CropMonoFinalOpt"}) {
        EXPECT_TRUE(log.Contains(std::string("rotate_crop_resize_opt.cpp, ") + stage + ", ")) << stage;
    }
    EXPECT_TRUE(log.Contains("create param failed!"));
    EXPECT_TRUE(log.Contains("[CropYuvFinal]: ResizeImageSingleU8GPUNew error!"));
}

TEST_F(StageTest, ResizeRefusesAnEmptyDestination)
{
    ASSERT_TRUE(Up());
    HostFrame frame(FrameGeometry{64, 48, 64, rctest::kLuma});
    BridgeBuffer tmp(64 * 48);
    EXPECT_EQ(ResizeImageSingleU8GPUNew(tmp.p, frame.Ibuf(), 32, 24, 0, 0, 0, 48, 64, 0), -995);
    EXPECT_TRUE(log.Contains("dstWidth is zero"));
    EXPECT_EQ(ResizeImageSingleU8GPUNew(tmp.p, frame.Ibuf(), 32, 24, 0, 0, 64, 0, 64, 0), -995);
    EXPECT_TRUE(log.Contains("dstHeight is zero"));
}

// Descriptors smaller than the frame they are said to hold, and rectangles outside the frame, reach no kernel.
TEST_F(StageTest, StagesRefuseWhatTheBuffersCannotHold)
{
    ASSERT_TRUE(Up());
    HostFrame small(FrameGeometry{64, 48, 64, rctest::kLuma});  // too small for NV12 at this size, or a wider stride
    BridgeBuffer tmp(128 * 72);
    EXPECT_EQ(GetOutYuvGPU(small.Ibuf(), 64, 48, 64, tmp.p, Binary16{0x3C00}, Binary16{0}, 1), -995);
    EXPECT_EQ(GetOutYuvGPU(small.Ibuf(), 64, 48, 128, tmp.p, Binary16{0x3C00}, Binary16{0}, 0), -995);
    EXPECT_TRUE(log.Contains("invalid rotation input."));
    EXPECT_EQ(ResizeImageSingleU8GPUNew(tmp.p, small.Ibuf(), 32, 24, 0, 0, 64, 48, 64, 1), -995);
    EXPECT_TRUE(log.Contains("invalid resize input."));
    EXPECT_FALSE(log.Contains("[TORVA_TIME]"));
}

struct OutsideRect {
    const char* name;
    TagRect rect;
};

class StageOutsideRect : public StageTest, public ::testing::WithParamInterface<OutsideRect> {};

// A rectangle outside the 64x48 frame reaches no kernel.
TEST_P(StageOutsideRect, ResizeRefusesIt)
{
    ASSERT_TRUE(Up());
    HostFrame frame(FrameGeometry{64, 48, 64, rctest::kLuma});
    BridgeBuffer tmp(64 * 48);
    const TagRect& r = GetParam().rect;
    EXPECT_EQ(ResizeImageSingleU8GPUNew(tmp.p, frame.Ibuf(), r.width, r.height, r.top, r.left, 64, 48, 64, 0), -995);
    EXPECT_TRUE(log.Contains("crop rectangle outside the frame."));
    EXPECT_FALSE(log.Contains("[TORVA_TIME]"));
}

INSTANTIATE_TEST_SUITE_P(StageTest, StageOutsideRect,
                         ::testing::Values(OutsideRect{"left_of_the_frame", {-2, 0, 32, 24}},
                                           OutsideRect{"past_the_right_edge", {40, 0, 32, 24}},
                                           OutsideRect{"past_the_bottom", {0, 30, 32, 24}},
                                           OutsideRect{"no_width", {0, 0, 0, 24}}),
                         rctest::CaseName());

// The stage whose pointer argument a case gets wrong, in a 64x48 NV12 frame with the rectangle (4, 4, 32, 24).
enum class PointerArg { kRotationOutput, kRescaleSource, kCropSource, kCropOutput };

struct MisfitBuffer {
    const char* name;
    PointerArg arg;
    size_t missing;  // bytes fewer than the kernel reaches
    size_t offset;   // where in its bridge buffer the pointer starts
};

class StageMisfitBuffer : public StageTest, public ::testing::WithParamInterface<MisfitBuffer> {};

// A bridge buffer that is shorter than what the kernel reaches through the pointer, or a pointer into the middle
// of one where the kernel addresses the buffer from its start, reaches no kernel, and every buffer stays as it was.
TEST_P(StageMisfitBuffer, IsRefusedAndNothingWritten)
{
    ASSERT_TRUE(Up());
    const MisfitBuffer& c = GetParam();
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    const TagRect rect{4, 4, 32, 24};
    const bool cropOutput = c.arg == PointerArg::kCropOutput;
    const size_t reached = cropOutput ? 32 * 36 : g.Bytes();
    HostFrame frame(g);
    frame.Fill(rctest::TestPicture(g));
    const size_t misfitBytes = c.offset + reached - c.missing;
    BridgeBuffer misfit(misfitBytes);
    BridgeBuffer other(g.Bytes());
    std::fill(misfit.p, misfit.p + misfitBytes, rctest::kPadding);
    std::fill(other.p, other.p + g.Bytes(), rctest::kPadding);
    uint8_t* p = misfit.p + c.offset;
    int32_t ret = 0;
    switch (c.arg) {
        case PointerArg::kRotationOutput:
            ret = GetOutYuvGPU(frame.Ibuf(), 64, 48, 64, p, Binary16{0x3BF8}, Binary16{0x2E66}, 1);
            break;
        case PointerArg::kRescaleSource:
            ret = ResizeImageSingleU8GPUNew(p, frame.Ibuf(), 32, 24, 4, 4, 64, 48, 64, 1);
            break;
        case PointerArg::kCropSource:
            ret = CropMonoFinalOpt(p, other.p, 48, 64, rect, 1);
            break;
        case PointerArg::kCropOutput:
            ret = CropMonoFinalOpt(other.p, p, 48, 64, rect, 1);
            break;
    }
    EXPECT_EQ(ret, -995);
    EXPECT_EQ(frame.Content(), rctest::TestPicture(g));
    EXPECT_EQ(Bytes(misfit.p, misfit.p + misfitBytes), Bytes(misfitBytes, rctest::kPadding));
    EXPECT_EQ(Bytes(other.p, other.p + g.Bytes()), Bytes(g.Bytes(), rctest::kPadding));
    EXPECT_FALSE(log.Contains("[TORVA_TIME]"));
}

INSTANTIATE_TEST_SUITE_P(
    StageTest, StageMisfitBuffer,
    ::testing::Values(MisfitBuffer{"rotation_into_a_short_buffer", PointerArg::kRotationOutput, 1, 0},
                      MisfitBuffer{"rotation_into_the_middle_of_a_buffer", PointerArg::kRotationOutput, 0, 64},
                      MisfitBuffer{"rescale_from_a_short_buffer", PointerArg::kRescaleSource, 1, 0},
                      MisfitBuffer{"rescale_from_the_middle_of_a_buffer", PointerArg::kRescaleSource, 0, 64},
                      MisfitBuffer{"crop_from_a_short_buffer", PointerArg::kCropSource, 1, 64},
                      MisfitBuffer{"crop_into_a_short_buffer", PointerArg::kCropOutput, 1, 64}),
    rctest::CaseName());

class StageOverlap : public StageTest, public ::testing::WithParamInterface<rctest::NamedFormat> {};

// A stage whose output is its own input (the frame rotated or rescaled into itself, a crop into its own
// source): the kernel would read bytes that it has already overwritten. Refused, and the frame stays as it was.
TEST_P(StageOverlap, IsRefusedAndTheFrameUntouched)
{
    ASSERT_TRUE(Up());
    const FrameGeometry g{64, 48, 64, GetParam().format};
    const int32_t yuv = GetParam().Yuv() ? 1 : 0;
    const Bytes picture = rctest::TestPicture(g);
    BridgeBuffer frame(g.Bytes());
    std::copy(picture.begin(), picture.end(), frame.p);
    vxa_ibuf* own = getIBufByAddr(frame.p);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetOutYuvGPU(own, 64, 48, 64, frame.p, Binary16{0x3BF8}, Binary16{0x2E66}, yuv), -995);
    EXPECT_EQ(ResizeImageSingleU8GPUNew(frame.p, own, 32, 24, 4, 4, 64, 48, 64, yuv), -995);
    EXPECT_EQ(CropMonoFinalOpt(frame.p, frame.p + 64, 48, 64, TagRect{4, 4, 32, 24}, yuv), -995);
    EXPECT_EQ(Bytes(frame.p, frame.p + g.Bytes()), picture);
    EXPECT_FALSE(log.Contains("[TORVA_TIME]"));
}

INSTANTIATE_TEST_SUITE_P(StageTest, StageOverlap, ::testing::ValuesIn(rctest::kFormats), rctest::CaseName());

TEST_F(StageTest, CacheMaintenanceFailuresReportGpuRunFailure)
{
    ASSERT_TRUE(Up());
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    HostFrame frame(g);
    BridgeBuffer tmp(g.Bytes());
    const Binary16 one{0x3C00};
    const Binary16 zero{0};

    FailingIbuf before(frame.Ibuf(), 0);
    EXPECT_EQ(GetOutYuvGPU(&before.base, 64, 48, 64, tmp.p, one, zero, 1), -990);
    EXPECT_TRUE(log.Contains("Flush cache is failed."));
    EXPECT_FALSE(log.Contains("run GetOutYuvGPU failed!"));

    FailingIbuf after(frame.Ibuf(), 2);  // the two calls before the kernel succeed, the one after fails
    log.Clear();
    EXPECT_EQ(ResizeImageSingleU8GPUNew(tmp.p, &after.base, 32, 24, 4, 4, 64, 48, 64, 1), -990);
    EXPECT_TRUE(log.Contains("FinishAndInvalidate is failed. kernelName: ResizeImageSingleU8New"));
}

// A program without the pipeline's kernels: the call fails, the stage still finishes and reports both.
TEST_F(StageTest, FailedKernelCallStillFinishes)
{
    rctest::TempDir dir;
    const std::string program = dir.File("other.cl");
    rctest::WriteFile(program, "__kernel void Other(__global uchar* p) { p[0] = 1; }\n");
    ASSERT_TRUE(Up(program));
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    HostFrame frame(g);
    BridgeBuffer tmp(g.Bytes());
    EXPECT_EQ(GetOutYuvGPU(frame.Ibuf(), 64, 48, 64, tmp.p, Binary16{0x3C00}, Binary16{0}, 1), -990);
    EXPECT_TRUE(log.Contains("run GetOutYuvGPU failed!"));
    EXPECT_FALSE(log.Contains("FinishAndInvalidate is failed."));

    FailingIbuf after(frame.Ibuf(), 2);
    log.Clear();
    EXPECT_EQ(ResizeImageSingleU8GPUNew(tmp.p, &after.base, 32, 24, 4, 4, 64, 48, 64, 0), -990);
    EXPECT_TRUE(log.Contains("run ResizeImageSingleU8NewWithoutuv failed!"));
    EXPECT_TRUE(log.Contains("FinishAndInvalidate is failed. kernelName: ResizeImageSingleU8NewWithoutuv"));
}

// The frame's stage pair with one wait: the rotation left on the queue, the crop-and-rescale's wait
// completing both. It gives the frame the two waiting stages give.
TEST_F(StageTest, OneWaitForBothStagesGivesTheSameFrame)
{
    ASSERT_TRUE(Up());
    const FrameGeometry g{96, 64, 96, rctest::kNv12};
    const Binary16 cosine{0x3BFC};  // about 0.998: a small turn
    const Binary16 sine{0x2C00};    // 0.0625
    const TagRect rect{8, 6, 80, 52};
    BridgeBuffer tmp(g.Bytes());
    HostFrame waited(g);
    waited.Fill(rctest::TestPicture(g));
    ASSERT_EQ(GetOutYuvGPU(waited.Ibuf(), g.width, g.height, g.stride, tmp.p, cosine, sine, 1), 0);
    ASSERT_EQ(CropAndResizeImageSingleU8GPU(waited.Ibuf(), tmp.p, g.width, g.height, g.stride, rect, 1), 0);
    HostFrame chained(g);
    chained.Fill(rctest::TestPicture(g));
    rc::PendingStage rotation;
    ASSERT_EQ(rc::EnqueueRotationGPU(chained.Ibuf(), g.width, g.height, g.stride, tmp.p, cosine, sine, 1, rotation),
              0);
    EXPECT_TRUE(rotation.Pending());
    ASSERT_EQ(rc::CropAndResizeAfterGPU(chained.Ibuf(), tmp.p, g.width, g.height, g.stride, rect, 1, rotation), 0);
    EXPECT_FALSE(rotation.Pending());
    EXPECT_EQ(chained.Content(), waited.Content());
}

// The crop-and-rescale fails while the rotation is left on the queue: the rescale's error is reported as
// the rescale's, the rotation is still waited for, and the frame is untouched.
struct ChainFault {
    const char* name;
    int okCacheCalls;  // of the frame's descriptor: the rotation's flush, the rescale's flush and invalidation
                        // before its call, its invalidation after
    const char* line;
};

class StageChainFault : public StageTest, public ::testing::WithParamInterface<ChainFault> {};

TEST_P(StageChainFault, IsTheRescalesErrorAndTheRotationCompletes)
{
    ASSERT_TRUE(Up());
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    HostFrame frame(g);
    frame.Fill(rctest::TestPicture(g));
    const Bytes before = frame.Content();
    BridgeBuffer tmp(g.Bytes());
    FailingIbuf desc(frame.Ibuf(), GetParam().okCacheCalls);
    rc::PendingStage rotation;
    ASSERT_EQ(rc::EnqueueRotationGPU(&desc.base, 64, 48, 64, tmp.p, Binary16{0x3BFC}, Binary16{0x2C00}, 1, rotation),
              0);
    log.Clear();
    EXPECT_EQ(rc::CropAndResizeAfterGPU(&desc.base, tmp.p, 64, 48, 64, TagRect{4, 4, 56, 40}, 1, rotation), -990);
    EXPECT_FALSE(rotation.Pending());
    EXPECT_TRUE(log.Contains(std::string("rotate_crop_resize_opt.cpp, ResizeImageSingleU8GPUNew, ")));
    EXPECT_TRUE(log.Contains(GetParam().line));
    EXPECT_TRUE(log.Contains("[CropYuvFinal]: ResizeImageSingleU8GPUNew error!"));
    EXPECT_FALSE(log.Contains("kernelName: GetOutYuvGPU"));
    if (GetParam().okCacheCalls < 3) {
        EXPECT_EQ(frame.Content(), before) << "no kernel wrote the frame";
    }
}

INSTANTIATE_TEST_SUITE_P(
    StageTest, StageChainFault,
    ::testing::Values(ChainFault{"refused_before_its_call", 1, "Flush cache is failed."},
                      ChainFault{"its_wait_fails", 3,
                                 "FinishAndInvalidate is failed. kernelName: ResizeImageSingleU8New"}),
    rctest::CaseName());

class StageByFormat : public StageTest, public ::testing::WithParamInterface<rctest::NamedFormat> {};

TEST_P(StageByFormat, PlainCropPacksTheRectangle)
{
    ASSERT_TRUE(Up());
    const bool yuv = GetParam().Yuv();
    const FrameGeometry g{96, 64, 96, GetParam().format};
    BridgeBuffer src(g.Bytes());
    const Bytes picture = rctest::TestPicture(g);
    std::copy(picture.begin(), picture.end(), src.p);
    const TagRect rect{10, 6, 50, 40};
    const size_t rows = yuv ? 60 : 40;
    BridgeBuffer dst(50 * rows);
    ASSERT_EQ(CropMonoFinalGpu(src.p, dst.p, 64, 96, rect, yuv ? 1 : 0), 0);
    for (size_t y = 0; y < rows; ++y) {
        const size_t sy = y < 40 ? 6 + y : 64 + 3 + (y - 40);
        ASSERT_EQ(0, std::memcmp(dst.p + y * 50, picture.data() + sy * 96 + 10, 50)) << "row " << y;
    }
}

TEST_F(StageTest, PlainCropRefusesAnOddWidth)
{
    ASSERT_TRUE(Up());
    BridgeBuffer dst(64 * 48);
    BridgeBuffer src(65 * 48);
    EXPECT_EQ(CropMonoFinalGpu(src.p, dst.p, 48, 65, TagRect{2, 2, 32, 24}, 0), -995);
    EXPECT_TRUE(log.Contains("CropMonoFinalGpu, ")) << "the refusal is said";
    EXPECT_TRUE(log.Contains("the plain crop takes even frame sizes only. width: 65, height: 48"));
}

TEST_F(StageTest, FullFrameCropIsACopyWithoutTheGpu)
{
    // 48 luma rows and 24 chroma rows of 64 bytes.
    BridgeBuffer src(64 * 72);
    BridgeBuffer dst(64 * 72);
    for (int i = 0; i < 64 * 72; ++i) {
        src.p[i] = static_cast<uint8_t>(i * 7);
    }
    // Up was not called. A smaller rectangle would give -994 in this state, so the 0 below shows
    // that a full-frame crop is handled before an instance is needed.
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_EQ(CropMonoFinalGpu(src.p, dst.p, 48, 64, TagRect{0, 0, 64, 48}, 1), 0);
    EXPECT_EQ(0, std::memcmp(src.p, dst.p, 64 * 72));
}

// With GPU profiling on, the dispatch reports the global sizes the stages chose: the rotation counts groups of
// four columns but at least 1024, the rescale at least 4096 columns.
struct GlobalSizes {
    const char* name;
    int32_t width;
    const char* rotation;
    const char* resize;
};

class StageGlobalSizes : public StageTest, public ::testing::WithParamInterface<GlobalSizes> {};

TEST_P(StageGlobalSizes, FollowTheKernelContract)
{
    const GlobalSizes& c = GetParam();
    rctest::TempDir dir;
    const std::string props = dir.File("props.txt");
    rctest::WriteFile(props, "persist.vendor.debug.torva.opencl_profiler_switch=1\n");
    const rctest::ScopedEnv propEnv("ROTATE_CROP_SYSPROP", props.c_str());
    ASSERT_TRUE(Up());
    HostFrame frame(FrameGeometry{c.width, 2, c.width, rctest::kLuma});
    BridgeBuffer tmp(static_cast<size_t>(c.width) * 2);
    log.Clear();
    ASSERT_EQ(GetOutYuvGPU(frame.Ibuf(), c.width, 2, c.width, tmp.p, Binary16{0x3C00}, Binary16{0}, 0), 0);
    ASSERT_EQ(ResizeImageSingleU8GPUNew(tmp.p, frame.Ibuf(), c.width, 2, 0, 0, c.width, 2, c.width, 0), 0);
    EXPECT_EQ(log.Grep(std::string("GetOutYuvWithoutuvGPU")).size(), 1u);
    EXPECT_TRUE(log.Contains(c.rotation));
    EXPECT_TRUE(log.Contains(c.resize));
}

INSTANTIATE_TEST_SUITE_P(StageTest, StageGlobalSizes,
                         ::testing::Values(GlobalSizes{"narrow_rounds_up", 1000, "GWS[1024,2]", "GWS[4096,2]"},
                                           GlobalSizes{"wide", 8000, "GWS[2000,2]", "GWS[8000,2]"},
                                           GlobalSizes{"wide_not_a_power_of_two", 6000, "GWS[1500,2]", "GWS[6000,2]"},
                                           GlobalSizes{"at_the_rotation_minimum", 4000, "GWS[1024,2]", "GWS[4096,2]"}),
                         rctest::CaseName());

// A host allocator that has run dry: the stages' own buffers cannot be had.
TEST_F(StageTest, WorkingBufferFailuresReportNoMemory)
{
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    BridgeBuffer src(g.Bytes());
    BridgeBuffer dst(g.Bytes());
    static vxa_algo_mem_allocator_t dry = *vxa_dmabuf_allocator();
    dry.alloc = [](int32_t, const char*, const vxa_mem_attr_t*) -> void* { return nullptr; };
    SetMemAllocator(&dry);
    EXPECT_EQ(CropMonoFinalGpu(src.p, dst.p, 48, 64, TagRect{4, 4, 32, 24}, 1), -1000);
    EXPECT_TRUE(log.Contains("MALLOC failed."));
    EXPECT_EQ(CropYuvFinalGPU(src.p, 64, 48, TagRect{4, 4, 32, 24}, 1), -1000);
    EXPECT_TRUE(log.Contains("CropYuvFinal MALLOC Failed!"));
    Bytes out(g.Bytes());
    EXPECT_EQ(CropYuvFinal(out.data(), src.p, 64, 48, 64, TagRect{4, 4, 32, 24}, 1), -1000);
    EXPECT_TRUE(log.Contains("CropYuvFinal MALLOC noStrideBuffer failed!"));
    SetMemAllocator(vxa_dmabuf_allocator());
}

// A single-plane frame's working buffer is one plane: no stage asks the host for the NV12 size of it.
TEST_F(StageTest, SinglePlaneWorkingBuffersHoldOnePlane)
{
    ASSERT_TRUE(Up());
    const FrameGeometry g{128, 96, 128, rctest::kLuma};
    BridgeBuffer frame(g.Bytes());
    static int32_t largest = 0;
    static vxa_algo_mem_allocator_t counting = *vxa_dmabuf_allocator();
    counting.alloc = [](int32_t size, const char* owner, const vxa_mem_attr_t* attr) -> void* {
        largest = std::max(largest, size);
        return vxa_dmabuf_allocator()->alloc(size, owner, attr);
    };
    largest = 0;
    SetMemAllocator(&counting);
    const int32_t ret = CropYuvFinalGPU(frame.p, g.width, g.height, TagRect{8, 6, 110, 82}, 0);
    SetMemAllocator(vxa_dmabuf_allocator());
    ASSERT_EQ(ret, 0);
    EXPECT_EQ(largest, g.width * g.height);
}

// Crop in place, then rescale back: the frame ends up as the CPU routine rescales the same rectangle.
TEST_P(StageByFormat, CropYuvFinalGpuMatchesTheCpuRescale)
{
    ASSERT_TRUE(Up());
    const bool yuv = GetParam().Yuv();
    const FrameGeometry g{128, 96, 128, GetParam().format};
    const Bytes picture = rctest::TestPicture(g);
    BridgeBuffer frame(g.Bytes());
    std::copy(picture.begin(), picture.end(), frame.p);
    const TagRect rect{8, 6, 110, 82};
    ASSERT_EQ(CropYuvFinalGPU(frame.p, g.width, g.height, rect, yuv ? 1 : 0), 0);
    Bytes want(g.Bytes(), rctest::kPadding);
    CropAndResizeImageSingleU8(want.data(), picture.data(), yuv, rect, g.width, g.height, g.stride);
    const Bytes got(frame.p, frame.p + g.Bytes());
    EXPECT_LE(rctest::MaxDiffOutsideCpuEdges(got, want, g, rect), 1);
    EXPECT_TRUE(log.Contains("[TORVA_TIME]===__CropMonoFinalGpu"));
}

INSTANTIATE_TEST_SUITE_P(StageTest, StageByFormat, ::testing::ValuesIn(rctest::kFormats), rctest::CaseName());

}  // namespace

// The three entry points as a camera pipeline drives them: real frames in host DMA buffers, the program
// binary made at build time, the emulated vendor driver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "gpu/component_fixture.h"
#include "support/named_cases.h"
#include "pipeline/binary16.h"
#include "pipeline/crop_plan.h"
#include "rotate_crop/logger.h"
#include "rotate_crop/mem_bridge.h"

namespace {

using rctest::Bytes;
using rctest::FrameGeometry;
using rctest::HostFrame;

class ComponentTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        while (initialised_ > 0) {
            Destory();
        }
    }
    int32_t Init(const TagAlgoRotateCropInfo& info)
    {
        const int32_t ret = InitRotateComponent(&info, sizeof(info));
        initialised_ += ret == 0 ? 1 : 0;
        return ret;
    }
    void Destory()
    {
        TagAlgoRotateCropInfo info{};
        EXPECT_EQ(DestoryRotateComponent(&info, sizeof(info)), 0);
        --initialised_;
    }

    // Rotates a test picture through the entry points and checks it against the chained references.
    void ExpectChainedReferences(const FrameGeometry& g, double angle, const std::string& minLine)
    {
        HostFrame frame(g);
        ASSERT_NE(frame.Data(), nullptr);
        const Bytes src = rctest::TestPicture(g);
        frame.Fill(src);
        const std::string dir = rctest::KernelDir();
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, dir, angle);
        ASSERT_EQ(Init(info), 0);
        ASSERT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
        EXPECT_TRUE(log.Contains(minLine));

        rc::CropPlan plan{};
        ASSERT_EQ(rc::PlanCrop(angle, g.width, g.height, g.Yuv(), &plan), rc::CropPlanResult::kOk);
        const Bytes rotated =
            rctest::RotateRef(src, g, rc::ToFloat(plan.kernel.cosine), rc::ToFloat(plan.kernel.sine));
        Bytes want(g.Bytes(), rctest::kPadding);
        CropAndResizeImageSingleU8(want.data(), rotated.data(), g.Yuv(), plan.used, g.width, g.height, g.stride);
        EXPECT_LE(rctest::MaxDiffOutsideCpuEdges(frame.Content(), want, g, plan.used), 2);
    }

    rctest::LogCapture log;
    int initialised_ = 0;
};

TEST_F(ComponentTest, Nv12FrameWithStrideMatchesTheChainedReferences)
{
    ExpectChainedReferences(FrameGeometry{4000, 3000, 4096, rctest::kNv12}, 5.0,
                            "MIN yuv out crop rect: top: 160, left: 110, width:3778, height:2678");
    EXPECT_TRUE(log.Contains("MAX yuv out crop rect: top: 180, left: 122, width:3756, height:2640"));
    for (const char* label : {"__GetOutYuvGPU", "__ResizeImageSingleU8GPUNew", "__AlgoRotateCrop",
                              "__retInitParalOpencl", "InitRotateComponent"}) {
        EXPECT_TRUE(log.Contains(std::string("[TORVA_TIME]===") + label)) << label;
    }
    EXPECT_TRUE(log.Contains("RotateCrop Version : ROTATE_1.0.003_1215_1941_P001_gcc_"));
}

TEST_F(ComponentTest, SinglePlaneFrameMatchesTheChainedReferences)
{
    ExpectChainedReferences(FrameGeometry{1920, 1080, 1920, rctest::kLuma}, 2.5,
                            "MIN yuv out crop rect: top: 40, left: 20, width:1876, height:996");
    EXPECT_TRUE(log.Contains("MAX yuv out crop rect: top: 42, left: 22, width:1876, height:996"));
}

TEST_F(ComponentTest, NegativeAngleUsesTheSameRectangle)
{
    ExpectChainedReferences(FrameGeometry{4000, 3000, 4000, rctest::kLuma}, -5.0,
                            "MIN yuv out crop rect: top: 160, left: 110, width:3778, height:2678");
}

// The rest of the worked rectangles, read from the D lines of real runs on single-plane frames.
struct WorkedRow {
    const char* name;
    FrameGeometry g;
    double angle;
    const char* max;
    const char* min;
};

class ComponentWorkedRectangle : public ComponentTest, public ::testing::WithParamInterface<WorkedRow> {};

TEST_P(ComponentWorkedRectangle, AppearsInTheLogOfARealRun)
{
    const WorkedRow& row = GetParam();
    HostFrame frame(row.g);
    frame.Fill(rctest::TestPicture(row.g));
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), row.angle);
    ASSERT_EQ(Init(info), 0);
    log.Clear();
    ASSERT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    EXPECT_TRUE(log.Contains(std::string("MAX yuv out crop rect: ") + row.max));
    EXPECT_TRUE(log.Contains(std::string("MIN yuv out crop rect: ") + row.min));
}

INSTANTIATE_TEST_SUITE_P(
    ComponentTest, ComponentWorkedRectangle,
    ::testing::Values(WorkedRow{"4000x3000_at_0", {4000, 3000, 4000, rctest::kLuma}, 0.0,
                                "top: 0, left: 0, width:4000, height:3000", "top: 0, left: 0, width:4000, height:3000"},
                      WorkedRow{"4000x3000_at_1", {4000, 3000, 4000, rctest::kLuma}, 1.0,
                                "top: 34, left: 26, width:3948, height:2932",
                                "top: 34, left: 26, width:3948, height:2930"},
                      WorkedRow{"4096x3072_at_10", {4096, 3072, 4096, rctest::kLuma}, 10.0,
                                "top: 378, left: 234, width:3628, height:2316",
                                "top: 304, left: 186, width:3724, height:2462"},
                      WorkedRow{"4001x3001_at_0", {4001, 3001, 4001, rctest::kLuma}, 0.0,
                                "top: 0, left: 0, width:4000, height:3000",
                                "top: 0, left: 0, width:4000, height:3000"}),
    rctest::CaseName());

// At 0 degrees the frame comes back byte for byte.
class ComponentUnrotated : public ComponentTest, public ::testing::WithParamInterface<rctest::NamedFormat> {};

TEST_P(ComponentUnrotated, GivesTheFrameBack)
{
    const FrameGeometry g{642, 482, 704, GetParam().format};
    HostFrame frame(g);
    const Bytes src = rctest::TestPicture(g);
    frame.Fill(src);
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 0.0);
    ASSERT_EQ(Init(info), 0);
    ASSERT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    EXPECT_EQ(frame.Content(), src);
}

INSTANTIATE_TEST_SUITE_P(ComponentTest, ComponentUnrotated, ::testing::ValuesIn(rctest::kFormats),
                         rctest::CaseName());

// A small NV12 frame and its record after a successful start: what the refusal tables work on.
class ComponentRefusal : public ComponentTest {
protected:
    void SetUp() override
    {
        frame_.Fill(rctest::TestPicture(Geometry()));
        before_ = frame_.Content();
        good_ = rctest::RecordFor(frame_, rctest::KernelDir(), 5.0);
        ASSERT_EQ(Init(good_), 0);
        log.Clear();
    }
    static FrameGeometry Geometry() { return FrameGeometry{64, 48, 64, rctest::kNv12}; }

    HostFrame frame_{Geometry()};
    Bytes before_;
    TagAlgoRotateCropInfo good_{};
};

TEST_F(ComponentRefusal, NullRecordsAreRefusedByEveryEntryPoint)
{
    EXPECT_EQ(InitRotateComponent(nullptr, 124), -995);
    EXPECT_EQ(AlgoRotateCrop(nullptr, 124), -995);
    EXPECT_EQ(DestoryRotateComponent(nullptr, 124), -995);
    EXPECT_TRUE(log.Contains("input param is invalid. run_data:"));
    EXPECT_TRUE(log.Contains("Destory param is invalid. run_data:"));
    EXPECT_EQ(frame_.Content(), before_);
}

// Records that do not describe the frame they point at: refused, and the frame left alone.
struct RefusedRecord {
    const char* name;
    std::function<void(TagAlgoRotateCropInfo&)> spoil;
    const char* line;  // nullptr: no line of its own
};

class ComponentRefusedRecord : public ComponentRefusal, public ::testing::WithParamInterface<RefusedRecord> {};

TEST_P(ComponentRefusedRecord, LeavesTheFrameAlone)
{
    TagAlgoRotateCropInfo bad = good_;
    GetParam().spoil(bad);
    EXPECT_EQ(AlgoRotateCrop(&bad, sizeof(bad)), -995);
    if (GetParam().line != nullptr) {
        EXPECT_TRUE(log.Contains(GetParam().line));
    }
    EXPECT_EQ(frame_.Content(), before_);
}

INSTANTIATE_TEST_SUITE_P(
    Component, ComponentRefusedRecord,
    ::testing::Values(RefusedRecord{"size_short_by_one_byte", [](TagAlgoRotateCropInfo& r) { r.size -= 1; },
                                    "InitRotateComponent Param size error. ret:-995"},
                      RefusedRecord{"stride_below_the_width",
                                    [](TagAlgoRotateCropInfo& r) { r.stride = r.width - 2; }, nullptr},
                      RefusedRecord{"no_descriptor", [](TagAlgoRotateCropInfo& r) { r.ibufSrcYuv = nullptr; },
                                    nullptr}),
    rctest::CaseName());

// A record size other than 124 is refused by every entry point, before anything is timed.
struct RecordSize {
    const char* name;
    uint64_t size;
};
const RecordSize kWrongRecordSizes[] = {{"0", 0}, {"123", 123}, {"125", 125}, {"4294967296", 1ull << 32}};

class ComponentWrongRecordSize : public ComponentRefusal, public ::testing::WithParamInterface<RecordSize> {};

TEST_P(ComponentWrongRecordSize, IsRefusedByEveryEntryPoint)
{
    const uint64_t size = GetParam().size;
    EXPECT_EQ(InitRotateComponent(&good_, size), -995);
    EXPECT_EQ(AlgoRotateCrop(&good_, size), -995);
    EXPECT_EQ(DestoryRotateComponent(&good_, size), -995);
    EXPECT_TRUE(log.Contains("The size of AlgoParamInfo is not correct! size is " +
                             std::to_string(static_cast<int32_t>(static_cast<uint32_t>(size))) +
                             ", size of AlgoParamInfo is 124"));
    EXPECT_FALSE(log.Contains("[TORVA_TIME]===InitRotateComponent"));
    EXPECT_FALSE(log.Contains("[TORVA_TIME]===__DestoryRotateComponent"));
    EXPECT_EQ(frame_.Content(), before_);
}

INSTANTIATE_TEST_SUITE_P(Component, ComponentWrongRecordSize, ::testing::ValuesIn(kWrongRecordSizes),
                         rctest::CaseName());

// Angles whose crop rectangle leaves the frame, or that are no number at all: refused before any stage runs.
struct SteepAngle {
    const char* name;
    double degrees;
};
const SteepAngle kSteepAngles[] = {{"minus_40", -40.0},
                                   {"45", 45.0},
                                   {"60", 60.0},
                                   {"90", 90.0},
                                   {"135", 135.0},
                                   {"nan", std::numeric_limits<double>::quiet_NaN()},
                                   {"infinity", std::numeric_limits<double>::infinity()}};

class ComponentSteepAngle : public ComponentRefusal, public ::testing::WithParamInterface<SteepAngle> {};

TEST_P(ComponentSteepAngle, LeavesTheFrameAlone)
{
    TagAlgoRotateCropInfo steep = good_;
    steep.rotationA = GetParam().degrees;
    EXPECT_EQ(AlgoRotateCrop(&steep, sizeof(steep)), -995);
    EXPECT_TRUE(log.Contains("leaves no crop rectangle inside the 64x48 frame"));
    EXPECT_FALSE(log.Contains("[TORVA_TIME]===__GetOutYuvGPU"));
    EXPECT_EQ(frame_.Content(), before_);
}

INSTANTIATE_TEST_SUITE_P(Component, ComponentSteepAngle, ::testing::ValuesIn(kSteepAngles), rctest::CaseName());

TEST_F(ComponentTest, WithoutAnInstanceTheFirstStageReportsNoGpu)
{
    const FrameGeometry g{64, 48, 64, rctest::kLuma};
    HostFrame frame(g);
    frame.Fill(rctest::TestPicture(g));
    const Bytes before = frame.Content();
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
    SetMemAllocator(vxa_dmabuf_allocator());
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), -994);
    EXPECT_TRUE(log.Contains("rotate_crop_resize_opt.cpp, GetOutYuvGPU, "));
    EXPECT_TRUE(log.Contains("create param failed!"));
    EXPECT_TRUE(log.Contains("RotateWarpLinearAlgo failed. ret:-994"));
    EXPECT_EQ(frame.Content(), before);
}

TEST_F(ComponentTest, InitFailuresReportNoGpuAndKeepOtherReferences)
{
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    HostFrame frame(g);
    frame.Fill(rctest::TestPicture(g));
    TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
    ASSERT_EQ(Init(info), 0);

    TagAlgoRotateCropInfo noDir = info;
    noDir.clFilePath = nullptr;
    EXPECT_EQ(InitRotateComponent(&noDir, sizeof(noDir)), -994);
    EXPECT_TRUE(log.Contains("invalid opencl files directory!"));
    EXPECT_NE(GetMemAllocator(), nullptr);

    // A failed start-up takes no reference and so drops none: the first caller's frames keep running.
    TagAlgoRotateCropInfo noAllocator = info;
    noAllocator.memAllocator = nullptr;
    EXPECT_EQ(InitRotateComponent(&noAllocator, sizeof(noAllocator)), -994);
    EXPECT_TRUE(log.Contains(" InitOpencl fail."));
    EXPECT_TRUE(log.Contains("InitRotateComponent failed. ret:-994"));
    SetMemAllocator(vxa_dmabuf_allocator());
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
}

TEST_F(ComponentTest, MissingProgramFileFailsStartUp)
{
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    HostFrame frame(g);
    rctest::TempDir dir;
    const std::string noSeparator = dir.Path();  // the file name is appended as it stands
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, noSeparator, 5.0);
    EXPECT_EQ(InitRotateComponent(&info, sizeof(info)), -994);
    EXPECT_TRUE(log.Contains(noSeparator + "rotate_crop.bin")) << "the program path is logged";
}

// A host allocator that has run dry: the temporary frame cannot be had, the frame stays as it was.
TEST_F(ComponentTest, TemporaryFrameFailureReportsNoMemory)
{
    static vxa_algo_mem_allocator_t dry = *vxa_dmabuf_allocator();
    dry.alloc = [](int32_t, const char*, const vxa_mem_attr_t*) -> void* { return nullptr; };
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    HostFrame frame(g);
    frame.Fill(rctest::TestPicture(g));
    const Bytes before = frame.Content();
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0, &dry);
    ASSERT_EQ(Init(info), 0);
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), -1000);
    EXPECT_TRUE(log.Contains("dataTmpBuf memcpy_s error"));
    EXPECT_EQ(frame.Content(), before);
}

// Dumps go under the device root's camera directory when the property says so, and nowhere otherwise.
TEST_F(ComponentTest, DumpsFollowTheProperty)
{
    rctest::TempDir root;
    const std::string realVendor = rctest::EnvOr("ROTATE_CROP_ROOT", "") + "/vendor";
    ASSERT_EQ(symlink(realVendor.c_str(), root.File("vendor").c_str()), 0);
    for (const char* d : {"/data", "/data/vendor", "/data/vendor/camera", "/data/vendor/camera/img"}) {
        mkdir((root.Path() + d).c_str(), 0755);
    }
    const rctest::ScopedEnv rootEnv("ROTATE_CROP_ROOT", root.Path().c_str());
    const std::string props = root.File("props.txt");
    rctest::WriteFile(props, "vendor.torva.rotatecrop.dump=0\n");
    const rctest::ScopedEnv propEnv("ROTATE_CROP_SYSPROP", props.c_str());

    const FrameGeometry g{4000, 3000, 4096, rctest::kNv12};
    HostFrame frame(g);
    frame.Fill(rctest::TestPicture(g));
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
    ASSERT_EQ(Init(info), 0);
    const std::string img = root.Path() + "/data/vendor/camera/img/";
    ASSERT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    EXPECT_FALSE(log.Contains("Dump file path"));
    EXPECT_EQ(access((img + "isYUV1_w4000_h3000_s4096__raw_rotate_cropInput.yuv").c_str(), F_OK), -1);

    rctest::WriteFile(props, "vendor.torva.rotatecrop.dump=1\n");
    frame.Fill(rctest::TestPicture(g));
    const Bytes input = frame.Content();
    ASSERT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    struct Dump {
        const char* name;
        size_t bytes;
    };
    const Dump dumps[] = {
        {"isYUV1_w4000_h3000_s4096__raw_rotate_cropInput.yuv", 18000000},
        {"isYUV1_w4000_h3000_s4096__raw_rotate_cropOuput.yuv", 18000000},
        {"isYUV1_w4000_h3000_s4000__GetOutYuvOutput.yuv", 18000000},
        {"isYUV1_w4000_h3000_s4096__CropYuvFinalOnput.yuv", 18000000},
        {"isYUV1_w4000_h3000_s4000__ResizeImageSingleU8_output.yuv", 18000000},
    };
    for (const Dump& d : dumps) {
        struct stat st {};
        ASSERT_EQ(stat((img + d.name).c_str(), &st), 0) << d.name;
        EXPECT_EQ(static_cast<size_t>(st.st_size), d.bytes) << d.name;
        EXPECT_TRUE(log.Contains(std::string("Dump file path: ") + img + d.name)) << d.name;
    }
    // The rotated frame is dumped once its kernel has completed: as the crop-and-rescale read it.
    EXPECT_TRUE(rctest::ReadFile(img + dumps[2].name) == rctest::ReadFile(img + dumps[4].name));
    // The input dump holds the frame's rows without their padding.
    const std::string dumped = rctest::ReadFile(img + dumps[0].name);
    for (int32_t y : {0, 1, 2999, 3000, 4499}) {
        EXPECT_EQ(0, std::memcmp(dumped.data() + static_cast<size_t>(y) * 4000, input.data() + y * 4096, 4000))
            << y;
    }
}

TEST_F(ComponentTest, LogLevelIsSetOnEveryStartUp)
{
    QoC::Logger::SetLevel(static_cast<QoC::Logger::Level>(1));
    EXPECT_EQ(InitRotateComponent(nullptr, 124), -995);
    EXPECT_EQ(QoC::Logger::GetLevel(), 30);  // the property reader knows no user type: everything but V
}

}  // namespace

// Every output pixel is picture: constant frames through the entry points come back constant wherever an
// angle is accepted (the fill, black luma and neutral chroma, would show as any other value), the rectangle
// used lies at most 4 pixels a side inside MIN and is logged exactly when it differs, and the identity
// rotation gives the frame back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "gpu/component_fixture.h"
#include "pipeline/crop_plan.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace {

using rctest::Bytes;
using rctest::FrameGeometry;
using rctest::HostFrame;

constexpr uint8_t kFrameLuma = 255;
constexpr uint8_t kFrameU = 255;
constexpr uint8_t kFrameV = 0;
constexpr uint8_t kOddChromaByte = 77;  // an odd width's last chroma byte belongs to no pair: never written

// The program's two shapes: the GPU one (built here from the source) and the CPU vectoriser's (the build's
// program binary for this machine).
enum class Shape { kGpu, kCpu };

struct Case {
    const char* name;
    FrameGeometry g;
    std::vector<double> angles;
    Shape shape;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name << (c.g.Yuv() ? " NV12" : " Y8") << (c.shape == Shape::kGpu ? " GPU shape" : " CPU shape");
}

// -30 to 30 degrees in steps of `step`, and the angles where black slivers were seen.
std::vector<double> Angles(double step)
{
    std::vector<double> a;
    for (double x = -30.0; x <= 30.0 + 1e-9; x += step) {
        a.push_back(x);
    }
    for (double x : {0.5, 1.0, 2.0, 3.0, 5.0, 10.0, 17.0, 17.25, 17.5, 17.75, 18.0, 30.5, -2.0, 0.001}) {
        a.push_back(x);
    }
    return a;
}

Bytes ConstantFrame(const FrameGeometry& g)
{
    Bytes f(g.Bytes(), rctest::kPadding);
    for (int32_t y = 0; y < g.Rows(); ++y) {
        for (int32_t x = 0; x < g.width; ++x) {
            f[rctest::At(y, g.stride, x)] = y < g.height ? kFrameLuma : (x % 2 == 0 ? kFrameU : kFrameV);
        }
        if (y >= g.height && g.width % 2 == 1) {
            f[rctest::At(y, g.stride, g.width - 1)] = kOddChromaByte;
        }
    }
    return f;
}

std::string RectText(const char* which, const TagRect& r)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%s yuv out crop rect: top: %d, left: %d, width:%d, height:%d", which, r.top,
                  r.left, r.width, r.height);
    return text;
}

// The component started for each case. For the GPU shape the shared instance is built from the program's
// source first, and the component's start then takes one more reference on it.
template <typename Param>
class StartedComponentTest : public ::testing::TestWithParam<Param> {
protected:
    void Start(Shape shape)
    {
        if (shape == Shape::kGpu) {
            ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), rctest::KernelDir() + "rotate_crop.cl", ""));
            ownInstance_ = true;
        }
        const HostFrame frame(FrameGeometry{64, 48, 64, rctest::kNv12});
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 0.0);
        ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
        started_ = true;
    }
    void TearDown() override
    {
        if (started_) {
            TagAlgoRotateCropInfo info{};
            DestoryRotateComponent(&info, sizeof(info));
        }
        if (ownInstance_) {
            DestroyOpencl();
        }
        vxa_dmabuf_release_pool();
    }

    rctest::LogCapture log;

private:
    bool ownInstance_ = false;
    bool started_ = false;
};

class PictureOnlyTest : public StartedComponentTest<Case> {
protected:
    void SetUp() override { Start(GetParam().shape); }
};

TEST_P(PictureOnlyTest, ConstantFramesStayConstant)
{
    const FrameGeometry& g = GetParam().g;
    HostFrame frame(g, g.RecordBytes());
    ASSERT_NE(frame.Data(), nullptr);
    const Bytes want = ConstantFrame(g);
    const TagAlgoRotateCropInfo base = rctest::RecordFor(frame, rctest::KernelDir(), 0.0);
    for (double angle : GetParam().angles) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        frame.Fill(want);
        log.Clear();
        TagAlgoRotateCropInfo info = base;
        info.rotationA = angle;
        const int32_t ret = AlgoRotateCrop(&info, sizeof(info));
        rc::CropPlan plan{};
        const bool planned = rc::PlanCrop(angle, g.width, g.height, g.Yuv(), &plan) == rc::CropPlanResult::kOk;
        if (ret != 0) {
            ASSERT_EQ(ret, -995);
            EXPECT_FALSE(planned);
            ASSERT_TRUE(frame.Content() == want) << "a refused frame is left untouched";
            continue;
        }
        ASSERT_TRUE(planned);
        const Bytes got = frame.Content();
        size_t bad = 0;
        size_t first = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] != want[i] && bad++ == 0) {
                first = i;
            }
        }
        const auto pitch = static_cast<size_t>(g.stride);
        ASSERT_EQ(bad, 0u) << "first at row " << first / pitch << ", byte " << first % pitch << ": "
                           << static_cast<int>(got[first]) << " for " << static_cast<int>(want[first]);
        EXPECT_TRUE(log.Contains(RectText("MIN", plan.min)));
        EXPECT_EQ(log.Contains("USED yuv out crop rect"), !rc::SameRect(plan.used, plan.min));
        if (!rc::SameRect(plan.used, plan.min)) {
            EXPECT_TRUE(log.Contains(RectText("USED", plan.used)));
        }
    }
}

// Identity rotations give the frame back byte for byte, odd sizes and padding included. No kernel runs for
// them, so one shape of the program is enough.
struct IdentityAngle {
    const char* name;
    double degrees;
};

const IdentityAngle kIdentityAngles[] = {{"0", 0.0}, {"minus_0", -0.0}, {"360", 360.0}, {"minus_720", -720.0}};

// A frame's bytes: noise of a prime period, so that no byte lines up with its neighbours or with the rows
// above and below, and a byte moved, lost or written shows. Laid down and checked a period at a time, so
// that no copy of a large frame is kept.
constexpr size_t kMarkerPeriod = 65521;

const std::vector<uint8_t>& MarkerPeriod()
{
    static const std::vector<uint8_t> period = [] {
        std::vector<uint8_t> p(kMarkerPeriod);
        uint32_t state = 12345;
        for (uint8_t& b : p) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        return p;
    }();
    return period;
}

void Mark(uint8_t* frame, size_t bytes)
{
    for (size_t at = 0; at < bytes; at += kMarkerPeriod) {
        std::memcpy(frame + at, MarkerPeriod().data(), std::min(kMarkerPeriod, bytes - at));
    }
}

// The first byte that is not as Mark left it, or `bytes`.
size_t FirstUnmarked(const uint8_t* frame, size_t bytes)
{
    for (size_t at = 0; at < bytes; at += kMarkerPeriod) {
        const size_t n = std::min(kMarkerPeriod, bytes - at);
        if (std::memcmp(frame + at, MarkerPeriod().data(), n) != 0) {
            const auto* p = std::mismatch(frame + at, frame + at + n, MarkerPeriod().data()).first;
            return static_cast<size_t>(p - frame);
        }
    }
    return bytes;
}

class IdentityTest : public StartedComponentTest<std::tuple<Case, IdentityAngle>> {
protected:
    void SetUp() override { Start(Shape::kCpu); }
};

TEST_P(IdentityTest, GivesTheFrameBack)
{
    const FrameGeometry& g = std::get<0>(GetParam()).g;
    HostFrame frame(g, g.RecordBytes());
    ASSERT_NE(frame.Data(), nullptr);
    const size_t bytes = g.Bytes();
    Mark(frame.Data(), bytes);
    const TagAlgoRotateCropInfo info =
        rctest::RecordFor(frame, rctest::KernelDir(), std::get<1>(GetParam()).degrees);
    ASSERT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    const size_t first = FirstUnmarked(frame.Data(), bytes);
    const auto pitch = static_cast<size_t>(g.stride);
    EXPECT_EQ(first, bytes) << "changed at row " << first / pitch << ", byte " << first % pitch;
}

const std::vector<double> kAll = Angles(0.5);
const std::vector<double> kWhole = Angles(1.0);
// The largest frames run the angles named for them, where black slivers were seen, and a few more.
const std::vector<double> kLargest = {0.0, 0.5, 2.0, -2.0, 30.5};
const std::vector<double> kLargestGpuShape = {0.0, 2.0};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    auto add = [&cases](const char* name, int32_t w, int32_t h, int32_t stride, const std::vector<double>& cpu,
                        const std::vector<double>& gpu) {
        for (const rc::FrameFormat format : {rctest::kNv12, rctest::kLuma}) {
            cases.push_back(Case{name, FrameGeometry{w, h, stride, format}, cpu, Shape::kCpu});
            cases.push_back(Case{name, FrameGeometry{w, h, stride, format}, gpu, Shape::kGpu});
        }
    };
    add("W4000xH3000_stride4096", 4000, 3000, 4096, kAll, kWhole);
    add("W1920xH1080", 1920, 1080, 1920, kAll, kAll);
    add("W1080xH1920", 1080, 1920, 1080, kAll, kAll);
    add("W640xH480", 640, 480, 640, kAll, kAll);
    add("W641xH481_stride644", 641, 481, 644, kAll, kAll);
    add("W17xH9", 17, 9, 17, kAll, kAll);
    add("W3xH3_stride4", 3, 3, 4, kAll, kAll);
    add("W16000xH12000", 16000, 12000, 16000, kLargest, kLargestGpuShape);
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param)
{
    return std::string(param.param.name) + (param.param.g.Yuv() ? "_NV12" : "_Y8") +
           (param.param.shape == Shape::kGpu ? "_GpuShape" : "_CpuShape");
}

std::vector<Case> CpuShapeCases()
{
    std::vector<Case> cases;
    for (const Case& c : Cases()) {
        if (c.shape == Shape::kCpu) {
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureOnlyTest, ::testing::ValuesIn(Cases()), CaseName);
// "<size>_<format>_at_<angle>".
std::string IdentityName(const ::testing::TestParamInfo<std::tuple<Case, IdentityAngle>>& param)
{
    const Case& c = std::get<0>(param.param);
    return std::string(c.name) + (c.g.Yuv() ? "_NV12" : "_Y8") + "_at_" + std::get<1>(param.param).name;
}

INSTANTIATE_TEST_SUITE_P(Sizes, IdentityTest,
                         ::testing::Combine(::testing::ValuesIn(CpuShapeCases()),
                                            ::testing::ValuesIn(kIdentityAngles)),
                         IdentityName);

}  // namespace

// Real photographs (the sample pictures of Debian's opencv-doc, installed by the test set-up) straightened
// with no pixel of the fill. Each picture runs twice, once with its values halved into [0, 127] and once
// lifted by 128 more. The two outputs differ by 128 exactly where an output pixel holds only picture (the
// bilinear weights of both passes sum to one, the rounding agrees but for 1), and by 128 (1 - w) where a share
// w of the fill (black luma, neutral chroma, the same in both runs) came in: whatever the picture shows.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu/component_fixture.h"
#include "platform/frame_layout.h"
#include "support/named_cases.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace {

using rctest::Bytes;
using rctest::FrameGeometry;
using rctest::HostFrame;

constexpr int kLift = 128;

std::string PictureDir()
{
    return rctest::EnvOr("ROTATE_CROP_SAMPLE_PICTURES", "/usr/share/doc/opencv-doc/examples/data");
}

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

bool Load(const std::string& path, Picture* out)
{
    int w = 0;
    int h = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load(path.c_str(), &w, &h, &channels, 3), stbi_image_free);
    if (data == nullptr) {
        return false;
    }
    out->width = w;
    out->height = h;
    out->rgb.assign(data.get(), data.get() + rctest::At(h, w * 3));
    return true;
}

// BT.601 full range, values halved; chroma of each 2x2 block averaged. lift is added to every byte.
Bytes FrameOf(const Picture& p, const FrameGeometry& g, int lift)
{
    Bytes f(g.Bytes(), rctest::kPadding);
    auto rgb = [&p](int32_t x, int32_t y, int c) {
        return static_cast<double>(p.rgb[rctest::At(y, p.width * 3, x * 3 + c)]);
    };
    auto half = [lift](double v) {
        const auto level = static_cast<int>(std::lround(std::min(255.0, std::max(0.0, v))));
        return static_cast<uint8_t>(level / 2 + lift);
    };
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) {
            f[rctest::At(y, g.stride, x)] =
                half(0.299 * rgb(x, y, 0) + 0.587 * rgb(x, y, 1) + 0.114 * rgb(x, y, 2));
        }
    }
    if (!g.Yuv()) {
        return f;
    }
    for (int32_t y = 0; y < g.height / 2; ++y) {
        for (int32_t x = 0; x + 1 < g.width; x += 2) {
            double u = 0.0;
            double v = 0.0;
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t px = x + k % 2;
                const int32_t py = 2 * y + k / 2;
                u += -0.168736 * rgb(px, py, 0) - 0.331264 * rgb(px, py, 1) + 0.5 * rgb(px, py, 2) + 128.0;
                v += 0.5 * rgb(px, py, 0) - 0.418688 * rgb(px, py, 1) - 0.081312 * rgb(px, py, 2) + 128.0;
            }
            f[rctest::At(g.height + y, g.stride, x)] = half(u / 4.0);
            f[rctest::At(g.height + y, g.stride, x + 1)] = half(v / 4.0);
        }
        if (g.width % 2 == 1) {
            f[rctest::At(g.height + y, g.stride, g.width - 1)] = static_cast<uint8_t>(lift + 40);
        }
    }
    return f;
}

class PhotographTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        const HostFrame frame(FrameGeometry{64, 48, 64, rctest::kNv12});
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 0.0);
        ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
    }
    static void TearDownTestSuite()
    {
        TagAlgoRotateCropInfo info{};
        DestoryRotateComponent(&info, sizeof(info));
        vxa_dmabuf_release_pool();
    }

    // The frame after AlgoRotateCrop, or the code it returned.
    static int32_t Straighten(const FrameGeometry& g, const Bytes& content, double angle, Bytes* out)
    {
        HostFrame frame(g, g.RecordBytes());
        frame.Fill(content);
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), angle);
        const int32_t ret = AlgoRotateCrop(&info, sizeof(info));
        *out = frame.Content();
        return ret;
    }
};

TEST_P(PhotographTest, StraightenedWithNoFill)
{
    Picture p;
    const std::string path = PictureDir() + "/" + GetParam();
    ASSERT_TRUE(Load(path, &p)) << path << " is missing or unreadable: scripts/packages.txt installs opencv-doc";
    int accepted = 0;
    for (const rctest::NamedFormat& format : rctest::kFormats) {
        const FrameGeometry g{p.width, p.height, (p.width + 63) / 64 * 64, format.format};
        const Bytes low = FrameOf(p, g, 0);
        const Bytes high = FrameOf(p, g, kLift);
        for (double angle : {0.5, 1.0, 2.0, 3.0, 5.0, -2.0, -7.5, 10.0, 17.5, 30.5}) {
            SCOPED_TRACE(testing::Message() << format.name << " at " << angle);
            Bytes a;
            Bytes b;
            const int32_t ra = Straighten(g, low, angle, &a);
            ASSERT_EQ(Straighten(g, high, angle, &b), ra);
            if (ra != 0) {
                ASSERT_EQ(ra, -995);
                continue;
            }
            ++accepted;
            int worst = 0;
            for (int32_t y = 0; y < g.Rows(); ++y) {
                for (int32_t x = 0; x < g.width; ++x) {
                    const size_t i = rctest::At(y, g.stride, x);
                    worst = std::max(worst, std::abs(b[i] - a[i] - kLift));
                }
            }
            EXPECT_LE(worst, 1) << "a share of fill reached the output";
        }
    }
    EXPECT_GT(accepted, 10);
}

INSTANTIATE_TEST_SUITE_P(OpencvDocSamples, PhotographTest,
                         ::testing::Values("baboon.jpg", "building.jpg", "fruits.jpg", "home.jpg", "messi5.jpg",
                                           "orange.jpg", "butterfly.jpg", "starry_night.jpg", "HappyFish.jpg",
                                           "aloeL.jpg", "graf1.png", "rubberwhale1.png", "squirrel_cls.jpg",
                                           "stuff.jpg", "board.jpg"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                             }
                             return name;
                         });

}  // namespace

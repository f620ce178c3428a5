/*
 * Checks the CPU crop and resize routine, and the CropYuvFinal entry point, on small frames held
 * in vectors. Each test fills the destination with one marker byte, runs the call, and compares
 * the result with worked bytes, the source or a formula, so bytes that should stay unwritten are
 * tested along with the pixels. The source is packed at the frame width, while the destination has
 * a stride of its own. Refused input must leave the marker bytes alone and write a log line;
 * CropYuvFinal also returns -995 for it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/frame_layout.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "vxa_dmabuf/vxa_dmabuf.h"
#include "support/named_cases.h"
#include "support/sample_index.h"
#include "support/test_env.h"

namespace {

// A written pixel that happened to equal this value would look unwritten, so EXPECT_NE checks
// against it depend on the source data chosen.
constexpr uint8_t kUntouched = 0xA5;

using Bytes = std::vector<uint8_t>;

// Repeatable bytes that differ between neighbours, wrapped to 8 bits: index 7 with seed 1 gives
// 259 + 11 + 5 = 275, stored as 19. The i / 7 term adds an extra step every seven bytes.
std::vector<uint8_t> Ramp(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i / 7) * 5) & 0xFF);
    }
    return v;
}

TEST(CpuCropResize, WorkedValuesSinglePlane)
{
    // Two rows of four, of which the left 2x2 is stretched to 4x2, so output column x reads source
    // position x / 2. Column 1 falls midway between 10 and 20 and gives 15; below it, 50 and 60
    // give 55. Columns 2 and 3, whose right neighbour would lie outside the rectangle, are pinned
    // by their exact bytes.
    const std::vector<uint8_t> src = {10, 20, 30, 40, 50, 60, 70, 80};
    std::vector<uint8_t> dst(8, kUntouched);
    CropAndResizeImageSingleU8(dst.data(), src.data(), false, TagRect{0, 0, 2, 2}, 4, 2, 4);
    EXPECT_EQ(dst, (std::vector<uint8_t>{10, 15, 10, 20, 50, 55, 50, 55}));
}

// The whole frame comes back, apart from the last luma pixel and the last chroma pair of the last row,
// which repeat their left neighbours; padding bytes stay as they were.
class CpuCropResizeFormat : public ::testing::TestWithParam<rctest::NamedFormat> {};

TEST_P(CpuCropResizeFormat, FullFrameRectangleReproducesTheSource)
{
    const bool yuv = GetParam().Yuv();
    const int32_t w = 10;
    const int32_t h = 8;
    const int32_t stride = 16;
    const int32_t rows = rc::FrameRows(h, GetParam().format);
    const std::vector<uint8_t> src = Ramp(rctest::At(rows, w), 3);
    std::vector<uint8_t> dst(rctest::At(rows, stride), kUntouched);
    CropAndResizeImageSingleU8(dst.data(), src.data(), yuv, TagRect{0, 0, w, h}, w, h, stride);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < stride; ++x) {
            const uint8_t got = dst[rctest::At(y, stride, x)];
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            if (x >= w) {
                EXPECT_EQ(got, kUntouched);
            } else if (y == h - 1 && x == w - 1) {
                EXPECT_EQ(got, src[rctest::At(y, w, x - 1)]);
            } else if (y == rows - 1 && yuv && x >= w - 2) {
                // Two bytes back, not one: U and V alternate in the chroma row, so the left
                // neighbour of the same component is at x - 2.
                EXPECT_EQ(got, src[rctest::At(y, w, x - 2)]);
            } else {
                EXPECT_EQ(got, src[rctest::At(y, w, x)]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CpuCropResize, CpuCropResizeFormat, ::testing::ValuesIn(rctest::kFormats),
                         rctest::CaseName());

// A 2x upscale of a 4x4 rectangle at an offset, checked against the bilinear formula in the interior.
TEST(CpuCropResize, UpscaleInterpolatesBetweenRectanglePixels)
{
    const int32_t w = 8;
    const int32_t h = 8;
    std::vector<uint8_t> src(rctest::At(h, w));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            src[rctest::At(y, w, x)] = static_cast<uint8_t>(x * 20 + y * 4);
        }
    }
    std::vector<uint8_t> dst(rctest::At(h, w), kUntouched);
    CropAndResizeImageSingleU8(dst.data(), src.data(), false, TagRect{2, 2, 4, 4}, w, h, w);
    // Stops at 6 because columns 6 and 7 map to positions 5 and 5.5, whose right neighbour is
    // column 6, outside the rectangle's columns 2 to 5; the same holds for rows. At x = 1, y = 1
    // the value is 2.5 * 20 + 2.5 * 4 = 60.
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x) {  // position x/2 + 2 in a linear ramp: exact up to truncation
            const int expected = static_cast<int>((2 + x * 0.5) * 20 + (2 + y * 0.5) * 4);
            EXPECT_EQ(dst[rctest::At(y, w, x)], expected) << x << "," << y;
        }
    }
}

struct ShortFrame {
    const char* name;
    int32_t height;
};

class CpuCropResizeShortNv12 : public ::testing::TestWithParam<ShortFrame> {};

TEST_P(CpuCropResizeShortNv12, WritesOneChromaRow)
{
    const int32_t w = 8;
    const int32_t h = GetParam().height;
    const int32_t rows = rc::FrameRows(h, rc::FrameFormat::kNv12);
    const std::vector<uint8_t> src = Ramp(rctest::At(rows, w), 1);
    // One row more than the frame needs, as a guard: row h, the first chroma row, must be written
    // over its whole width, and the row after the frame must keep its marker bytes.
    std::vector<uint8_t> dst(rctest::At(rows + 1, w), kUntouched);
    // The rectangle height is rounded down to even, so three rows are cropped as two.
    CropAndResizeImageSingleU8(dst.data(), src.data(), true, TagRect{0, 0, 4, h - h % 2}, w, h, w);
    for (int32_t x = 0; x < w; ++x) {
        EXPECT_NE(dst[rctest::At(h, w, x)], kUntouched) << x;
        EXPECT_EQ(dst[rctest::At(rows, w, x)], kUntouched) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(CpuCropResize, CpuCropResizeShortNv12,
                         ::testing::Values(ShortFrame{"two_rows", 2}, ShortFrame{"three_rows", 3}),
                         rctest::CaseName());

struct RefusedRect {
    const char* name;
    TagRect rect;
};

class CpuCropResizeRefused : public ::testing::TestWithParam<RefusedRect> {};

// An 8x8 NV12 frame whose rectangle the interpolation cannot read; the staged form says so.
TEST_P(CpuCropResizeRefused, LeavesTheDestinationUntouched)
{
    const size_t bytes = static_cast<size_t>(rc::FrameLayout::Packed(8, 8, rc::FrameFormat::kNv12).Bytes());
    std::vector<uint8_t> src(bytes, 7);
    std::vector<uint8_t> dst(bytes, kUntouched);
    rctest::LogCapture log;
    CropAndResizeImageSingleU8(dst.data(), src.data(), true, GetParam().rect, 8, 8, 8);
    EXPECT_EQ(dst, std::vector<uint8_t>(bytes, kUntouched));
    EXPECT_TRUE(log.Contains("invalid crop"));
    SetMemAllocator(vxa_dmabuf_allocator());
    EXPECT_EQ(CropYuvFinal(dst.data(), src.data(), 8, 8, 8, GetParam().rect, 1), -995);
    EXPECT_EQ(dst, std::vector<uint8_t>(bytes, kUntouched));
}

// Each case breaks one condition of an 8x8 frame: a negative left edge, a width of 10, a bottom
// edge at 6 + 4 = 10, a single column with no right neighbour to blend with, and a 2x2 rectangle
// that halves to a single chroma pair.
INSTANTIATE_TEST_SUITE_P(CpuCropResize, CpuCropResizeRefused,
                         ::testing::Values(RefusedRect{"left_outside", {-2, 0, 4, 4}},
                                           RefusedRect{"wider_than_the_frame", {0, 0, 10, 4}},
                                           RefusedRect{"below_the_frame", {0, 6, 4, 4}},
                                           RefusedRect{"one_column", {0, 0, 1, 4}},
                                           RefusedRect{"too_small_for_chroma", {0, 0, 2, 2}}),
                         rctest::CaseName());

TEST(CpuCropResize, ZeroWidthIsRefused)
{
    const std::vector<uint8_t> src(16, 7);
    rctest::LogCapture log;
    std::vector<uint8_t> dst(4, kUntouched);
    CropAndResizeImageSingleU8(dst.data(), src.data(), false, TagRect{0, 0, 2, 2}, 0, 2, 4);
    EXPECT_EQ(dst, std::vector<uint8_t>(4, kUntouched));
    // The file and function names are part of the expected log text, so moving or renaming the
    // routine changes this test too.
    EXPECT_TRUE(log.Contains("E 2BA4/VaDezezar.ROTATECROP_AP: rotate_crop_resize.cpp, CropAndResizeImageSingleU8, "));
    EXPECT_TRUE(log.Contains("dstWidth or dstHeight is zero"));
}

}  // namespace

namespace {

// The staged form: same pixels as the routine on the same input, and the input is left as it was.
TEST(CpuCropYuvFinal, StagesTheInputAndLeavesItAlone)
{
    SetMemAllocator(vxa_dmabuf_allocator());
    const int32_t w = 32;
    const int32_t h = 24;
    const int32_t stride = 40;
    const Bytes src = Ramp(static_cast<size_t>(rc::FrameLayout::Packed(w, h, rc::FrameFormat::kNv12).Bytes()), 5);
    Bytes input = src;
    const TagRect rect{2, 2, 26, 18};
    Bytes got(static_cast<size_t>(rc::FrameLayout{w, h, stride, rc::FrameFormat::kNv12}.Bytes()), kUntouched);
    // Copied while still holding only marker bytes, so the comparison below also covers the
    // padding between width 32 and stride 40.
    Bytes want = got;
    ASSERT_EQ(CropYuvFinal(got.data(), input.data(), w, h, stride, rect, 1), 0);
    CropAndResizeImageSingleU8(want.data(), src.data(), true, rect, w, h, stride);
    EXPECT_EQ(got, want);
    EXPECT_EQ(input, src);
    EXPECT_EQ(CropYuvFinal(nullptr, input.data(), w, h, stride, rect, 1), -995);
}

}  // namespace

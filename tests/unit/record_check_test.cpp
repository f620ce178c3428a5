/*
 * Pins the byte layout of the crop record and checks how CheckArgParamSize accepts or refuses one,
 * with 0 for accepted and -995 for refused. The needed size is stride times height, and half as
 * much again when isYUV is set. Record builds inputs with usable pointers, so a case fails only
 * for the field it spoils. Refusals must also leave a log line, which is why each table round
 * opens its own LogCapture.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "rotate_crop/rotate_crop.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "support/test_env.h"

namespace {

// A record over a frame that only needs to exist as an address; CheckArgParamSize reads no pixel.
TagAlgoRotateCropInfo Record(int32_t isYUV, int32_t width, int32_t height, int32_t stride, int32_t size)
{
    // Static so that the address outlives the call; the records share this one byte, which is
    // enough because only the pointer is looked at.
    static uint8_t frame;
    TagAlgoRotateCropInfo info;
    // Clears the fields not set below, so no case depends on leftover stack bytes.
    std::memset(&info, 0, sizeof(info));
    info.isYUV = isYUV;
    info.srcYuv = &frame;
    info.ibufSrcYuv = reinterpret_cast<vxa_ibuf*>(&frame);
    info.width = width;
    info.height = height;
    info.stride = stride;
    info.size = size;
    return info;
}

TEST(RecordLayout, PackedHundredTwentyFourBytes)
{
    EXPECT_EQ(sizeof(TagAlgoRotateCropInfo), 124u);
    EXPECT_EQ(offsetof(TagAlgoRotateCropInfo, clFilePath), 0u);
    // Offset 36 is not a multiple of 8, so with 8-byte pointers natural alignment would move this
    // field to 40. Losing the packing shows here.
    EXPECT_EQ(offsetof(TagAlgoRotateCropInfo, ibufSrcYuv), 36u);
    EXPECT_EQ(offsetof(TagAlgoRotateCropInfo, reserved), 60u);
}

TEST(CheckArgParamSize, SizeAgainstStrideTimesRows)
{
    struct Case {
        int32_t isYUV;
        int32_t width;
        int32_t height;
        int32_t stride;
        int32_t size;
        int32_t result;
    };
    // 4000 * 3000 * 3 / 2 is 18000000, so one byte less is refused. With stride 4096 the need
    // grows to 18432000 although the width is unchanged: the stride counts, not the width.
    const Case cases[] = {
        {1, 4000, 3000, 4000, 18000000, 0},
        {1, 4000, 3000, 4000, 17999999, -995},
        {1, 4000, 3000, 4096, 18432000, 0},
        {0, 1920, 1080, 1920, 1920 * 1080, 0},
        {0, 1920, 1080, 1920, 1920 * 1080 - 1, -995},
        {1, 4, 3, 4, 18, 0},  // tripled before halving: 18 although the temporary frame is 16 bytes
        {1, 4, 3, 4, 17, -995},
    };
    for (const Case& c : cases) {
        rctest::LogCapture log;
        const TagAlgoRotateCropInfo info = Record(c.isYUV, c.width, c.height, c.stride, c.size);
        EXPECT_EQ(CheckArgParamSize(&info), c.result) << c.size;
        EXPECT_EQ(log.Contains("less than totalSize"), c.result != 0) << c.size;
    }
    rctest::LogCapture log;
    const TagAlgoRotateCropInfo info = Record(1, 4000, 3000, 4000, 17999999);
    CheckArgParamSize(&info);
    EXPECT_TRUE(log.Contains("E 2BA4/VaDezezar.ROTATECROP_AP: rotate_crop_client.cpp, CheckArgParamSize, "));
    EXPECT_TRUE(log.Contains("RotateCrop initInfo size: 17999999 less than totalSize: 18000000"));
}

// Fields that cannot describe a frame are refused before any product is formed.
TEST(CheckArgParamSize, RefusesFieldsThatCannotDescribeAFrame)
{
    TagAlgoRotateCropInfo noFrame = Record(1, 64, 64, 64, 1 << 20);
    noFrame.srcYuv = nullptr;
    TagAlgoRotateCropInfo noIbuf = Record(1, 64, 64, 64, 1 << 20);
    noIbuf.ibufSrcYuv = nullptr;
    // For the 64-pixel records 1 << 20 is far above the 6144 bytes needed, so the size is not the
    // reason for refusal; 63 fails as a stride below the width. The large records state INT32_MAX,
    // the most the field can hold: 65536 * 32768 is exactly one more, and 65536 * 21846 * 3 / 2 is
    // 2147549184.
    const TagAlgoRotateCropInfo bad[] = {
        noFrame,
        noIbuf,
        Record(1, 0, 64, 64, 1 << 20),
        Record(1, 64, -2, 64, 1 << 20),
        Record(0, 64, 64, 0, 1 << 20),
        Record(0, 64, 64, 63, 1 << 20),
        Record(1, 40000, 40000, 40000, INT32_MAX),  // stride * rows overflows 32 bits
        Record(0, 65536, 32768, 65536, INT32_MAX),
        Record(1, 1 << 16, 21846, 1 << 16, INT32_MAX),  // just past the 32-bit range
        Record(1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX),  // tripling the plane would pass 64 bits
    };
    for (const TagAlgoRotateCropInfo& info : bad) {
        rctest::LogCapture log;
        EXPECT_EQ(CheckArgParamSize(&info), -995) << info.width << "x" << info.height;
        EXPECT_TRUE(log.Contains("E 2BA4/VaDezezar.ROTATECROP_AP: rotate_crop_client.cpp")) << info.width;
    }
}

TEST(CheckArgParamSize, NullRecordIsRefused)
{
    rctest::LogCapture log;
    EXPECT_EQ(CheckArgParamSize(nullptr), -995);
    EXPECT_TRUE(log.Contains("input param is invalid."));
}

}  // namespace

/*
 * Checks how CheckArgParamSize accepts or refuses a frame record, and pins the record's binary
 * layout. Record builds a zeroed record around a placeholder address, and two parameterized suites
 * pass such records on: one with sizes at and just below the required byte count, one with fields
 * that cannot form a frame. Refusal is expected as -995 together with an error line, which a
 * LogCapture opened before the call picks up.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "rotate_crop/rotate_crop.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "support/named_cases.h"
#include "support/test_env.h"

namespace {

// A record over a frame that only needs to exist as an address; CheckArgParamSize reads no pixel.
TagAlgoRotateCropInfo Record(int32_t isYUV, int32_t width, int32_t height, int32_t stride, int32_t size)
{
    // Static, so that both pointers in the returned record still point at a live byte after this
    // function ends.
    static uint8_t frame;
    TagAlgoRotateCropInfo info;
    // Clears the fields that are not set below, so a case differs from the others only by its
    // arguments.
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
    // 36 is not a multiple of 8, so with 8-byte pointers this holds only while the struct is
    // packed; natural alignment would move the pointer to 40.
    EXPECT_EQ(offsetof(TagAlgoRotateCropInfo, ibufSrcYuv), 36u);
    EXPECT_EQ(offsetof(TagAlgoRotateCropInfo, reserved), 60u);
}

struct SizeCase {
    const char* name;
    int32_t isYUV;
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t size;
    int32_t result;
};

class RecordSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RecordSize, SizeAgainstStrideTimesRows)
{
    const SizeCase& c = GetParam();
    rctest::LogCapture log;
    const TagAlgoRotateCropInfo info = Record(c.isYUV, c.width, c.height, c.stride, c.size);
    EXPECT_EQ(CheckArgParamSize(&info), c.result);
    // Compared with the expected result, so the message must be there on refusal and must be
    // missing on acceptance.
    EXPECT_EQ(log.Contains("less than totalSize"), c.result != 0);
}

// NV12 needs stride * height * 3 / 2 bytes: 4000 * 3000 * 3 / 2 = 18000000, and one byte less is
// refused. The padded case counts the stride and not the width: 4096 * 3000 * 3 / 2 = 18432000. A
// single plane needs stride * height only.
INSTANTIATE_TEST_SUITE_P(
    RecordCheck, RecordSize,
    ::testing::Values(SizeCase{"nv12_exact", 1, 4000, 3000, 4000, 18000000, 0},
                      SizeCase{"nv12_one_byte_short", 1, 4000, 3000, 4000, 17999999, -995},
                      SizeCase{"nv12_padded_rows", 1, 4000, 3000, 4096, 18432000, 0},
                      SizeCase{"plane_exact", 0, 1920, 1080, 1920, 1920 * 1080, 0},
                      SizeCase{"plane_one_byte_short", 0, 1920, 1080, 1920, 1920 * 1080 - 1, -995},
                      // Tripled before halving: 18 although the temporary frame is 16 bytes.
                      SizeCase{"nv12_odd_height_tripled_before_halving", 1, 4, 3, 4, 18, 0},
                      SizeCase{"nv12_odd_height_one_byte_short", 1, 4, 3, 4, 17, -995}),
    rctest::CaseName());

TEST(CheckArgParamSize, ShortSizeLogsBothCounts)
{
    rctest::LogCapture log;
    const TagAlgoRotateCropInfo info = Record(1, 4000, 3000, 4000, 17999999);
    CheckArgParamSize(&info);
    EXPECT_TRUE(log.Contains("E 2BA4/VaDezezar.ROTATECROP_AP: rotate_crop_client.cpp, CheckArgParamSize, "));
    EXPECT_TRUE(log.Contains("RotateCrop initInfo size: 17999999 less than totalSize: 18000000"));
}

// Takes the record by value, so only the copy loses its pointer and the call can wrap Record
// directly in the case list.
TagAlgoRotateCropInfo WithoutFrame(TagAlgoRotateCropInfo info)
{
    info.srcYuv = nullptr;
    return info;
}

TagAlgoRotateCropInfo WithoutDescriptor(TagAlgoRotateCropInfo info)
{
    info.ibufSrcYuv = nullptr;
    return info;
}

// Holds a whole record where SizeCase holds numbers, because some cases clear a pointer that
// Record always sets.
struct FieldsCase {
    const char* name;
    TagAlgoRotateCropInfo info;
};

class RecordFields : public ::testing::TestWithParam<FieldsCase> {};

// Fields that cannot describe a frame are refused before any product is formed.
TEST_P(RecordFields, RefusesFieldsThatCannotDescribeAFrame)
{
    const TagAlgoRotateCropInfo info = GetParam().info;
    rctest::LogCapture log;
    EXPECT_EQ(CheckArgParamSize(&info), -995);
    // Matched only up to the source file's name, so the cases are free to be refused with
    // different messages.
    EXPECT_TRUE(log.Contains("E 2BA4/VaDezezar.ROTATECROP_AP: rotate_crop_client.cpp"));
}

// The sizes are generous so that a short buffer cannot be the reason for refusal: 1 << 20 is far
// above the 6144 bytes of a 64x64 NV12 frame. The large cases sit at the 32-bit edge: 65536 *
// 32768 is 2147483648, one past INT32_MAX, and 65536 * 21846 * 3 / 2 is 2147549184, while 21845
// rows would still fit.
INSTANTIATE_TEST_SUITE_P(
    RecordCheck, RecordFields,
    ::testing::Values(FieldsCase{"no_frame", WithoutFrame(Record(1, 64, 64, 64, 1 << 20))},
                      FieldsCase{"no_descriptor", WithoutDescriptor(Record(1, 64, 64, 64, 1 << 20))},
                      FieldsCase{"zero_width", Record(1, 0, 64, 64, 1 << 20)},
                      FieldsCase{"negative_height", Record(1, 64, -2, 64, 1 << 20)},
                      FieldsCase{"zero_stride", Record(0, 64, 64, 0, 1 << 20)},
                      FieldsCase{"stride_below_width", Record(0, 64, 64, 63, 1 << 20)},
                      FieldsCase{"nv12_bytes_past_32_bits", Record(1, 40000, 40000, 40000, INT32_MAX)},
                      FieldsCase{"plane_past_32_bits", Record(0, 65536, 32768, 65536, INT32_MAX)},
                      FieldsCase{"nv12_just_past_32_bits", Record(1, 1 << 16, 21846, 1 << 16, INT32_MAX)},
                      // Tripling the plane would pass 64 bits.
                      FieldsCase{"nv12_largest_fields", Record(1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX)}),
    rctest::CaseName());

TEST(CheckArgParamSize, NullRecordIsRefused)
{
    rctest::LogCapture log;
    EXPECT_EQ(CheckArgParamSize(nullptr), -995);
    EXPECT_TRUE(log.Contains("input param is invalid."));
}

}  // namespace

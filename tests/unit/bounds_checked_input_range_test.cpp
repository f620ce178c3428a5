// The values integer conversions store when the digits do not fit the destination: the whole table, for
// every destination size, signed and unsigned, positive and negative, in range and past 2^64 - 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "rotate_crop/bounds_checked.h"
#include "support/named_cases.h"

namespace {

constexpr const char* kTwenty9s = "99999999999999999999";       // past 2^64 - 1
constexpr const char* kNeg20x9s = "-99999999999999999999";
constexpr const char* kTwoTo63 = "9223372036854775808";
constexpr const char* kNegTwoTo63 = "-9223372036854775808";
constexpr const char* kNegPast63 = "-9223372036854775809";
constexpr uint64_t kAll = ~uint64_t{0};

struct RangeCase {
    const char* format;
    const char* input;
    uint64_t stored;  // the destination's bits, as many as it has
};

const RangeCase kRangeCases[] = {
    // 64-bit, signed: saturated.
    {"%lld", kTwenty9s, INT64_MAX},
    {"%lld", kNeg20x9s, static_cast<uint64_t>(INT64_MIN)},
    {"%lld", kTwoTo63, INT64_MAX},
    {"%lld", "18446744073709551615", INT64_MAX},
    {"%lld", kNegTwoTo63, static_cast<uint64_t>(INT64_MIN)},
    {"%lld", kNegPast63, static_cast<uint64_t>(INT64_MIN)},
    {"%lld", "9223372036854775807", INT64_MAX},
    {"%lli", "-0x8000000000000001", static_cast<uint64_t>(INT64_MIN)},
    {"%lld", "-5", static_cast<uint64_t>(-5)},
    // 64-bit, unsigned: all bits set on overflow, else two's complement.
    {"%llu", kTwenty9s, kAll},
    {"%llu", kNeg20x9s, kAll},
    {"%llx", "10000000000000000", kAll},
    {"%llo", "2000000000000000000000", kAll},
    {"%llu", "18446744073709551615", kAll},
    {"%llu", "-1", kAll},
    {"%llu", "-5", static_cast<uint64_t>(-5)},
    {"%p", "-1", kAll},
    {"%llx", "-ffffffffffffffff", 1},
    // int, signed.
    {"%d", kTwenty9s, 0xFFFFFFFF},
    {"%d", kNeg20x9s, 0},
    {"%d", kTwoTo63, 0xFFFFFFFF},
    {"%d", kNegPast63, 0},
    {"%d", kNegTwoTo63, 0},  // -2^63 itself is in range: its low 32 bits
    {"%d", "4294967296", 0},
    {"%d", "4294967297", 1},
    {"%d", "2147483648", 0x80000000},
    {"%d", "-2147483649", 0x7FFFFFFF},
    {"%i", "0x1ffffffff", 0xFFFFFFFF},
    // int, unsigned.
    {"%u", kTwenty9s, 0xFFFFFFFF},
    {"%u", kNeg20x9s, 0xFFFFFFFF},
    {"%u", "-4294967297", 0xFFFFFFFF},
    {"%u", "-4294967298", 0xFFFFFFFF},  // negative past 2^32: all bits, not the low bits
    {"%u", "-4294967296", 0},           // -2^32 is not past 2^32
    {"%u", "-1", 0xFFFFFFFF},
    {"%u", "4294967296", 0},
    {"%x", "100000001", 1},
    {"%o", "-1", 0xFFFFFFFF},
    // short, signed.
    {"%hd", kTwenty9s, 0xFFFF},
    {"%hd", kNeg20x9s, 0},
    {"%hd", kTwoTo63, 0xFFFF},
    {"%hd", kNegPast63, 0},
    {"%hd", "65537", 1},
    {"%hd", "-32769", 0x7FFF},
    // short, unsigned.
    {"%hu", kTwenty9s, 0xFFFF},
    {"%hu", kNeg20x9s, 0xFFFF},
    {"%hu", "-1", 0xFFFF},
    {"%hu", "65536", 0},
    {"%hx", "-10001", 0xFFFF},
    {"%hu", "-4294967298", 0xFFFE},  // only int has the all-bits rule for large negative values
    // char, signed.
    {"%hhd", kTwenty9s, 0xFF},
    {"%hhd", kNeg20x9s, 0},
    {"%hhd", kTwoTo63, 0xFF},
    {"%hhd", kNegPast63, 0},
    {"%hhd", "257", 1},
    {"%hhd", "-129", 0x7F},
    // char, unsigned.
    {"%hhu", kTwenty9s, 0xFF},
    {"%hhu", kNeg20x9s, 0xFF},
    {"%hhu", "256", 0},
    {"%hho", "-1", 0xFF},
    {"%hhx", "-101", 0xFF},
};

size_t DestinationBytes(const char* format)
{
    if (std::strstr(format, "hh") != nullptr) {
        return 1;
    }
    if (std::strchr(format, 'h') != nullptr) {
        return 2;
    }
    return (std::strstr(format, "ll") != nullptr || std::strchr(format, 'p') != nullptr) ? 8 : 4;
}

class IntegerRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(IntegerRange, StoresWhatItsDestinationHolds)
{
    const RangeCase& c = GetParam();
    unsigned char dest[16];
    std::memset(dest, 0xA5, sizeof(dest));
    ASSERT_EQ(sscanf_s(c.input, c.format, dest), 1);
    const size_t bytes = DestinationBytes(c.format);
    uint64_t stored = 0;
    std::memcpy(&stored, dest, bytes);
    EXPECT_EQ(stored, c.stored);
    for (size_t i = bytes; i < sizeof(dest); ++i) {
        ASSERT_EQ(dest[i], 0xA5) << "wrote past its " << bytes << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(BoundsCheckedInputRange, IntegerRange, ::testing::ValuesIn(kRangeCases),
                         rctest::FormatOnInput());

TEST(BoundsCheckedInputRange, TwentyNinesIntoAnInt)
{
    int value = 5;
    EXPECT_EQ(sscanf_s(kTwenty9s, "%d", &value), 1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(sscanf_s(kNeg20x9s, "%d", &value), 1);
    EXPECT_EQ(value, 0);
}

}  // namespace

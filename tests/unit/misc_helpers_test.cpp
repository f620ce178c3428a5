/*
 * Checks a group of helper functions through their return values, the files and buffers they fill
 * and the lines they log. Tests that need files work in a temporary directory, and a log capture
 * is set up before the call whose lines are examined. The parameterised flag cases read a file
 * given by path, while the missing-file test goes through the getter that keeps its first answer
 * for the whole process, so that test needs a process in which the getter has not run yet. The
 * gamma tests use no files: they compare buffers that were prefilled with marker values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/misc_helpers.h"
#include "rotate_crop/misc_helpers.h"
#include "support/named_cases.h"
#include "support/sample_index.h"
#include "support/test_env.h"

namespace {

struct FlagFileCase {
    const char* name;
    // Measured with strlen, so a case cannot hold a NUL byte.
    const char* content;
    bool flag;
    // At most 2: "12345" has five bytes in the file, but two are read.
    size_t bytesRead;
};

class TrimChargerFlagFile : public ::testing::TestWithParam<FlagFileCase> {};

TEST_P(TrimChargerFlagFile, ReadsTheFlagAndLogsTheSizes)
{
    const FlagFileCase& c = GetParam();
    rctest::TempDir dir;
    rctest::LogCapture log;
    std::string path = dir.File("is_trim_charger");
    rctest::WriteFile(path, c.content);
    EXPECT_EQ(QoC::ReadChargeTrimChargerFlag(path), c.flag);
    std::vector<std::string> lines = log.Grep("trim_charger.cpp, ReadChargeTrimChargerFlag, ");
    ASSERT_EQ(lines.size(), 1u);
    // "size: 2" is the same in every case, fs is the length of the file and rs the bytes obtained.
    // For "12345" the text is "size: 2, fs: 5, rs: 2".
    std::string expected = "read " + path + " size: 2, fs: " + std::to_string(strlen(c.content)) +
                           ", rs: " + std::to_string(c.bytesRead) + " ok trimChargerFlag:";
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(lines[0].rfind("D ", 0), 0u);
}

// The flag follows the number at the start of the two characters, not one character alone: "1x"
// and " 1" give 1 and so true, while "10" gives ten and so false.
INSTANTIATE_TEST_SUITE_P(
    TrimChargerTest, TrimChargerFlagFile,
    ::testing::Values(FlagFileCase{"one_newline", "1\n", true, 2}, FlagFileCase{"one", "1", true, 1},
                      FlagFileCase{"zero", "0", false, 1}, FlagFileCase{"two", "2", false, 1},
                      FlagFileCase{"empty", "", false, 0}, FlagFileCase{"ten", "10", false, 2},
                      FlagFileCase{"one_then_letter", "1x", true, 2}, FlagFileCase{"blank_then_one", " 1", true, 2},
                      FlagFileCase{"minus_one", "-1", false, 2}, FlagFileCase{"letters", "abc", false, 2},
                      // Only the first two characters count.
                      FlagFileCase{"five_digits", "12345", false, 2}),
    rctest::CaseName());

TEST(TrimChargerTest, MissingFileReadsFalseOnceAndIsNeverRetried)
{
    rctest::TempDir root;
    // Must be set before the first call, because the device path is looked up below this root and
    // the answer is then kept.
    rctest::ScopedEnv env("ROTATE_CROP_ROOT", root.Path().c_str());
    rctest::LogCapture log;
    // Has to be the first call in the process. After an earlier one the answer would already be
    // fixed and no line would be logged here.
    EXPECT_FALSE(TrimCharger::GetTrimChargerFlag());
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    std::string device = QoC::kTrimChargerFlagFile;
    const std::string head = "W 2BA4/VaDezezar.ROTATECROP_AP: trim_charger.cpp, ReadChargeTrimChargerFlag, ";
    const std::string tail = ", open " + root.Path() + device + " fail";
    EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    // Sizes are unsigned, so without this check a line shorter than the tail would make the
    // subtraction below wrap around.
    ASSERT_GT(lines[0].size(), tail.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << lines[0];

    // The file appearing later changes nothing: the first answer holds for the process.
    std::filesystem::create_directories(root.Path() + "/sys/class/vx_power/charger/charge_data");
    rctest::WriteFile(root.Path() + device, "1\n");
    EXPECT_FALSE(TrimCharger::GetTrimChargerFlag());
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(LoadOnlineBackTest, WritesRowsWithoutPaddingAndAppendsOnRequest)
{
    rctest::TempDir dir;
    std::string path = dir.File("online.raw");
    // Each row is three bytes of data followed by "XY" as padding, which must not reach the file.
    std::string rows = "abcXYdefXYghiXY";  // 3 rows of 3 bytes, pitch 5
    auto* buf = reinterpret_cast<uint8_t*>(rows.data());
    rctest::WriteFile(path, "stale");
    LoadOnlineBack(buf, 3, 3, 5, path.c_str(), 0);
    EXPECT_EQ(rctest::ReadFile(path), "abcdefghi");
    // The last argument 1 appends where 0 replaced the old text: two rows, "abcdef", follow the
    // nine bytes already there.
    LoadOnlineBack(buf, 3, 2, 5, path.c_str(), 1);
    EXPECT_EQ(rctest::ReadFile(path), "abcdefghiabcdef");

    rctest::LogCapture log;
    // The parent directory does not exist, so the file cannot be opened.
    LoadOnlineBack(buf, 3, 1, 5, dir.File("missing/x.raw").c_str(), 0);
    EXPECT_TRUE(log.Contains("open error!"));
}

TEST(GetTimeStringTest, FormatsDateAndTimeWithoutSeparators)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024. The
    // single-digit fields below show the zero padding.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    char out[kTimeStringSize];
    EXPECT_EQ(QoC::FormatTimeString(out, t), 0);
    EXPECT_STREQ(out, "20240107_090503");
}

TEST(GetTimeStringTest, NowIsTheLocalTimeAndNullIsRefused)
{
    char out[kTimeStringSize];
    // The clock may tick during the call, so each second from before to after is accepted. If they
    // are 100 and 101, two texts are allowed.
    time_t before = time(nullptr);
    ASSERT_EQ(GetTimeString(out), 0);
    time_t after = time(nullptr);
    std::vector<std::string> allowed;
    for (time_t s = before; s <= after; ++s) {
        struct tm t = {};
        localtime_r(&s, &t);
        char text[32];
        strftime(text, sizeof(text), "%Y%m%d_%H%M%S", &t);
        allowed.push_back(text);
    }
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), std::string(out)), allowed.end()) << out;

    rctest::LogCapture log;
    EXPECT_EQ(GetTimeString(nullptr), -989);
    // The line names FormatTimeString although GetTimeString was called, so the null pointer is
    // refused in the formatter.
    EXPECT_TRUE(log.Contains("E 2BA4/VaDezezar.ROTATECROP_AP: misc_helpers.cpp, FormatTimeString, "));
    EXPECT_TRUE(log.Contains(", sprintf_s error."));
}

TEST(GammaTest, OneIsTheIdentityAndHalfMapsAQuarterToAHalf)
{
    // 16384 samples cover each 14-bit value, 0 to 16383, once.
    std::vector<uint16_t> src(16384);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<uint16_t>(i);
    }
    // one row of 16384 samples, height 1 = 3 rows: give each row the full ramp
    std::vector<uint16_t> ramp3;
    for (int r = 0; r < 3; ++r) {
        ramp3.insert(ramp3.end(), src.begin(), src.end());
    }
    // 0xFFFF does not occur in the ramp, so an element that was never written cannot pass the
    // comparison.
    std::vector<uint16_t> dst(ramp3.size(), 0xFFFF);
    ApplyGammaTest(ramp3.data(), dst.data(), 16384, 1, 16384, 12345, 1.0f);
    EXPECT_EQ(dst, ramp3);

    ApplyGammaTest(ramp3.data(), dst.data(), 16384, 1, 16384, 0, 0.5f);
    // On a scale of 16383, 4096 is about 0.25002. Its square root times 16383 is about 8191.75, so
    // 8192 needs rounding; cutting off the fraction would give 8191.
    EXPECT_EQ(dst[4096], 8192);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[16383], 16383);
    for (size_t i = 1; i < 16384; ++i) {
        ASSERT_LE(dst[i - 1], dst[i]) << i;  // the curve never falls
    }
}

TEST(GammaTest, HeightTwoProcessesSixRowsAndLeavesPaddingAlone)
{
    // Height 2 means 2 * 3 = 6 rows, so the seventh row and the last two columns of each row must
    // stay untouched.
    const int width = 3, stride = 5, rows = 7;
    std::vector<uint16_t> src(stride * rows, 4096);
    std::vector<uint16_t> dst(stride * rows, 7);
    ApplyGammaTest(src.data(), dst.data(), width, 2, stride, 0, 0.5f);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < stride; ++c) {
            uint16_t expected = (r < 6 && c < width) ? 8192 : 7;
            ASSERT_EQ(dst[rctest::At(r, stride, c)], expected) << r << "," << c;
        }
    }
}

TEST(GammaTest, SamplesAbove14BitsTakeTheTopEntry)
{
    std::vector<uint16_t> src = {16383, 16384, 40000, 65535, 0, 1};
    // The filler 1 differs from both expected results, 16383 and 0, so a skipped sample shows.
    std::vector<uint16_t> dst(src.size() * 3, 1);
    std::vector<uint16_t> src3;
    for (int r = 0; r < 3; ++r) {
        src3.insert(src3.end(), src.begin(), src.end());
    }
    ApplyGammaTest(src3.data(), dst.data(), 6, 1, 6, 0, 2.0f);
    EXPECT_EQ(dst[0], 16383);
    EXPECT_EQ(dst[1], 16383);
    EXPECT_EQ(dst[2], 16383);
    EXPECT_EQ(dst[3], 16383);
    EXPECT_EQ(dst[4], 0);
    // Sample 1 squared on the 0 to 1 scale and multiplied by 16383 is about 0.00006, which becomes
    // 0.
    EXPECT_EQ(dst[5], 0);
}

struct GammaCase {
    const char* name;
    float gamma;
};

class GammaOutOfRange : public ::testing::TestWithParam<GammaCase> {};

// Gammas that make the curve infinite or undefined still give table entries within 0 ... 16383.
TEST_P(GammaOutOfRange, EntriesStayInTheTable)
{
    // Entry 0 matters most for the negative gammas, since zero raised to a negative power is
    // infinite.
    for (int32_t i : {0, 1, 100, 16383}) {
        const int32_t entry = QoC::GammaEntry(i, GetParam().gamma);
        EXPECT_GE(entry, 0) << "entry " << i;
        EXPECT_LE(entry, 16383) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(GammaTest, GammaOutOfRange,
                         ::testing::Values(GammaCase{"minus_1", -1.0f}, GammaCase{"minus_40", -40.0f},
                                           GammaCase{"nan", nanf("")}, GammaCase{"1e30", 1e30f}),
                         rctest::CaseName());

// The inverse of 1/16383 is 16383, and the product 268402689 is below the 32-bit limit of
// 2147483647, so the clamp sees a correct value.
TEST(GammaTest, NegativeGammaClampsAfterTheProduct)
{
    EXPECT_EQ(QoC::GammaEntry(1, -1.0f), 16383);  // 16383 * 16383 fits in 32 bits, then clamps
}

TEST(GammaTest, NothingHappensWithoutRowsOrColumns)
{
    // A processed sample would turn from 7 into 8192, so the final comparison catches a single
    // write by one of the three calls.
    std::vector<uint16_t> src(30, 4096), dst(30, 7);
    ApplyGammaTest(src.data(), dst.data(), 10, 0, 10, 0, 0.5f);
    ApplyGammaTest(src.data(), dst.data(), 0, 1, 10, 0, 0.5f);
    ApplyGammaTest(nullptr, nullptr, 10, 1, 10, 0, 0.5f);
    EXPECT_EQ(dst, std::vector<uint16_t>(30, 7));
}

TEST(ParallelReturnValidateTest, FirstErrorIsLoggedOnce)
{
    rctest::LogCapture log;
    auto s = [](int v) { return static_cast<RetStatus>(v); };
    // The result is the error status passed in, -9, not the failing value 5 that was found.
    EXPECT_EQ(ParallelReturnValidate({s(0), s(0), s(5), s(7)}, s(3), s(-9)), s(-9));
    std::vector<std::string> lines = log.Grep("Parralled return is error.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("E 2BA4/VaDezezar.ROTATECROP_AP: misc_helpers.cpp, ParallelReturnValidate, "),
              std::string::npos);
    EXPECT_NE(lines[0].find("ret:5"), std::string::npos);
    EXPECT_EQ(lines[0].find("ret:7"), std::string::npos);

    log.Clear();
    EXPECT_EQ(ParallelReturnValidate({}, s(3), s(-9)), RET_SUCCESS);
    EXPECT_EQ(ParallelReturnValidate({s(0), s(0)}, s(3), s(-9)), RET_SUCCESS);  // okStatus is not the result
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace

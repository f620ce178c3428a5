#include <gtest/gtest.h>

#include <string>

#include "log/clock_text.h"
#include "log/log_prefix.h"
#include "rotate_crop/logger.h"
#include "support/fresh_logger.h"
#include "support/named_cases.h"
#include "support/test_env.h"

using QoC::Logger;

namespace {

using LoggerTest = rctest::FreshLoggerTest;

TEST_F(LoggerTest, FirstCallCreatesTheSystemPrinterUnderTheRootTag)
{
    Logger::D("ROTATECROP_AP", "hello %d", 7);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "D 2BA4/VaDezezar.ROTATECROP_AP: hello 7");
    EXPECT_EQ(Logger::GetRefCount(), 1);
}

TEST_F(LoggerTest, MaskedCallsWriteNothingAndCreateNoPrinter)
{
    Logger::V("ROTATECROP_AP", "verbose");
    EXPECT_TRUE(log.Lines().empty());
    // The count still being 0 shows that the level is checked before a printer is made, so a
    // masked call has no side effect.
    EXPECT_EQ(Logger::GetRefCount(), 0);

    Logger::SetLevel(Logger::ERROR);
    Logger::D("T", "d");
    Logger::I("T", "i");
    Logger::W("T", "w");
    Logger::E("T", "e");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "E 2BA4/VaDezezar.T: e");
}

TEST_F(LoggerTest, LevelsMapToSystemLevels)
{
    // With this value all five calls below are written. They give five lines in call order, but
    // verbose has no letter of its own and shares D with debug.
    Logger::SetLevel(static_cast<Logger::Level>(31));
    Logger::V("T", "v");
    Logger::D("T", "d");
    Logger::I("T", "i");
    Logger::W("T", "w");
    Logger::E("T", "e");
    std::vector<std::string> expected = {"D 2BA4/VaDezezar.T: v", "D 2BA4/VaDezezar.T: d", "I 2BA4/VaDezezar.T: i",
                                         "W 2BA4/VaDezezar.T: w", "E 2BA4/VaDezezar.T: e"};
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(LoggerTest, MessageOf1023CharactersIsWrittenAnd1024IsDropped)
{
    std::string fits(1023, 'a');
    std::string tooLong(1024, 'b');
    Logger::I("T", "%s", fits.c_str());
    // The limit is all or nothing: the longer message leaves no line at all rather than a cut one,
    // so the single line found below is the first message.
    Logger::I("T", "%s", tooLong.c_str());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "I 2BA4/VaDezezar.T: " + fits);
}

TEST_F(LoggerTest, StringFormsUseTheSameRules)
{
    std::string tag = "STR";
    Logger::W(tag, std::string("%s=%d"), "x", 3);
    EXPECT_EQ(log.Lines().at(0), "W 2BA4/VaDezezar.STR: x=3");
}

TEST_F(LoggerTest, SetUpAfterTheSystemPrinterOnlyCounts)
{
    Logger::D("T", "first");
    Logger::InitConsoleTiming();
    // The count is 2 because the system printer made by the first D() call already holds one
    // reference; the console set-up adds another without replacing that printer.
    EXPECT_EQ(Logger::GetRefCount(), 2);
    Logger::D("T", "still system");
    EXPECT_TRUE(log.Contains("still system"));
    Logger::Release();
    EXPECT_EQ(Logger::GetRefCount(), 1);
    Logger::Release();
    EXPECT_EQ(Logger::GetRefCount(), 0);
    Logger::D("T", "recreated");  // a later call makes a new system printer
    EXPECT_TRUE(log.Contains("recreated"));
    EXPECT_EQ(Logger::GetRefCount(), 1);
}

TEST_F(LoggerTest, StandardPrefixCarriesFileFunctionAndLine)
{
    // Names the line of the RC_LOGI call, so the two statements must stay adjacent; a line put
    // between them would break the expected text. TestBody is the method gtest generates for the
    // case.
    int line = __LINE__ + 1;
    RC_LOGI("value %d", 5);
    std::string expected = "I 2BA4/VaDezezar.ROTATECROP_AP: logger_test.cpp, TestBody, " + std::to_string(line) +
                           ", value 5";
    EXPECT_EQ(log.Lines().at(0), expected);
}

TEST(StringExtTest, StartsAndEndsWith)
{
    using QoC::StringExt::EndsWith;
    using QoC::StringExt::StartsWith;
    EXPECT_TRUE(EndsWith("rotate_crop.bin", ".bin"));
    EXPECT_FALSE(EndsWith("in", ".bin"));
    EXPECT_FALSE(EndsWith("bin", ".bin"));  // the suffix's own tail, shorter than it
    EXPECT_TRUE(EndsWith("x.bin.bin", ".bin"));
    EXPECT_TRUE(EndsWith("abc", ""));
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_FALSE(StartsWith("xabc", "abc"));
    EXPECT_TRUE(StartsWith("abcabc", "abc"));
}

TEST(ChronoTest, NowToStringHasDateTimeAndMilliseconds)
{
    std::string now = QoC::Chrono::NowToString();
    // 10 characters of date, a space, 8 of time, a dot and 3 of milliseconds make 23, which puts
    // the dot at index 19.
    ASSERT_EQ(now.size(), 23u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], ' ');
    EXPECT_EQ(now[19], '.');
}

struct MillisCase {
    const char* name;
    int64_t micros;
    const char* tail;
};

class ChronoMillis : public ::testing::TestWithParam<MillisCase> {};

TEST_P(ChronoMillis, AreThreeDigitsTruncated)
{
    const int64_t second = 1704618303LL * 1000000;  // a whole second
    const MillisCase& c = GetParam();
    std::string text = QoC::LocalTimeText(second + c.micros);
    ASSERT_EQ(text.size(), 23u);
    EXPECT_EQ(text.substr(19), c.tail);
    EXPECT_EQ(text.substr(0, 19), QoC::LocalTimeText(second).substr(0, 19));
}

INSTANTIATE_TEST_SUITE_P(ChronoTest, ChronoMillis,
                         ::testing::Values(MillisCase{"nine_ms", 9000, ".009"},
                                           MillisCase{"just_under_ten_ms", 9999, ".009"},
                                           MillisCase{"whole_second", 0, ".000"},
                                           MillisCase{"last_microsecond", 999999, ".999"},
                                           MillisCase{"trailing_zero", 120000, ".120"}),
                         rctest::CaseName());

// ToString takes a va_list, so this variadic wrapper is what lets the cases pass plain arguments.
std::string FormatToString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = QoC::StringFormat::ToString(format, args);
    va_end(args);
    return text;
}

TEST(StringFormatTest, GrowsUntilTheTextFits)
{
    EXPECT_EQ(FormatToString("%d-%s", 12, "ab"), "12-ab");
    std::string big(5000, 'z');
    EXPECT_EQ(FormatToString("%s!", big.c_str()), big + "!");
}

TEST(StringFormatTest, BadFormatGivesAnEmptyString)
{
    // Refused by the formatting engine at any size, so the text cannot be produced.
    EXPECT_EQ(FormatToString("%n"), "");
    EXPECT_EQ(FormatToString("%a", 1.0), "");
    // The good text before the bad conversion is lost too; "abc " is not returned on its own.
    EXPECT_EQ(FormatToString("abc %"), "");
}

}  // namespace

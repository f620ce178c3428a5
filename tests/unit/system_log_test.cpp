// The emulated system log keeps its file open between lines: what happens to the file between two lines
// (cut, removed, replaced under its name, another destination) must still show in where the next one lands.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "hilog/log.h"
#include "support/named_cases.h"
#include "support/test_env.h"

namespace {

void Line(const char* text)
{
    OH_LOG_Print(LOG_APP, LOG_INFO, 0x2BA4, "TAG", "%{public}s", text);
}

struct LogFileChange {
    const char* name;
    void (*change)(const std::string& file);
    const char* expected;  // the file's content after the second line
};

class EmulatedSystemLogFile : public ::testing::TestWithParam<LogFileChange> {};

TEST_P(EmulatedSystemLogFile, NextLineFollowsWhatHappenedToTheFile)
{
    const rctest::TempDir dir;
    const std::string file = dir.File("hilog.txt");
    const rctest::ScopedEnv env("ROTATE_CROP_HILOG", file.c_str());
    Line("one");
    GetParam().change(file);
    Line("two");
    EXPECT_EQ(rctest::ReadFile(file), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EmulatedSystemLogTest, EmulatedSystemLogFile,
    ::testing::Values(
        LogFileChange{"left_alone", [](const std::string&) {}, "I 2BA4/TAG: one\nI 2BA4/TAG: two\n"},
        LogFileChange{"cut", [](const std::string& f) { rctest::WriteFile(f, ""); }, "I 2BA4/TAG: two\n"},
        LogFileChange{"removed", [](const std::string& f) { std::remove(f.c_str()); }, "I 2BA4/TAG: two\n"},
        LogFileChange{"replaced", [](const std::string& f) {
                          rctest::WriteFile(f + ".new", "new\n");
                          std::rename((f + ".new").c_str(), f.c_str());
                      }, "new\nI 2BA4/TAG: two\n"}),
    rctest::CaseName());

// The log's descriptor closed behind its back and the number reused for another file: the next line goes to
// the log's file, nothing to the other one, and the other one's descriptor stays open.
TEST(EmulatedSystemLogTest, ReusedDescriptorIsNeitherWrittenNorClosed)
{
    const rctest::TempDir dir;
    const std::string file = dir.File("hilog.txt");
    const std::string other = dir.File("other.txt");
    const rctest::ScopedEnv env("ROTATE_CROP_HILOG", file.c_str());
    Line("one");
    const int stolen = rctest::StealDescriptor(file, other);
    ASSERT_GE(stolen, 0);
    Line("two");
    EXPECT_EQ(rctest::ReadFile(file), "I 2BA4/TAG: one\nI 2BA4/TAG: two\n");
    EXPECT_EQ(rctest::ReadFile(other), "");
    EXPECT_EQ(rctest::DescriptorOf(other), stolen);
    close(stolen);
}

TEST(EmulatedSystemLogTest, AnotherDestinationTakesTheNextLine)
{
    const rctest::TempDir dir;
    const std::string first = dir.File("first.txt");
    const std::string second = dir.File("second.txt");
    {
        const rctest::ScopedEnv env("ROTATE_CROP_HILOG", first.c_str());
        Line("one");
    }
    {
        const rctest::ScopedEnv env("ROTATE_CROP_HILOG", second.c_str());
        Line("two");
    }
    {
        const rctest::ScopedEnv env("ROTATE_CROP_HILOG", nullptr);
        EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_INFO, 0x2BA4, "TAG", "three"), -1);
    }
    EXPECT_EQ(rctest::ReadFile(first), "I 2BA4/TAG: one\n");
    EXPECT_EQ(rctest::ReadFile(second), "I 2BA4/TAG: two\n");
}

// Processes that share the file (a forked child inherits the open one) never cut each other's lines.
TEST(EmulatedSystemLogTest, LinesOfSeveralProcessesStayWhole)
{
    const rctest::TempDir dir;
    const std::string file = dir.File("hilog.txt");
    const rctest::ScopedEnv env("ROTATE_CROP_HILOG", file.c_str());
    Line("parent");
    const std::string longText(3000, 'x');
    constexpr int kChildren = 4;
    constexpr int kLines = 200;
    for (int i = 0; i < kChildren; ++i) {
        if (fork() == 0) {
            for (int n = 0; n < kLines; ++n) {
                Line(longText.c_str());
            }
            _exit(0);
        }
    }
    for (int i = 0; i < kChildren; ++i) {
        int status = 0;
        wait(&status);
    }
    const std::string wholeLine = "I 2BA4/TAG: " + longText;
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        if (line != "I 2BA4/TAG: parent") {
            EXPECT_EQ(line, wholeLine);
            ++count;
        }
    }
    EXPECT_EQ(count, kChildren * kLines);
}

}  // namespace

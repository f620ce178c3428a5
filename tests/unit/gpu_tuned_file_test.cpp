// The tuned local-work-size file, line by line: what becomes an entry and which warning stops reading.
#include <gtest/gtest.h>

#include "gpu/shared/tuned_work_sizes.h"
#include "support/limited_opencl.h"
#include "support/named_cases.h"
#include "support/test_env.h"

namespace {

using Sizes = std::vector<size_t>;

struct TunedCase {
    const char* name;
    const char* content;
    bool ok;
    const char* warning;  // expected W text, or null
    Sizes entry;          // entry of kernel "k" afterwards (empty: none)
};

class GpuTunedLine : public ::testing::TestWithParam<TunedCase> {};

TEST_P(GpuTunedLine, ReadsOrWarns)
{
    const TunedCase& c = GetParam();
    rctest::TempDir dir;
    const std::string path = dir.File("tuned.txt");
    rctest::WriteFile(path, c.content);
    rctest::LogCapture log;
    rctest::LimitedOpenCL cl({1024, 1024}, 1024);
    EXPECT_EQ(ReadOptimizedLocalWorkSz(path, &cl), c.ok);
    EXPECT_EQ(cl.Tuned("k"), c.entry);
    if (c.warning != nullptr) {
        std::vector<std::string> lines = log.Grep(c.warning);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("W "), std::string::npos);
        EXPECT_NE(lines[0].find("opencl_parallel_interface.cpp, ReadTunedLine"), std::string::npos) << lines[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    GpuTunedFile, GpuTunedLine,
    ::testing::Values(TunedCase{"two_sizes", "k,8 8\n", true, nullptr, {8, 8}},
                      TunedCase{"comma_between_sizes", "k,8,8\n", false, "config is invalid. file:", {}},
                      TunedCase{"no_sizes", "k,\n", false, "config is invalid. file:", {}},
                      TunedCase{"not_a_number", "k,x\n", false, "invalid config file ", {}},
                      TunedCase{"four_sizes", "k,1 2 3 4\n", false, "invalid config file ", {}},
                      TunedCase{"number_then_letters", "k,16x16", true, nullptr, {16}},
                      TunedCase{"kernel_twice", "k,8 8\nk,4 4\n", false,
                                "InsertOpenCLProfiling2DInfo is failed. kernelName:k", {8, 8}},
                      TunedCase{"blank_lines_around", "\n\nk,2 4 8\n\n", true, nullptr, {2, 4, 8}},
                      TunedCase{"two_commas", "k,,\n", false, "invalid config file ", {}}),
    rctest::CaseName());

TEST(GpuTunedFile, NamesKeepBlanksAndEarlierEntriesStay)
{
    rctest::TempDir dir;
    const std::string path = dir.File("tuned.txt");
    // The blanks around the first name are part of its key, and an empty name is a key as well.
    // The bad third line ends the reading, so "later" gets no entry.
    rctest::WriteFile(path, " GetOutYuvGPU ,64 4\n,2 2\nbad line\nlater,4 4\n");
    rctest::LimitedOpenCL cl({1024, 1024}, 1024);
    EXPECT_FALSE(ReadOptimizedLocalWorkSz(path, &cl));
    EXPECT_EQ(cl.Tuned(" GetOutYuvGPU "), (Sizes{64, 4}));
    EXPECT_EQ(cl.Tuned(""), (Sizes{2, 2}));
    EXPECT_TRUE(cl.Tuned("later").empty());
}

TEST(GpuTunedFile, MissingEmptyOrBlankFile)
{
    rctest::TempDir dir;
    rctest::LimitedOpenCL cl({1024, 1024}, 1024);
    {
        rctest::LogCapture log;
        EXPECT_FALSE(ReadOptimizedLocalWorkSz("", &cl));
        EXPECT_FALSE(ReadOptimizedLocalWorkSz(dir.File("absent.txt"), &cl));
        // An empty path and an absent file are treated alike, with one warning each.
        EXPECT_EQ(log.Grep("Warning: Open optimized config file is failed, opencl will run slowly.").size(), 2u);
    }
    rctest::WriteFile(dir.File("blank.txt"), "\n\n");
    // Blank lines are skipped and not counted as errors, so a file of nothing else succeeds
    // without adding an entry.
    EXPECT_TRUE(ReadOptimizedLocalWorkSz(dir.File("blank.txt"), &cl));
    EXPECT_EQ(cl.TunedCount(), 0u);
}

}  // namespace

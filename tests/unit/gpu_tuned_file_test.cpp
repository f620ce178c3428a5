// The tuned local-work-size file, line by line: what becomes an entry and which warning stops reading.
#include <gtest/gtest.h>

#include "gpu/shared/tuned_work_sizes.h"
#include "support/limited_opencl.h"
#include "support/test_env.h"

namespace {

using Sizes = std::vector<size_t>;

// entry is compared even when reading fails, because entries made before the bad line stay.
struct TunedCase {
    const char* content;
    bool ok;
    const char* warning;  // expected W text, or null
    Sizes entry;          // entry of kernel "k" afterwards (empty: none)
};

TEST(GpuTunedFile, LineTable)
{
    // A second comma after a number and a missing list get one warning, text without a number the
    // other. "16x16" is read up to the x and gives the single size 16, and the last line needs no
    // line end. Three sizes are accepted, four are not. A repeated name stops the reading and
    // keeps the first entry.
    const TunedCase cases[] = {
        {"k,8 8\n", true, nullptr, {8, 8}},
        {"k,8,8\n", false, "config is invalid. file:", {}},
        {"k,\n", false, "config is invalid. file:", {}},
        {"k,x\n", false, "invalid config file ", {}},
        {"k,1 2 3 4\n", false, "invalid config file ", {}},
        {"k,16x16", true, nullptr, {16}},
        {"k,8 8\nk,4 4\n", false, "InsertOpenCLProfiling2DInfo is failed. kernelName:k", {8, 8}},
        {"\n\nk,2 4 8\n\n", true, nullptr, {2, 4, 8}},
        {"k,,\n", false, "invalid config file ", {}},
    };
    for (const TunedCase& c : cases) {
        rctest::TempDir dir;
        const std::string path = dir.File("tuned.txt");
        rctest::WriteFile(path, c.content);
        rctest::LogCapture log;
        // A new object for each row, since an entry for "k" left over would make the next insert
        // fail.
        rctest::LimitedOpenCL cl({1024, 1024}, 1024);
        EXPECT_EQ(ReadOptimizedLocalWorkSz(path, &cl), c.ok) << c.content;
        EXPECT_EQ(cl.Tuned("k"), c.entry) << c.content;
        if (c.warning != nullptr) {
            std::vector<std::string> lines = log.Grep(c.warning);
            // Exactly one line, because reading stops at the first bad one.
            ASSERT_EQ(lines.size(), 1u) << c.content;
            EXPECT_NE(lines[0].find("W "), std::string::npos);
            EXPECT_NE(lines[0].find("opencl_parallel_interface.cpp, ReadTunedLine"), std::string::npos) << lines[0];
        }
    }
}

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

/*
 * Exercises reference-counted loading of a performance library against fake install roots chosen
 * through ROTATE_CROP_ROOT. Each fixture case sets that variable before its first Load(), then
 * checks the load status, the resolved createCommandQueue pointer or the captured log lines. The
 * loader is one instance for the whole process, so the fixture drains its references after each
 * case. The exit case instead leaves a reference open in a child process and judges its exit code
 * and stderr.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/qpx_libloader.h"
#include "support/test_env.h"

namespace {

std::string FakeRoot(const std::string& name)
{
    return rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/" + name;
}

// Every case leaves the process-wide performance-library loader without references.
class QpxLibLoaderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // UnLoad() gives back one reference at a time, so this repeats until the status turns
        // false; the ASSERT leaves TearDown on a failed unload instead of looping for ever.
        while (qpx.GetLoadStatus()) {
            ASSERT_TRUE(qpx.UnLoad());
        }
    }
    QpxLibLoader& qpx = QpxLibLoader::GetInstance();
    rctest::LogCapture log;
};

TEST_F(QpxLibLoaderTest, ReferencesShareOneOpenLibrary)
{
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_qpx").c_str());
    EXPECT_FALSE(qpx.GetLoadStatus());
    ASSERT_TRUE(qpx.Load());
    // Kept to show that the second Load() and the first UnLoad() leave the resolved pointer
    // unchanged; only the UnLoad() that drops the last reference clears it.
    auto* create = qpx.createCommandQueue;
    EXPECT_NE(create, nullptr);
    ASSERT_TRUE(qpx.Load());
    EXPECT_EQ(qpx.createCommandQueue, create);

    EXPECT_TRUE(qpx.UnLoad());
    EXPECT_TRUE(qpx.GetLoadStatus());
    EXPECT_EQ(qpx.createCommandQueue, create);
    EXPECT_TRUE(qpx.UnLoad());
    EXPECT_FALSE(qpx.GetLoadStatus());
    EXPECT_EQ(qpx.createCommandQueue, nullptr);
    // Unloading without a reference is harmless.
    EXPECT_TRUE(qpx.UnLoad());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(QpxLibLoaderTest, AbsentLibraryTakesNoReference)
{
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_no_opencl").c_str());
    EXPECT_FALSE(qpx.Load());
    EXPECT_FALSE(qpx.GetLoadStatus());
    auto lines = log.Grep("dlopen is failed. dlerror:");
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("E 2BA4/VaDezezar.ROTATECROP_AP: qpx_libloader.cpp, Load, ", 0), 0u) << lines[0];
}

TEST_F(QpxLibLoaderTest, LibraryWithoutItsEntryPointStillTakesAReference)
{
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_qpx_nosym").c_str());
    EXPECT_TRUE(qpx.Load());
    EXPECT_TRUE(qpx.GetLoadStatus());
    EXPECT_EQ(qpx.createCommandQueue, nullptr);
    EXPECT_EQ(log.Grep("dlsym QpxClCreateCommandQueueWithProperties is failed. dlerror:").size(), 1u);
}

}  // namespace

namespace {

// A reference still held when the process ends is released by the instance's destructor, with its line.
TEST(QpxLibLoaderExitTest, ReferenceHeldAtExitIsForciblyReleased)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // no re-execution: also runs under an emulator
    const std::string root = FakeRoot("root_qpx");
    // The block runs in a forked child, so its environment changes and its open reference never
    // reach this process.
    EXPECT_EXIT(
        {
            setenv("ROTATE_CROP_HILOG", "stderr", 1);
            setenv("ROTATE_CROP_ROOT", root.c_str(), 1);
            QpxLibLoader::GetInstance().Load();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "The resource is not released and is about to be forcibly released!");
}

}  // namespace

/*
 * Checks how the OpenCL loader fills its function table from a shared library, and the library
 * wrapper beneath it. The loader tests point ROTATE_CROP_ROOT at a prepared directory before they
 * construct the loader, because libraryDir is already set from it before Load runs. Load opens the
 * library, looks up the entry points and counts those found; Unload undoes all of this, while
 * Reset empties the table alone. Failures show in the return value and in captured log lines, many
 * of them compared whole and in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rotate_crop/dynamic_library.h"
#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/qpx_libloader.h"
#include "support/test_env.h"

namespace {

// Expected lines are built from these prefixes and compared as text, so they must match the
// logger's output character by character.
const std::string kE = "E 2BA4/VaDezezar.ROTATECROP_AP: ";
const std::string kW = "W 2BA4/VaDezezar.ROTATECROP_AP: ";

// A device root under <build>/tests/fakes (see tests/fakes/CMakeLists.txt).
std::string FakeRoot(const std::string& name)
{
    // Without the environment variable the roots are sought below the working directory.
    return rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/" + name;
}

// Slot values in table order, as untyped pointers.
std::vector<const void*> Slots(const QoC::OpenCLFunctionTable& t)
{
    // Reads the table as an array of pointers, which holds only while it has nothing but pointer
    // members. A loader passed in is seen as its table part, so sizeof(t) leaves out the loader's
    // other fields.
    const auto* first = reinterpret_cast<void* const*>(&t);
    return std::vector<const void*>(first, first + sizeof(t) / sizeof(void*));
}

class OpenCLLoaderTest : public ::testing::Test {
protected:
    rctest::LogCapture log;
};

TEST_F(OpenCLLoaderTest, TableHas33SlotsInOrder)
{
    QoC::OpenCLFunctionTable t;
    // The size check notices an added or removed slot. The offsets pin slots 6 and 31, which the
    // tests below address by number, and the last one, 32.
    EXPECT_EQ(sizeof(t), 33 * sizeof(void*));
    const auto* base = reinterpret_cast<const char*>(&t);
    EXPECT_EQ(reinterpret_cast<const char*>(&t.QpxClCreateCommandQueueWithProperties) - base, 6 * sizeof(void*));
    EXPECT_EQ(reinterpret_cast<const char*>(&t.clImportMemoryARM) - base, 31 * sizeof(void*));
    EXPECT_EQ(reinterpret_cast<const char*>(&t.clCreateImage) - base, 32 * sizeof(void*));
}

TEST_F(OpenCLLoaderTest, CompleteLibraryFillsEverySlotButTheOptionalOnes)
{
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_stub").c_str());
    QoC::OpenCLLoader loader;
    EXPECT_EQ(loader.libraryDir, FakeRoot("root_stub") + "/vendor/lib64/");
    ASSERT_TRUE(loader.Load());
    // 33 slots less the two optional ones, 6 and 31.
    EXPECT_EQ(loader.loadedCount, 31u);
    std::vector<const void*> slots = Slots(loader);
    for (size_t i = 0; i < slots.size(); ++i) {
        // The comparison works both ways: the two optional slots must be null and the others must
        // not be.
        EXPECT_EQ(slots[i] == nullptr, i == 6 || i == 31) << "slot " << i;
    }
    // No performance library in this root: a warning, and loading goes on.
    EXPECT_EQ(log.Grep(kW + "failed to load library: libqpx_be.so").size(), 1u);

    // A second Load keeps the library and the count.
    const QoC::DynamicLibrary* library = loader.library.get();
    EXPECT_TRUE(loader.Load());
    EXPECT_EQ(loader.library.get(), library);
    EXPECT_EQ(loader.loadedCount, 31u);

    loader.Unload();
    EXPECT_EQ(loader.loadedCount, 0u);
    EXPECT_EQ(loader.library, nullptr);
    for (const void* slot : Slots(loader)) {
        EXPECT_EQ(slot, nullptr);
    }
}

// A performance library without its entry point still counts as loaded: the loader takes a reference and
// leaves slot 6 empty.
TEST_F(OpenCLLoaderTest, PerformanceLibraryWithoutItsEntryPointLeavesSlot6Empty)
{
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_qpx_nosym").c_str());
    {
        // The inner block ends the loader's life, which gives back its reference to the
        // performance library. The status is therefore true inside the block and false after it.
        QoC::OpenCLLoader loader;
        ASSERT_TRUE(loader.Load());
        EXPECT_EQ(loader.QpxClCreateCommandQueueWithProperties, nullptr);
        EXPECT_TRUE(QpxLibLoader::GetInstance().GetLoadStatus());
        EXPECT_EQ(log.Grep("dlsym QpxClCreateCommandQueueWithProperties is failed").size(), 1u);
        EXPECT_TRUE(log.Contains("D 2BA4/VaDezezar.ROTATECROP_AP: success to load library: libqpx_be.so"));
    }
    EXPECT_FALSE(QpxLibLoader::GetInstance().GetLoadStatus());
}

TEST_F(OpenCLLoaderTest, ResetClearsOnlyTheTable)
{
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_stub").c_str());
    QoC::OpenCLLoader loader;
    ASSERT_TRUE(loader.Load());
    loader.Reset();
    for (const void* slot : Slots(loader)) {
        EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(loader.loadedCount, 31u);
    EXPECT_NE(loader.library, nullptr);
    // The library is still held, so Load returns true at once and does not refill the table:
    // clGetPlatformIDs stays null, and GetVendorName has to cope with that.
    EXPECT_TRUE(loader.Load());
    EXPECT_EQ(loader.clGetPlatformIDs, nullptr);
    EXPECT_EQ(loader.GetVendorName(), "");
}

TEST_F(OpenCLLoaderTest, MissingLibraryFailsWithItsPath)
{
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_no_opencl").c_str());
    QoC::OpenCLLoader loader;
    EXPECT_FALSE(loader.Load());
    EXPECT_EQ(loader.loadedCount, 0u);
    // The double slash is expected: libraryDir already ends in one, and joining directory and name
    // adds another.
    std::vector<std::string> expected = {
        kE + "failed to open library: " + FakeRoot("root_no_opencl") + "/vendor/lib64//libOpenCL.so",
        kE + "failed to init library: libOpenCL.so"};
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(OpenCLLoaderTest, MissingEntryPointsAreListedInSlotOrder)
{
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_lacking_two").c_str());
    QoC::OpenCLLoader loader;
    EXPECT_FALSE(loader.Load());
    // Two of the usual 31 are absent. A miss does not end the lookup, so the remaining slots are
    // still filled although Load returns false.
    EXPECT_EQ(loader.loadedCount, 29u);
    EXPECT_EQ(loader.clFlush, nullptr);
    EXPECT_EQ(loader.clCreateImage, nullptr);
    EXPECT_NE(loader.clEnqueueReadBuffer, nullptr);
    std::vector<std::string> expected = {kE + "failed to load symbol: clFlush",
                                         kE + "failed to load symbol: clCreateImage", kE + "failed to load symbols"};
    // The search text also matches the closing "failed to load symbols" line, so this checks the
    // order of all three.
    EXPECT_EQ(log.Grep("failed to load symbol"), expected);
}

TEST_F(OpenCLLoaderTest, VendorNameOfFailingPlatformQueryIsEmpty)
{
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_stub").c_str());
    QoC::OpenCLLoader loader;
    ASSERT_TRUE(loader.Load());
    EXPECT_EQ(loader.GetVendorName(), "");
    // Here the platform function is present and its call fails, which is logged; after Reset the
    // function itself was missing.
    EXPECT_EQ(log.Grep(kE + "GetVendorName, clGetPlatformIDs: ").size(), 1u);
}

TEST(DynamicLibraryTest, PathJoinsDirectoryAndNameOrUsesTheBareName)
{
    rctest::LogCapture log;
    auto library = QoC::DynamicLibraryCreate();
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(library->Init("/nonexistent", "libnothing.so"));
    // An empty directory gives the bare name with no slash in front.
    EXPECT_FALSE(library->Init("", "libnothing.so"));
    std::vector<std::string> expected = {kE + "failed to open library: /nonexistent/libnothing.so",
                                         kE + "failed to open library: libnothing.so"};
    EXPECT_EQ(log.Lines(), expected);
    // "dlopen" exists in the process itself. Passing a null handle on to dlsym would search the
    // whole process and could find it, so the null result shows that the lookup stops when no
    // library is open.
    EXPECT_EQ(library->GetSymbolAddress("dlopen"), nullptr);

    // The bare name goes through the system search path.
    ASSERT_TRUE(library->Init("", "libm.so.6"));
    // The same object can be initialised after failed attempts.
    EXPECT_NE(library->GetSymbolAddress("cos"), nullptr);
}

TEST(DynamicLibraryTest, SymbolLookupCountsHitsAndRecordsMisses)
{
    rctest::LogCapture log;
    auto library = QoC::DynamicLibraryCreate();
    ASSERT_TRUE(library->Init("", "libm.so.6"));
    std::vector<std::string> missing;
    size_t count = 0;
    // count and missing are running totals that the caller sets up: a hit adds to count, a miss
    // appends its name. The miss between two hits shows that it neither stops nor resets the
    // counting.
    EXPECT_NE(QoC::DynamicLibraryGetSymbolAddress(*library, "sin", missing, count), nullptr);
    EXPECT_EQ(QoC::DynamicLibraryGetSymbolAddress(*library, "no_such_symbol", missing, count), nullptr);
    EXPECT_NE(QoC::DynamicLibraryGetSymbolAddress(*library, "cos", missing, count), nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(missing, std::vector<std::string>{"no_such_symbol"});
    EXPECT_EQ(log.Lines(), std::vector<std::string>{kE + "failed to load symbol: no_such_symbol"});
}

}  // namespace

// Work-group sizing on an object whose device limits the test sets: divisor lists, the local-size
// chooser, the validity check with its messages, the candidate enumeration and the tuned table.
#include <gtest/gtest.h>

#include "rotate_crop/opencl.h"
#include "support/limited_opencl.h"
#include "support/named_cases.h"
#include "support/test_env.h"

namespace {

using Sizes = std::vector<size_t>;
using rctest::LimitedOpenCL;

// GetFactors lists the divisors of its first argument that do not exceed the second, largest
// first. 1080 divides itself but is above 1024, so the list starts at 540.
TEST(GpuSizingFactors, DivisorsWithinLimitDescending)
{
    EXPECT_EQ(QoC::OpenCL::GetFactors(1080, 1024),
              (Sizes{540, 360, 270, 216, 180, 135, 120, 108, 90, 72, 60, 54, 45, 40, 36, 30, 27, 24, 20, 18, 15, 12,
                     10, 9, 8, 6, 5, 4, 3, 2, 1}));
    // 7 is the square root of 49 and must appear once, not once for each half of the pair.
    EXPECT_EQ(QoC::OpenCL::GetFactors(49, 100), (Sizes{49, 7, 1}));
    EXPECT_EQ(QoC::OpenCL::GetFactors(1, 1), (Sizes{1}));
    // A zero value or a zero limit gives an empty list.
    EXPECT_TRUE(QoC::OpenCL::GetFactors(0, 8).empty());
    EXPECT_TRUE(QoC::OpenCL::GetFactors(12, 0).empty());
}

TEST(GpuSizingFactors, EmptyListBecomesOne)
{
    // The second dimension's limit of 0 admits no divisor, and GetAllFactors puts {1} in place of
    // the empty list, so that dimension still has a candidate.
    LimitedOpenCL cl({1024, 0}, 1024);
    const size_t global[2] = {12, 12};
    EXPECT_EQ(cl.GetAllFactors(global, 2), (std::vector<Sizes>{{12, 6, 4, 3, 2, 1}, {1}}));
}

struct ChooserCase {
    const char* name;
    Sizes global;
    size_t mainDim;
    Sizes expected;
};

class GpuSizingChooserWorked : public ::testing::TestWithParam<ChooserCase> {};

TEST_P(GpuSizingChooserWorked, GivesTheLocalSizes)
{
    const ChooserCase& c = GetParam();
    LimitedOpenCL cl({1024, 1024, 64}, 1024);
    Sizes local(c.global.size(), 0);
    ASSERT_TRUE(cl.GetLocalWorkSizes(c.global.data(), local.data(), c.global.size(), c.mainDim));
    EXPECT_EQ(local, c.expected);
}

INSTANTIATE_TEST_SUITE_P(GpuSizingChooser, GpuSizingChooserWorked,
                         ::testing::Values(ChooserCase{"4096x3000", {4096, 3000}, 0, {1024, 1}},
                                           ChooserCase{"1x3000", {1, 3000}, 0, {1, 1000}},
                                           ChooserCase{"7x64", {7, 64}, 0, {7, 1}},
                                           ChooserCase{"1x64", {1, 64}, 0, {1, 64}},
                                           ChooserCase{"64x48_along_the_second", {64, 48}, 1, {1, 48}},
                                           ChooserCase{"13", {13}, 0, {13}}, ChooserCase{"1", {1}, 0, {1}},
                                           ChooserCase{"2048x7x128_along_the_third", {2048, 7, 128}, 2, {1, 1, 64}}),
                         rctest::CaseName());

struct FitCase {
    const char* name;
    Sizes global;
    Sizes local;
    Sizes itemLimits;
    size_t groupLimit;
    Sizes expected;
};

class GpuSizingFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(GpuSizingFit, LowersOnlyWhatTheLimitsRefuse)
{
    const FitCase& c = GetParam();
    Sizes local = c.local;
    const bool lowered = QoC::OpenCL::FitLocalWorkSizes(c.global.data(), local.data(), local.size(),
                                                        c.itemLimits.data(), c.groupLimit);
    EXPECT_EQ(local, c.expected);
    EXPECT_EQ(lowered, c.expected != c.local);
    size_t items = 1;
    for (size_t d = 0; d < local.size(); ++d) {
        EXPECT_EQ(c.global[d] % local[d], 0u) << "dimension " << d;
        items *= local[d];
    }
    EXPECT_LE(items, c.groupLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GpuSizingFit,
    ::testing::Values(FitCase{"WithinTheLimitsStays", {1024, 3000}, {1024, 1}, {1024, 1024, 64}, 1024, {1024, 1}},
                      FitCase{"RotationOnAKernelOf128", {1024, 3000}, {1024, 1}, {4096, 4096, 4096}, 128, {128, 1}},
                      FitCase{"RescaleOnAGpuOf256", {6000, 1080}, {6000, 1}, {4096, 4096, 4096}, 256, {250, 1}},
                      FitCase{"DimensionOverItsOwnLimit", {1000, 8}, {1000, 1}, {512, 512, 512}, 1024, {500, 1}},
                      FitCase{"PrimeWidthGoesToOne", {4099, 16}, {4099, 1}, {4096, 4096, 4096}, 256, {1, 1}},
                      FitCase{"TunedPairTakesTheLargerDimensionDown", {1024, 8}, {64, 8}, {1024, 1024, 64}, 256,
                              {32, 8}},
                      FitCase{"EveryDimensionComesDown", {64, 64, 64}, {64, 64, 64}, {64, 64, 64}, 64, {4, 4, 4}}),
    rctest::CaseName());

TEST(GpuSizingChooser, RejectsMissingInput)
{
    rctest::LogCapture log;
    LimitedOpenCL cl({1024, 1024}, 1024);
    const size_t global[2] = {8, 8};
    size_t local[2] = {0, 0};
    // Each call spoils one argument and keeps the others valid, so its message can only be about
    // that argument.
    EXPECT_FALSE(cl.GetLocalWorkSizes(nullptr, local, 2, 0));
    EXPECT_FALSE(cl.GetLocalWorkSizes(global, nullptr, 2, 0));
    EXPECT_FALSE(cl.GetLocalWorkSizes(global, local, 0, 0));
    EXPECT_TRUE(log.Contains("GetLocalWorkSizes: globalWorkSizes is null"));
    EXPECT_TRUE(log.Contains("GetLocalWorkSizes: localWorkSizes is null"));
    EXPECT_TRUE(log.Contains("GetLocalWorkSizes: workDim is 0"));
}

struct CheckCase {
    const char* name;
    Sizes global;
    Sizes local;
    const char* message;
};

class GpuSizingCheckMessage : public ::testing::TestWithParam<CheckCase> {};

TEST_P(GpuSizingCheckMessage, NamesTheFailingDimension)
{
    const CheckCase& c = GetParam();
    rctest::LogCapture log;
    LimitedOpenCL cl({1024, 32}, 16);
    EXPECT_FALSE(cl.CheckLocalWorkSizes(c.global.data(), c.local.data(), c.global.size()));
    EXPECT_TRUE(log.Contains(c.message)) << c.message;
}

INSTANTIATE_TEST_SUITE_P(
    GpuSizingCheck, GpuSizingCheckMessage,
    ::testing::Values(
        CheckCase{"local_not_a_divisor", {100}, {30},
                  "CheckLocalWorkSizes: localWorkSizes[0]: 30 cannot be divided by globalWorkSizes[0]: 100"},
        CheckCase{"group_above_the_device", {100}, {25},
                  "CheckLocalWorkSizes: workGroupSize: 25 > maxWorkGroupSize: 16"},
        CheckCase{"local_above_global", {8, 4}, {4, 8},
                  "CheckLocalWorkSizes: localWorkSizes[1]: 8 > globalWorkSizes[1]: 4"},
        CheckCase{"local_above_the_item_limit", {8, 64}, {1, 64},
                  "CheckLocalWorkSizes: localWorkSizes[1]: 64 > maxWorkItemSizes[1]: 32"},
        CheckCase{"local_zero", {8}, {0},
                  "CheckLocalWorkSizes: localWorkSizes[0]: 0 cannot be divided by globalWorkSizes[0]: 8"}),
    rctest::CaseName());

TEST(GpuSizingCheck, FittingSizesPassAndNullIsRefused)
{
    rctest::LogCapture log;
    LimitedOpenCL cl({1024, 32}, 16);
    const size_t global[2] = {8, 4};
    const size_t local[2] = {4, 4};
    EXPECT_TRUE(cl.CheckLocalWorkSizes(global, local, 2));
    EXPECT_FALSE(cl.CheckLocalWorkSizes(global, nullptr, 2));
    EXPECT_TRUE(log.Contains("CheckLocalWorkSizes: localWorkSizes is null"));
}

TEST(GpuSizingAvailable, EnumeratesDescendingWithinGroupLimit)
{
    LimitedOpenCL cl({64, 64, 64}, 16);
    const size_t global2[2] = {8, 4};
    // The result is flat, two numbers to a candidate, with the last dimension changing fastest.
    // Four divisors of 8 and three of 4 make 12 pairs; {8, 4} is dropped because 32 is above 16,
    // which leaves 11 pairs or 22 numbers.
    EXPECT_EQ(cl.GetAvailableLocalWorkSizes(global2, 2),
              (Sizes{8, 2, 8, 1, 4, 4, 4, 2, 4, 1, 2, 4, 2, 2, 2, 1, 1, 4, 1, 2, 1, 1}));
    const size_t global1[1] = {32};
    EXPECT_EQ(cl.GetAvailableLocalWorkSizes(global1, 1), (Sizes{16, 8, 4, 2, 1}));
    const size_t global3[3] = {4, 2, 2};
    Sizes three = cl.GetAvailableLocalWorkSizes(global3, 3);
    ASSERT_EQ(three.size() % 3, 0u);
    EXPECT_EQ(Sizes(three.begin(), three.begin() + 6), (Sizes{4, 2, 2, 4, 2, 1}));
    EXPECT_EQ(Sizes(three.end() - 3, three.end()), (Sizes{1, 1, 1}));
    // global3 has three elements, so a workDim of 4 has to be refused before the sizes are read.
    EXPECT_TRUE(cl.GetAvailableLocalWorkSizes(global3, 4).empty());

    rctest::LogCapture log;
    EXPECT_TRUE(cl.GetAvailableLocalWorkSizes(nullptr, 2).empty());
    EXPECT_TRUE(cl.GetAvailableLocalWorkSizes(global2, 0).empty());
    EXPECT_TRUE(log.Contains("GetAvailableLocalWorkSizes: globalWorkSizes is null"));
    EXPECT_TRUE(log.Contains("GetAvailableLocalWorkSizes: workDim is 0"));
}

TEST(GpuSizingLimits, ItemSizesLocalMemory)
{
    LimitedOpenCL cl({256, 128}, 256, 4096);
    EXPECT_EQ(cl.GetMaxWorkItemSizes(1), 128u);
    // An index past the device's dimensions answers 0 and does not read beyond the limits; the
    // object without Init below does the same for index 0.
    EXPECT_EQ(cl.GetMaxWorkItemSizes(2), 0u);
    EXPECT_TRUE(cl.IsKernelLocalMemSizeValid(4096));
    EXPECT_FALSE(cl.IsKernelLocalMemSizeValid(4097));
    QoC::OpenCL empty;
    EXPECT_EQ(empty.GetMaxWorkItemSizes(0), 0u);
}

// The WorkGroup owns the new array through globalWorkSizes, so callers have nothing to free.
QoC::OpenCL::WorkGroup TwoDimensional(size_t x, size_t y)
{
    QoC::OpenCL::WorkGroup wg;
    wg.workDim = 2;
    wg.globalWorkSizes.reset(new size_t[2]{x, y});
    return wg;
}

TEST(GpuSizingTuned, EntryRoundsGlobalSizesUp)
{
    rctest::LogCapture log;
    LimitedOpenCL cl({1024, 1024}, 1024);
    EXPECT_TRUE(cl.InsertOpenCLProfiling2DInfo("k", {16, 16}));
    // The first entry for a name wins: a second insert returns false and leaves {16, 16} in place.
    EXPECT_FALSE(cl.InsertOpenCLProfiling2DInfo("k", {8, 8}));
    EXPECT_EQ(cl.Tuned("k"), (Sizes{16, 16}));
    EXPECT_TRUE(cl.InsertOpenCLProfiling2DInfo("three", {4, 4, 4}));
    // Inserting checks neither the number of dimensions nor for zeros. The lookup does both: below
    // it refuses "three", which does not match a workDim of 2, and "zero", whose 0 could not serve
    // as a rounding step.
    EXPECT_TRUE(cl.InsertOpenCLProfiling2DInfo("zero", {0, 4}));

    QoC::OpenCL::WorkGroup wg = TwoDimensional(1000, 7);
    size_t local[2] = {0, 0};
    size_t global[2] = {0, 0};
    ASSERT_TRUE(cl.GetLocalWorkSizeFromMap("k", wg, local, global));
    // Each global size goes up to the next multiple of its local size: 1000 becomes 63 * 16 =
    // 1008, and 7 becomes 16.
    EXPECT_EQ(Sizes(global, global + 2), (Sizes{1008, 16}));
    EXPECT_EQ(Sizes(local, local + 2), (Sizes{16, 16}));
    EXPECT_TRUE(log.Contains("Founded kernelName:k workDim: 2 localWorkSz:16 16"));
    EXPECT_FALSE(cl.GetLocalWorkSizeFromMap("three", wg, local, global));
    EXPECT_FALSE(cl.GetLocalWorkSizeFromMap("zero", wg, local, global));
    EXPECT_FALSE(cl.GetLocalWorkSizeFromMap("absent", wg, local, global));
}

struct ErrorText {
    const char* name;
    int32_t code;
    const char* text;
};

class OpenCLErrorText : public ::testing::TestWithParam<ErrorText> {};

TEST_P(OpenCLErrorText, TableAndUnknownCodes) { EXPECT_EQ(QoC::OpenCLErrToString(GetParam().code), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(GpuErrorText, OpenCLErrorText,
                         ::testing::Values(ErrorText{"success", 0, "Success"},
                                           ErrorText{"out_of_resources", -5, "Out of resources"},
                                           ErrorText{"misaligned_sub_buffer", -13, "Misaligned sub buffer offset"},
                                           ErrorText{"kernel_arg_info", -19, "Kernel arg info not available"},
                                           ErrorText{"invalid_value", -30, "Invalid value"},
                                           ErrorText{"invalid_arg_value", -50, "Invalid arg value"},
                                           ErrorText{"last_known", -70, "Invalid device queue"},
                                           ErrorText{"gap_in_the_table", -20, "Unknown error code"},
                                           ErrorText{"positive", 1, "Unknown error code"},
                                           ErrorText{"past_the_table", -71, "Unknown error code"}),
                         rctest::CaseName());

}  // namespace

/*
 * Checks the arithmetic that turns a rotation angle into a crop rectangle, with no image data
 * involved. An angle first becomes a cosine and sine rounded to binary16; from these come the MAX
 * and MIN rectangles, and PlanCrop reduces the angle to one turn and picks the rectangle actually
 * used. The tests follow that path: worked values and refusals for the rectangles, bit patterns
 * for the rounding, then whole plans. The plans are compared with a slow reference that visits
 * each pixel and asks whether its source positions lie inside the picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "pipeline/binary16.h"
#include "pipeline/crop_geometry.h"
#include "pipeline/crop_plan.h"
#include "pipeline/rotation_sampling.h"
#include "support/named_cases.h"

namespace {

using rc::GeometryRotation;
using rc::KernelRotation;

// One worked example. A max.width of 0 means that the row gives no MAX values; the 30 degree row
// uses this, and MaxCropRect must still succeed there. The sine has the opposite sign to the
// angle, so 5 degrees gives -0.087 and 0 degrees gives -0.0.
struct Row {
    const char* name;
    int32_t width;
    int32_t height;
    double angle;
    float kc;
    float ks;
    TagRect max;  // left, top, width, height
    TagRect min;
};

// The worked values: kernel cosine/sine after binary16 rounding, MAX and MIN rectangles.
const Row kTable[] = {
    {"4000x3000_at_5", 4000, 3000, 5.0, 0.99609375f, -0.087158203125f, {122, 180, 3756, 2640},
     {110, 160, 3778, 2678}},
    {"4000x3000_at_minus_5", 4000, 3000, -5.0, 0.99609375f, 0.087158203125f, {122, 180, 3756, 2640},
     {110, 160, 3778, 2678}},
    {"4000x3000_at_0", 4000, 3000, 0.0, 1.0f, -0.0f, {0, 0, 4000, 3000}, {0, 0, 4000, 3000}},
    {"4000x3000_at_1", 4000, 3000, 1.0, 1.0f, -0.0174560546875f, {26, 34, 3948, 2932}, {26, 34, 3948, 2930}},
    {"1920x1080_at_2_5", 1920, 1080, 2.5, 0.9990234375f, -0.043609619140625f, {22, 42, 1876, 996},
     {20, 40, 1876, 996}},
    {"4096x3072_at_10", 4096, 3072, 10.0, 0.98486328125f, -0.1737060546875f, {234, 378, 3628, 2316},
     {186, 304, 3724, 2462}},
    {"4001x3001_at_0", 4001, 3001, 0.0, 1.0f, -0.0f, {0, 0, 4000, 3000}, {0, 0, 4000, 3000}},
    {"4000x3000_at_30", 4000, 3000, 30.0, 0.8662109375f, -0.5f, {0, 0, 0, 0}, {36, 902, 3928, 1196}},
};

void ExpectRect(const TagRect& got, const TagRect& want)
{
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
}

class CropGeometryWorked : public ::testing::TestWithParam<Row> {};

// Floats are compared for equality because binary16 values convert to float exactly. At 1 degree
// the cosine, 0.99985, is nearer to 1 than to the next binary16 value below, 0.99951, hence the
// 1.0 in the table.
TEST_P(CropGeometryWorked, IsBitExact)
{
    const Row& row = GetParam();
    const KernelRotation k = rc::KernelRotationFor(row.angle);
    EXPECT_EQ(rc::ToFloat(k.cosine), row.kc);
    EXPECT_EQ(rc::ToFloat(k.sine), row.ks);
    // Needed beside the equality check: -0.0f == 0.0f holds, so only the sign bit tells the two
    // zeros apart at 0 degrees.
    EXPECT_EQ(std::signbit(rc::ToFloat(k.sine)), std::signbit(row.ks));
    const GeometryRotation g = rc::GeometryRotationFor(row.angle, k);
    TagRect max{};
    TagRect min{};
    ASSERT_TRUE(rc::MaxCropRect(g, row.width, row.height, &max));
    ASSERT_TRUE(rc::MinCropRect(g, row.width, row.height, &min));
    if (row.max.width != 0) {
        ExpectRect(max, row.max);
    }
    ExpectRect(min, row.min);
    EXPECT_TRUE(rc::RectInsideFrame(min, row.width, row.height, 2));
}

INSTANTIATE_TEST_SUITE_P(CropGeometry, CropGeometryWorked, ::testing::ValuesIn(kTable), rctest::CaseName());

struct NamedSize {
    const char* name;
    int32_t width;
    int32_t height;
};

struct NamedAngle {
    const char* name;
    double degrees;
};

const NamedSize kCentredSizes[] = {{"640x480", 640, 480},     {"641x481", 641, 481},     {"1920x1080", 1920, 1080},
                                   {"1919x1081", 1919, 1081}, {"4000x3000", 4000, 3000}, {"4001x3001", 4001, 3001}};
const NamedAngle kCentredAngles[] = {{"at_minus_10", -10.0}, {"at_minus_3_3", -3.3}, {"at_0_5", 0.5}, {"at_7", 7.0}};

// Runs each of the six sizes with each of the four angles. Odd sizes are included because the
// rectangle has to be even even where the frame is not.
class CropGeometryMinRect : public ::testing::TestWithParam<std::tuple<NamedSize, NamedAngle>> {};

TEST_P(CropGeometryMinRect, IsEvenAndNearlyCentred)
{
    const int32_t w = std::get<0>(GetParam()).width;
    const int32_t h = std::get<0>(GetParam()).height;
    const double angle = std::get<1>(GetParam()).degrees;
    const KernelRotation k = rc::KernelRotationFor(angle);
    TagRect min{};
    ASSERT_TRUE(rc::MinCropRect(rc::GeometryRotationFor(angle, k), w, h, &min));
    EXPECT_TRUE(rc::RectInsideFrame(min, w, h, 2));
    for (int32_t v : {min.left, min.top, min.width, min.height}) {
        EXPECT_EQ(v % 2, 0);
    }
    // For example, 4000x3000 at 5 degrees has MIN {110, 160, 3778, 2678}: the right margin is 112
    // against 110 on the left, the bottom one 162 against 160 at the top. Odd frames are left out
    // of this bound.
    if (w % 2 == 0 && h % 2 == 0) {  // the right and bottom margins exceed left and top by 0 to 4
        const int32_t right = w - min.left - min.width;
        const int32_t bottom = h - min.top - min.height;
        EXPECT_GE(right - min.left, 0);
        EXPECT_LE(right - min.left, 4);
        EXPECT_GE(bottom - min.top, 0);
        EXPECT_LE(bottom - min.top, 4);
    }
}

INSTANTIATE_TEST_SUITE_P(CropGeometry, CropGeometryMinRect,
                         ::testing::Combine(::testing::ValuesIn(kCentredSizes), ::testing::ValuesIn(kCentredAngles)),
                         rctest::PairName());

// Unrounded cosine and sine would give a height of 2928 at 1 degree.
TEST(CropGeometry, RectanglesFollowTheBinary16Rounding)
{
    // The angle in radians, for 1 degree. The sine is negated below to match the sign that the
    // kernel's sine has in the table, where the rounded values give a height of 2930.
    const double theta = 1.0 * 0.01745329238474369;
    TagRect unrounded{};
    ASSERT_TRUE(rc::MinCropRect(GeometryRotation{static_cast<float>(std::cos(theta)),
                                                 static_cast<float>(-std::sin(theta))},
                                4000, 3000, &unrounded));
    EXPECT_EQ(unrounded.height, 2928);
}

// A true result means only that a rectangle was computed, not that it is usable: at 31 degrees MIN
// starts at column -4, and at 37 degrees MAX has a negative height. Callers have to test it with
// RectInsideFrame.
TEST(CropGeometry, LargeAnglesLeaveTheFrameAndNothingIsUndefined)
{
    TagRect min{};
    const KernelRotation k31 = rc::KernelRotationFor(31.0);
    ASSERT_TRUE(rc::MinCropRect(rc::GeometryRotationFor(31.0, k31), 4000, 3000, &min));
    EXPECT_EQ(min.left, -4);
    EXPECT_FALSE(rc::RectInsideFrame(min, 4000, 3000, 2));

    TagRect max{};
    const KernelRotation k37 = rc::KernelRotationFor(37.0);
    ASSERT_TRUE(rc::MaxCropRect(rc::GeometryRotationFor(37.0, k37), 4000, 3000, &max));
    EXPECT_LT(max.height, 0);

    // Every angle either yields a rectangle or is refused; none may reach an undefined conversion.
    for (double angle = -180.0; angle <= 180.0; angle += 0.125) {
        const KernelRotation k = rc::KernelRotationFor(angle);
        const GeometryRotation g = rc::GeometryRotationFor(angle, k);
        rc::MinCropRect(g, 4000, 3000, &min);
        rc::MaxCropRect(g, 4000, 3000, &max);
    }
}

// NaN and the infinities have no sine or cosine, so both rectangle functions must return false
// instead of converting NaN to integers.
class CropGeometryNoNumber : public ::testing::TestWithParam<NamedAngle> {};

TEST_P(CropGeometryNoNumber, HasNoRectangle)
{
    const double angle = GetParam().degrees;
    const GeometryRotation g = rc::GeometryRotationFor(angle, rc::KernelRotationFor(angle));
    TagRect min{};
    TagRect max{};
    EXPECT_FALSE(rc::MinCropRect(g, 4000, 3000, &min));
    EXPECT_FALSE(rc::MaxCropRect(g, 4000, 3000, &max));
}

INSTANTIATE_TEST_SUITE_P(CropGeometry, CropGeometryNoNumber,
                         ::testing::Values(NamedAngle{"nan", std::numeric_limits<double>::quiet_NaN()},
                                           NamedAngle{"infinity", std::numeric_limits<double>::infinity()},
                                           NamedAngle{"minus_infinity", -std::numeric_limits<double>::infinity()}),
                         rctest::CaseName());

// Either outcome is accepted here: a refusal, or a rectangle that RectInsideFrame rejects. What
// must not happen is a rectangle that passes both tests.
class CropGeometryNearFortyFive : public ::testing::TestWithParam<NamedAngle> {};

TEST_P(CropGeometryNearFortyFive, MinRectIsRefusedOrOutside)
{
    const double angle = GetParam().degrees;
    TagRect min{};
    const GeometryRotation g = rc::GeometryRotationFor(angle, rc::KernelRotationFor(angle));
    const bool ok = rc::MinCropRect(g, 4000, 3000, &min);
    // The rectangle is looked at only after a successful return.
    EXPECT_FALSE(ok && rc::RectInsideFrame(min, 4000, 3000, 2));
}

INSTANTIATE_TEST_SUITE_P(CropGeometry, CropGeometryNearFortyFive,
                         ::testing::Values(NamedAngle{"44", 44.0}, NamedAngle{"45", 45.0}, NamedAngle{"46", 46.0},
                                           NamedAngle{"minus_45", -45.0}, NamedAngle{"135", 135.0}),
                         rctest::CaseName());

// An input and its expected pattern: one sign bit, five exponent bits with a bias of 15, ten
// fraction bits. Thus 1.0 is 15 << 10 = 0x3C00.
struct Binary16Case {
    const char* name;
    double in;
    uint16_t bits;
};

class Binary16Rounding : public ::testing::TestWithParam<Binary16Case> {};

TEST_P(Binary16Rounding, ToNearestEvenDirectlyFromDouble)
{
    EXPECT_EQ(rc::ToBinary16(GetParam().in).bits, GetParam().bits);
}

// 65520 lies midway between 65504, the largest finite value, and 65536, and the tie goes to
// infinity; 65519.99 still rounds down. 1 + 3/2048 lies midway between 0x3C01 and 0x3C02, and the
// even pattern wins. For cos 5 degrees the spacing is 1/2048: 0.9961947 * 2048 = 2040.2, so the
// result is 2040 / 2048.
INSTANTIATE_TEST_SUITE_P(
    Binary16, Binary16Rounding,
    ::testing::Values(Binary16Case{"one", 1.0, 0x3C00}, Binary16Case{"minus_two", -2.0, 0xC000},
                      Binary16Case{"zero", 0.0, 0x0000}, Binary16Case{"minus_zero", -0.0, 0x8000},
                      Binary16Case{"largest_finite", 65504.0, 0x7BFF},
                      Binary16Case{"just_below_overflow", 65519.99, 0x7BFF},
                      Binary16Case{"overflow_tie", 65520.0, 0x7C00}, Binary16Case{"far_overflow", 1e9, 0x7C00},
                      Binary16Case{"smallest_subnormal", 5.960464477539063e-08, 0x0001},
                      // Half of it: tie to even zero.
                      Binary16Case{"half_the_smallest_subnormal", 2.9802322387695312e-08, 0x0000},
                      Binary16Case{"largest_subnormal", 6.097555160522461e-05, 0x03FF},
                      // Tie between 1 and the next value: even.
                      Binary16Case{"tie_above_one", 1.0 + 1.0 / 2048, 0x3C00},
                      Binary16Case{"tie_rounds_up_to_even", 1.0 + 3.0 / 2048, 0x3C02},
                      // Just above the tie: a float detour would round it to even.
                      Binary16Case{"just_above_the_tie", 1.0 + 1.0 / 2048 + 1e-12, 0x3C01},
                      // cos 5 degrees = 0.99609375.
                      Binary16Case{"cos_5_degrees", 0.99619469809174555, 0x3BF8}),
    rctest::CaseName());

TEST(Binary16, NanSubnormalInfinityAndEveryFiniteRoundTrip)
{
    EXPECT_TRUE(std::isnan(rc::ToFloat(rc::ToBinary16(std::nan("")))));
    EXPECT_EQ(rc::ToFloat(Binary16{0x0001}), 5.960464477539063e-08f);
    EXPECT_EQ(rc::ToFloat(Binary16{0xFC00}), -INFINITY);
    // Patterns 0 to 0x7BFF are zero, the subnormals and the normal values with a clear sign bit;
    // 0x7C00 is infinity. The widening to float is exact, so a changed pattern would point at the
    // rounding back.
    for (uint32_t b = 0; b < 0x7C00; ++b) {  // every finite value survives the round trip
        ASSERT_EQ(rc::ToBinary16(rc::ToFloat(Binary16{static_cast<uint16_t>(b)})).bits, b);
    }
}

}  // namespace

namespace {

// The reduced angle lies above -180 and up to 180 inclusive, so -180 and 540 both become 180. For
// 1e6, 2777 turns take away 999720 and leave 280, which is -80.
struct Reduction {
    const char* name;
    double angle;
    double reduced;
};

class CropPlanReduction : public ::testing::TestWithParam<Reduction> {};

TEST_P(CropPlanReduction, LeavesOneTurn) { EXPECT_EQ(rc::ReduceAngle(GetParam().angle), GetParam().reduced); }

INSTANTIATE_TEST_SUITE_P(CropPlan, CropPlanReduction,
                         ::testing::Values(Reduction{"355", 355.0, -5.0}, Reduction{"365", 365.0, 5.0},
                                           Reduction{"minus_180", -180.0, 180.0}, Reduction{"180", 180.0, 180.0},
                                           Reduction{"540", 540.0, 180.0}, Reduction{"minus_355", -355.0, 5.0},
                                           Reduction{"720", 720.0, 0.0}, Reduction{"minus_30", -30.0, -30.0},
                                           Reduction{"1e6", 1e6, 280.0 - 360.0}),
                         rctest::CaseName());

// NaN compares unequal to itself, so this case cannot go in the table above, which uses EXPECT_EQ.
TEST(CropPlan, ReductionKeepsNaN) { EXPECT_TRUE(std::isnan(rc::ReduceAngle(std::nan("")))); }

struct SameRotation {
    const char* name;
    double angle;
    double within;  // the same rotation within one turn
};

// The angle has to be reduced before the sine and cosine are taken: computed from 355 and -5
// directly, they could differ in their last bits. These angles reduce exactly in double, so exact
// comparison is fair.
class CropPlanSameRotation : public ::testing::TestWithParam<SameRotation> {};

TEST_P(CropPlanSameRotation, GivesTheSamePlanBitForBit)
{
    rc::CropPlan a{};
    rc::CropPlan b{};
    ASSERT_EQ(rc::PlanCrop(GetParam().angle, 4000, 3000, true, &a), rc::CropPlanResult::kOk);
    ASSERT_EQ(rc::PlanCrop(GetParam().within, 4000, 3000, true, &b), rc::CropPlanResult::kOk);
    EXPECT_EQ(a.kernel.cosine.bits, b.kernel.cosine.bits);
    EXPECT_EQ(a.kernel.sine.bits, b.kernel.sine.bits);
    EXPECT_TRUE(rc::SameRect(a.min, b.min) && rc::SameRect(a.used, b.used));
}

INSTANTIATE_TEST_SUITE_P(CropPlan, CropPlanSameRotation,
                         ::testing::Values(SameRotation{"355_as_minus_5", 355.0, -5.0},
                                           SameRotation{"365_as_5", 365.0, 5.0},
                                           SameRotation{"minus_357_5_as_2_5", -357.5, 2.5}),
                         rctest::CaseName());

const NamedSize kIdentitySizes[] = {{"4001x3001", 4001, 3001}, {"259x7", 259, 7}, {"3x3", 3, 3}, {"1x1", 1, 1}};

// An unturned frame is used whole, odd sizes included, although MinCropRect alone gives 4000x3000
// for 4001x3001. Even a 1x1 frame, which has no even rectangle, gets a plan.
class CropPlanIdentity : public ::testing::TestWithParam<NamedSize> {};

TEST_P(CropPlanIdentity, UsesTheWholeFrame)
{
    const NamedSize& size = GetParam();
    rc::CropPlan plan{};
    ASSERT_EQ(rc::PlanCrop(0.0, size.width, size.height, true, &plan), rc::CropPlanResult::kOk);
    EXPECT_TRUE(plan.identity);
    EXPECT_TRUE(rc::SameRect(plan.used, TagRect{0, 0, size.width, size.height}));
}

INSTANTIATE_TEST_SUITE_P(CropPlan, CropPlanIdentity, ::testing::ValuesIn(kIdentitySizes), rctest::CaseName());

// The sine of 0.001 degrees is about 1.7e-5, a binary16 subnormal, while the cosine rounds to 1.
// Deciding on the cosine alone would therefore take this angle for no rotation.
TEST(CropPlan, TheSmallestSineTurnsTheFrame)
{
    rc::CropPlan plan{};
    ASSERT_EQ(rc::PlanCrop(0.001, 4000, 3000, true, &plan), rc::CropPlanResult::kOk);
    EXPECT_FALSE(plan.identity) << "a sine that rounds to a binary16 value above 0 turns the frame";
}

// Every pixel of rect (and chroma pair under it), each position any work item computes for it.
bool EveryPixelIsPicture(const rc::RotatedFrame& f, const TagRect& rect)
{
    // Checks one plane over the half-open ranges x0 to x1 and y0 to y1, and stops at the first
    // position outside. Chroma is counted in pairs at half the size: a frame 17 wide has luma
    // columns 0 to 16 and chroma pairs 0 to 7.
    auto plane = [&f](bool chroma, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        const int32_t samples = chroma ? f.width / 2 : f.width;
        const int32_t rows = chroma ? f.height / 2 : f.height;
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                rc::SourcePoint p[4];
                const int32_t n = rc::KernelSourcePoints(f, chroma, x, y, p);
                for (int32_t i = 0; i < n; ++i) {
                    // Written as a negated conjunction so that a NaN coordinate, for which each
                    // comparison is false, counts as outside.
                    if (!(p[i].x >= 0 && p[i].y >= 0 && p[i].x <= samples - 1 && p[i].y <= rows - 1)) {
                        return false;
                    }
                }
            }
        }
        return true;
    };
    const bool luma = plane(false, rect.left, rect.top, rect.left + rect.width, rect.top + rect.height);
    // Y8 has no chroma, and a frame less than two pixels wide or high has no full chroma pair, so
    // luma decides alone.
    if (!f.yuv || f.width / 2 < 1 || f.height / 2 < 1) {
        return luma;
    }
    return luma && plane(true, rect.left / 2, rect.top / 2, (rect.left + rect.width) / 2,
                         (rect.top + rect.height) / 2);
}

// 241 angles from -30 to 30 in quarter degrees, plus seven that the grid misses: tiny ones, some
// off the quarter steps, one beyond 30, and a half turn.
std::vector<double> TableAngles()
{
    std::vector<double> a;
    for (double x = -30.0; x <= 30.0 + 1e-9; x += 0.25) {
        a.push_back(x);
    }
    for (double x : {30.5, 17.1, 17.9, 0.001, 0.01, -0.3, 180.0}) {
        a.push_back(x);
    }
    return a;
}

// The corner windows that RectIsPicture reads decide as every pixel does: MIN and rectangles around it.
TEST(CropPlan, PictureCheckAgreesWithEveryPixel)
{
    // Small frames, since the reference visits each pixel for up to 36 rectangles per plan. They
    // mix odd and even sides, which round differently when halved for chroma.
    const int32_t sizes[][2] = {{17, 9}, {3, 3}, {5, 4}, {6, 3}, {33, 21}, {64, 48}, {65, 49}, {130, 67}};
    int32_t disagreements = 0;
    int32_t checked = 0;
    for (const auto& size : sizes) {
        for (double angle : TableAngles()) {
            for (bool yuv : {true, false}) {
                rc::CropPlan plan{};
                // The result is not read, because rectangles are worth comparing even where no
                // plan comes out. The plan starts zeroed, and RectInsideFrame below drops
                // candidates that do not fit the frame.
                rc::PlanCrop(angle, size[0], size[1], yuv, &plan);
                const rc::RotatedFrame f{rc::ToFloat(plan.kernel.cosine), rc::ToFloat(plan.kernel.sine), size[0],
                                         size[1], yuv};
                for (int32_t l = 0; l <= 4; l += 2) {
                    for (int32_t t = 0; t <= 4; t += 2) {
                        for (int32_t shrink = 0; shrink <= 6; shrink += 2) {
                            // Offset and shrink vary separately, so candidates fall on both sides
                            // of the limit: with l = 4 and shrink = 0 the rectangle reaches 4
                            // columns past MIN's right edge, while l = 2 and shrink = 4 lies 2
                            // columns inside on both sides.
                            const TagRect r{plan.min.left + l, plan.min.top + t, plan.min.width - shrink,
                                            plan.min.height - shrink};
                            if (!rc::RectInsideFrame(r, size[0], size[1], 1)) {
                                continue;
                            }
                            ++checked;
                            if (rc::RectIsPicture(f, r) != EveryPixelIsPicture(f, r)) {
                                ++disagreements;
                                ADD_FAILURE() << size[0] << "x" << size[1] << (yuv ? " NV12" : " Y8") << " at "
                                              << angle << ": " << r.left << "," << r.top << "," << r.width << ","
                                              << r.height;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
    // Guards against an empty pass: if the frame test dropped nearly all candidates, zero
    // disagreements would prove nothing.
    EXPECT_GT(checked, 1000);
}

// The CPU side of the constant-frame test, for every angle of the table: the used rectangle is even, lies at
// most 4 pixels a side inside MIN, holds only picture, and differs from MIN only where MIN does not. From about
// 10000 pixels a side MIN's own corner arithmetic (float, corners truncated to integers) misses by more: at
// 16000x12000 and -13 degrees its top-left corner samples the source 5.04 columns left of the picture, and the
// used rectangle lies 6 pixels inside there.
TEST(CropPlan, UsedRectangleIsPictureAndCloseToMin)
{
    const int32_t sizes[][2] = {{4000, 3000}, {1920, 1080}, {1080, 1920}, {640, 480}, {641, 481},
                                {17, 9},      {3, 3},       {16000, 12000}, {16384, 16384}, {4096, 3072}};
    for (const auto& size : sizes) {
        for (double angle : TableAngles()) {
            for (bool yuv : {true, false}) {
                SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << (yuv ? " NV12" : " Y8") << " at "
                                                << angle);
                rc::CropPlan plan{};
                const rc::CropPlanResult result = rc::PlanCrop(angle, size[0], size[1], yuv, &plan);
                // Identity plans are skipped because they use the whole frame, which may be odd:
                // 641x481 at 0 degrees would fail the evenness check below.
                if (result != rc::CropPlanResult::kOk || plan.identity) {
                    continue;
                }
                const TagRect& u = plan.used;
                const TagRect& m = plan.min;
                for (int32_t v : {u.left, u.top, u.width, u.height}) {
                    ASSERT_EQ(v % 2, 0);
                }
                // Left, top, right and bottom distance from MIN to the used rectangle. With MIN
                // {110, 160, 3778, 2678}, a used rectangle {112, 162, 3774, 2674} would give 2 on
                // each side. A negative value would mean that it sticks out of MIN.
                const int32_t insets[] = {u.left - m.left, u.top - m.top, m.left + m.width - u.left - u.width,
                                          m.top + m.height - u.top - u.height};
                const int32_t bound = std::max(size[0], size[1]) < 10000 ? 4 : 6;
                for (int32_t inset : insets) {
                    ASSERT_GE(inset, 0);
                    ASSERT_LE(inset, bound);
                }
                const rc::RotatedFrame f{rc::ToFloat(plan.kernel.cosine), rc::ToFloat(plan.kernel.sine), size[0],
                                         size[1], yuv};
                ASSERT_TRUE(rc::RectIsPicture(f, u));
                // Works in both directions: MIN is kept when it holds only picture, and given up
                // when it does not, so a needless shrink fails as well.
                ASSERT_EQ(rc::SameRect(u, m), rc::RectIsPicture(f, m));
                // The full pixel scan is slow, so it is limited to frames of at most 1920 * 1080
                // pixels and to even angles. For negative even angles fmod returns -0.0, which
                // still equals 0.0.
                if (static_cast<int64_t>(size[0]) * size[1] <= 1920 * 1080 && std::fmod(angle, 2.0) == 0.0) {
                    ASSERT_TRUE(EveryPixelIsPicture(f, u));
                }
            }
        }
    }
}

// Where MIN is inside the frame but has no picture-only rectangle of two pixels or more, nothing is used.
TEST(CropPlan, TinyFramesAtAnAngleLeaveNothing)
{
    // The two results name different stages: at 5 degrees a 3x3 frame has a MIN but no usable
    // rectangle within it, whereas at 40 degrees the plan already fails for lack of a MIN inside
    // the frame.
    rc::CropPlan plan{};
    EXPECT_EQ(rc::PlanCrop(5.0, 3, 3, true, &plan), rc::CropPlanResult::kNoPictureRect);
    EXPECT_EQ(rc::PlanCrop(40.0, 4000, 3000, true, &plan), rc::CropPlanResult::kNoMinRect);
}

}  // namespace

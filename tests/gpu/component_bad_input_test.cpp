// Records a host may get wrong, through AlgoRotateCrop, on frames fenced in by inaccessible pages and a
// pattern after their end: each gives its code, none crashes, none reads or writes outside the frame, and a
// refused frame is left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gpu/component_fixture.h"
#include "guarded_frame.h"
#include "support/named_cases.h"

namespace {

using rctest::kLuma;
using rctest::kNv12;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fields are filled by position in the tables below, so a new one belongs at the end, with a
// default, or existing rows shift.
struct Row {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t stride;
    rc::FrameFormat format;
    double angle;
    // What AlgoRotateCrop must return: 0 for a processed frame, anything else for a refusal, which
    // also turns on the unchanged-frame check in Expect.
    int32_t code;
    // Bytes of the frame the host really has, also its size field; 0: what the geometry needs.
    int64_t bytes = 0;
    // Changes the finished record just before the call, for faults the columns can't express, such
    // as a null pointer.
    std::function<void(TagAlgoRotateCropInfo&)> tweak = nullptr;
};

// What the record check asks of the frame: stride × height, tripled and then halved for NV12 (one byte more
// than stride × rows(height) for some odd heights).
int64_t NeededBytes(const Row& r)
{
    // Widened before multiplying: 65536 × 65536 is 2^32, which 32 bits can't hold.
    const int64_t plane = static_cast<int64_t>(r.stride) * r.height;
    // Tripled before halving, since the order matters for odd products: a 3x3 NV12 frame gives 9 ×
    // 3 / 2 = 13, while halving first would give 12.
    return r.format == rc::FrameFormat::kNv12 ? plane * 3 / 2 : plane;
}

class ComponentBadInputTest : public ::testing::Test {
protected:
    // The component has to be running before a case, because without an instance AlgoRotateCrop
    // answers -994 and hides the code the row is about. The record used here is a valid one; its
    // frame lives only until the end of this method.
    void SetUp() override
    {
        const rctest::HostFrame frame(rctest::FrameGeometry{64, 48, 64, rctest::kNv12});
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 0.0);
        ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
    }
    void TearDown() override
    {
        // Stopping needs no frame: a zeroed record of the right size is enough.
        TagAlgoRotateCropInfo info{};
        EXPECT_EQ(DestoryRotateComponent(&info, sizeof(info)), 0);
        vxa_dmabuf_release_pool();
    }

    // Builds a fenced frame and a record from the row, makes one call, then checks the code, the
    // fence and, for a refusal, the pixels. It needs the instance started by SetUp.
    void Expect(const Row& r)
    {
        SCOPED_TRACE(r.name);
        const int64_t needed = NeededBytes(r);
        // An explicit size wins. Otherwise the frame gets what the geometry needs, if that lies
        // between 1 byte and just under 16 MiB; a zero, negative or larger need falls back to
        // 4096, so an absurd geometry never turns into an absurd allocation.
        const int64_t bytes = r.bytes != 0 ? r.bytes : (needed > 0 && needed < (1 << 24) ? needed : 4096);
        rctest::GuardedFrame frame(static_cast<size_t>(bytes));
        ASSERT_NE(frame.Data(), nullptr);
        for (int64_t i = 0; i < bytes; ++i) {
            // The cast wraps at 256, and as 7 is odd the values repeat only every 256 bytes, so
            // neighbouring bytes differ and shifted content shows up.
            frame.Data()[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        const std::vector<uint8_t> before(frame.Data(), frame.Data() + bytes);
        TagAlgoRotateCropInfo info{};
        info.clFilePath = rctest::KernelDir().c_str();
        info.memAllocator = vxa_dmabuf_allocator();
        info.rotationA = r.angle;
        info.isYUV = rc::YuvFlag(r.format);
        info.srcYuv = frame.Data();
        info.ibufSrcYuv = frame.Ibuf();
        info.size = static_cast<int32_t>(bytes);
        info.width = r.width;
        info.height = r.height;
        info.stride = r.stride;
        // Runs last so that its change is not overwritten. With size set to -1, the real buffer
        // still holds its 4608 bytes.
        if (r.tweak) {
            r.tweak(info);
        }
        // A mismatch here doesn't end the case, so the fence and the pixels are still checked
        // after a wrong code.
        EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), r.code);
        EXPECT_TRUE(frame.FenceIntact()) << "written past the frame";
        // Accepted frames are not compared, as the component writes its result into the same
        // buffer.
        if (r.code != 0) {
            EXPECT_EQ(std::vector<uint8_t>(frame.Data(), frame.Data() + bytes), before) << "refused frame changed";
        }
    }
};

// A null record and record sizes other than 124 are refused by every entry point: Component/ComponentRefusal
// and Component/ComponentWrongRecordSize (component_rotate_crop_test.cpp), one named case a size.

// A row's name as a test name.
struct RowName {
    // gtest takes only letters, digits and underscores in these names and wants them unique within
    // a suite, so row names must still differ once Identifier has converted them.
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return rctest::Identifier(info.param.name);
    }
};

class ComponentBadRecord : public ComponentBadInputTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ComponentBadRecord, IsRefusedAndTheFrameLeftAsItWas) { Expect(GetParam()); }

// A 64x48 NV12 frame needs 64 × 48 × 3 / 2 = 4608 bytes, so most bad geometries come with that
// much real memory and the short row with 4607. 65536 × 65536 is 0 in 32 bits, and 46341 × 46341 =
// 2147488281 is just past INT32_MAX. The last row needs exactly INT32_MAX bytes, which fits the
// type but not the 4608 on hand.
INSTANTIATE_TEST_SUITE_P(
    ComponentBadInputTest, ComponentBadRecord,
    ::testing::Values(
        Row{"null frame pointer", 64, 48, 64, kNv12, 5.0, -995, 0, [](auto& i) { i.srcYuv = nullptr; }},
        Row{"null descriptor", 64, 48, 64, kNv12, 5.0, -995, 0, [](auto& i) { i.ibufSrcYuv = nullptr; }},
        Row{"width 0", 0, 48, 64, kNv12, 5.0, -995, 4608},
        Row{"width -64", -64, 48, 64, kNv12, 5.0, -995, 4608},
        Row{"height 0", 64, 0, 64, kNv12, 5.0, -995, 4608},
        Row{"height -48", 64, -48, 64, kLuma, 5.0, -995, 4608},
        Row{"stride 0", 64, 48, 0, kNv12, 5.0, -995, 4608},
        Row{"stride -64", 64, 48, -64, kNv12, 5.0, -995, 4608},
        Row{"stride below width", 64, 48, 63, kNv12, 5.0, -995},
        Row{"size short by one byte", 64, 48, 64, kNv12, 5.0, -995, 64 * 72 - 1},
        Row{"size short by one byte single plane", 64, 48, 64, kLuma, 5.0, -995, 64 * 48 - 1},
        Row{"size field negative", 64, 48, 64, kNv12, 5.0, -995, 0, [](auto& i) { i.size = -1; }},
        Row{"rows overflow", 65536, 65536, 65536, kNv12, 5.0, -995, 4608},
        Row{"frame bytes beyond 2 GiB", 46341, 46341, 46341, kLuma, 5.0, -995, 4608},
        Row{"stride at the limit", 64, 48, INT32_MAX, kNv12, 5.0, -995, 4608},
        Row{"stride at the limit one row", 1, 1, INT32_MAX, kLuma, 5.0, -995, 4608}),
    RowName());

struct Angle {
    const char* name;
    double degrees;
};

class ComponentNoCropRectangle : public ComponentBadInputTest, public ::testing::WithParamInterface<Angle> {};

TEST_P(ComponentNoCropRectangle, IsRefused) { Expect(Row{"angle", 64, 48, 64, kNv12, GetParam().degrees, -995}); }

// 405 is 45 after a full turn and -225 is 135, so these repeat refused angles from outside one
// turn.
INSTANTIATE_TEST_SUITE_P(ComponentBadInputTest, ComponentNoCropRectangle,
                         ::testing::Values(Angle{"nan", kNaN}, Angle{"infinity", kInf}, Angle{"minus_infinity", -kInf},
                                           Angle{"45", 45.0}, Angle{"minus_45", -45.0}, Angle{"90", 90.0},
                                           Angle{"135", 135.0}, Angle{"405", 405.0}, Angle{"minus_225", -225.0}),
                         rctest::CaseName());

// At 30 degrees the kept rectangle is still inside a 4:3 frame; just beyond, it is not for every frame. Angles
// are taken modulo a turn: 1e30 degrees is 16, -1e30 is -16.
class ComponentEdgeOfTheRange : public ComponentBadInputTest, public ::testing::WithParamInterface<Angle> {};

// 400x300 is the 4:3 shape the limit is about; at stride 400 it takes 180000 bytes, well under the
// cap in Expect.
TEST_P(ComponentEdgeOfTheRange, IsProcessed) { Expect(Row{"angle", 400, 300, 400, kNv12, GetParam().degrees, 0}); }

// 355 and -355 amount to -5 and 5 degrees, so a large number alone must not cause a refusal.
INSTANTIATE_TEST_SUITE_P(ComponentBadInputTest, ComponentEdgeOfTheRange,
                         ::testing::Values(Angle{"30", 30.0}, Angle{"minus_30", -30.0}, Angle{"30_0001", 30.0001},
                                           Angle{"minus_30_0001", -30.0001}, Angle{"180", 180.0},
                                           Angle{"minus_180", -180.0}, Angle{"360", 360.0}, Angle{"355", 355.0},
                                           Angle{"minus_355", -355.0}, Angle{"1e30", 1e30},
                                           Angle{"minus_1e30", -1e30}),
                         rctest::CaseName());

class ComponentTinyAndOddFrame : public ComponentBadInputTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ComponentTinyAndOddFrame, GivesItsCode) { Expect(GetParam()); }

// The smallest sizes appear both turned and unturned: at 5 degrees they are refused, at 0 they
// pass. Their buffers are just as small, 1 byte for 1x1 NV12 and 13 for 3x3, so a read or write
// rounded up to even dimensions would leave the frame. The larger odd sizes must be processed;
// 65x49 at stride 80 takes 3920 × 3 / 2 = 5880 bytes.
INSTANTIATE_TEST_SUITE_P(ComponentBadInputTest, ComponentTinyAndOddFrame,
                         ::testing::Values(Row{"1x1", 1, 1, 1, kNv12, 5.0, -995},
                                           Row{"1x1 single plane", 1, 1, 1, kLuma, 5.0, -995},
                                           Row{"1x1 unrotated", 1, 1, 1, kNv12, 0.0, 0},
                                           Row{"2x2", 2, 2, 2, kNv12, 5.0, -995},
                                           Row{"2x2 single plane", 2, 2, 2, kLuma, 5.0, -995},
                                           Row{"2x2 unrotated", 2, 2, 2, kNv12, 0.0, 0},
                                           Row{"2x2 unrotated single plane", 2, 2, 2, kLuma, 0.0, 0},
                                           Row{"3x3 no pixel picture only", 3, 3, 3, kNv12, 5.0, -995},
                                           Row{"3x3 single plane no pixel picture only", 3, 3, 4, kLuma, 5.0, -995},
                                           Row{"3x3 unrotated", 3, 3, 3, kNv12, 0.0, 0},
                                           Row{"odd width", 63, 48, 64, kNv12, 5.0, 0},
                                           Row{"odd height", 64, 47, 64, kNv12, 5.0, 0},
                                           Row{"odd both single plane", 65, 49, 65, kLuma, 5.0, 0},
                                           Row{"odd both padded", 65, 49, 80, kNv12, -3.0, 0}),
                         RowName());

}  // namespace

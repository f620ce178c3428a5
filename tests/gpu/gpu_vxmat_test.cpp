// The image matrix: sizes, geometry checks, owning and borrowed pixels, views, offsets inside host
// buffers, and its memory object made through the shared instance.
#include <cstring>

#include "gpu_runtime_fixture.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "rotate_crop/vxmat.h"
#include "support/named_cases.h"

namespace {

// Each test here runs with the DMA-buffer allocator installed by SetUp, and TearDown releases that
// allocator's pool. The tests build matrices, allocate or borrow their pixels, and check the
// results through accessors, captured log text and the allocator's statistics. LiveBuffers is what
// shows ownership: a matrix that owns pixels adds one live buffer until it goes, while views and
// borrowed pixels leave the count alone. Memory objects also need InitOpencl to have run first,
// and the matrices that hold them go out of scope before DestroyOpencl.
class GpuVxMat : public ::testing::Test {
protected:
    void SetUp() override { SetMemAllocator(vxa_dmabuf_allocator()); }
    void TearDown() override { vxa_dmabuf_release_pool(); }
    // The count belongs to the allocator, not to one test, so callers compare it with a value
    // taken at their start instead of with zero.
    static uint32_t LiveBuffers()
    {
        vxa_dmabuf_stats_t stats{};
        vxa_dmabuf_get_stats(&stats);
        return stats.live_buffers;
    }
};

// The type is a plain int so that a case can hold values outside the enum, such as 10 and -1; the
// test casts it at the call.
struct ElementSize {
    const char* name;
    int type;
    int bytes;
};

class GpuVxMatElementSize : public GpuVxMat, public ::testing::WithParamInterface<ElementSize> {};

TEST_P(GpuVxMatElementSize, IsTheTypesWidth)
{
    EXPECT_EQ(VXMat::SizeOfMatData(static_cast<MAT_DataType>(GetParam().type)), GetParam().bytes);
}

// The last two cases lie on either side of the valid range and expect a width of 0, so that a size
// computed from a bad type comes out as zero bytes.
INSTANTIATE_TEST_SUITE_P(GpuVxMat, GpuVxMatElementSize,
                         ::testing::Values(ElementSize{"u8", MAT_U8, 1}, ElementSize{"s8", MAT_S8, 1},
                                           ElementSize{"u16", MAT_U16, 2}, ElementSize{"s16", MAT_S16, 2},
                                           ElementSize{"u32", MAT_U32, 4}, ElementSize{"s32", MAT_S32, 4},
                                           ElementSize{"u64", MAT_U64, 8}, ElementSize{"f64", MAT_F64, 8},
                                           ElementSize{"f16", MAT_F16, 2}, ElementSize{"f32", MAT_F32, 4},
                                           ElementSize{"past_the_last", 10, 0}, ElementSize{"minus_1", -1, 0}),
                         rctest::CaseName());

// The size is channels * height * stride * element width: 1 * 4 * 8 * 1 = 32. The width of 6 plays
// no part in it. Type 5 has four-byte elements, giving 128, and type 10 has width 0, giving 0.
TEST_F(GpuVxMat, DataSize)
{
    EXPECT_EQ(VXMat(1, 4, 6, 8, MAT_U8).GetDataSize(), 32);
    EXPECT_EQ(VXMat(1, 4, 6, 8, static_cast<MAT_DataType>(5)).GetDataSize(), 128);
    EXPECT_EQ(VXMat(1, 4, 6, 8, static_cast<MAT_DataType>(10)).GetDataSize(), 0);
    // Negative factors describe no pixels, even two of them.
    EXPECT_EQ(VXMat(-1, 4, 6, -8, MAT_U8).GetDataSize(), 0);
    VXMat empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetClMem(), nullptr);
}

// Create must check the new geometry before it lets go of anything: after each refusal the old
// pointer, stride and size still have to describe the same pixels.
TEST_F(GpuVxMat, BadGeometryKeepsWhatIsHeld)
{
    rctest::LogCapture log;
    // A zero stride passes through the constructor; it is Create that reports it.
    VXMat mat(1, 4, 6, 0, MAT_U8);
    EXPECT_EQ(mat.Create(), -995);
    EXPECT_TRUE(log.Contains("vxmat.cpp, Create, "));
    EXPECT_TRUE(log.Contains("The buffer size is not valibale, c:1, h:4, w:6, s:0"));
    ASSERT_EQ(mat.Create(1, 4, 6, 8, MAT_U8), 0);
    void* held = mat.Data();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(mat.Create(1, 4, 6, 0, MAT_U8), -995);
    EXPECT_EQ(mat.Data(), held);
    // The refused call asked for stride 0, so reading 8 here shows that its geometry was not
    // stored.
    EXPECT_EQ(mat.Stride(), 8);
    // Far too large for the 32-bit size field.
    EXPECT_EQ(mat.Create(4, 65536, 65536, 65536, MAT_U8), -995);
    // The product asked for was 4 * 65536 * 65536 * 65536 = 2^50, whose low 32 bits are all zero.
    EXPECT_EQ(mat.Data(), held);
    // 2^64 bytes, beyond 64-bit arithmetic too.
    EXPECT_EQ(mat.Create(4194304, 2097152, 1, 2097152, MAT_U8), -995);
    // Here 2^22 * 2^21 * 2^21 wraps to 0 in 64 bits, so looking only at the finished product would
    // not reveal the overflow.
    EXPECT_EQ(mat.Data(), held);
    EXPECT_EQ(mat.GetDataSize(), 32);
}

TEST_F(GpuVxMat, OwningBorrowedAndViews)
{
    const uint32_t before = LiveBuffers();
    {
        // The constructor only records the geometry; the live count rises with Create.
        VXMat owner(1, 16, 16, 16, MAT_U8);
        ASSERT_EQ(owner.Create(), 0);
        EXPECT_EQ(LiveBuffers(), before + 1);
        {
            // Copy construction yields a view on the same pixels. Its scope ends before the
            // owner's, so the next count shows what destroying a view does.
            VXMat view(owner);
            EXPECT_EQ(view.Data(), owner.Data());
            EXPECT_EQ(view.GetDataSize(), 256);
            EXPECT_EQ(view.GetClMem(), nullptr);
        }
        EXPECT_EQ(LiveBuffers(), before + 1) << "a view does not free the pixels";
        rctest::LogCapture log;
        // Creating again on a matrix that already owns pixels succeeds with a log line, and must
        // leave one live buffer, not two.
        ASSERT_EQ(owner.Create(), 0);
        EXPECT_TRUE(log.Contains("The original buffer is not nullptr"));
        EXPECT_EQ(LiveBuffers(), before + 1);
    }
    EXPECT_EQ(LiveBuffers(), before);

    // These pixels come from the allocator, so an address inside them can be traced back to its
    // buffer. They count as one live buffer until FreeAlign.
    auto* host = static_cast<unsigned char*>(MallocAlign(4096));
    {
        VXMat inside(host + 64, 1, 1, 64, 64, MAT_U8);
        EXPECT_EQ(inside.GetBufferOffset(), 64);
        VXMat fromIbuf;
        ASSERT_EQ(fromIbuf.Create(getIBufByAddr(host), 1, 64, 64, 64, MAT_U8), 0);
        EXPECT_EQ(fromIbuf.Data(), host);
        EXPECT_EQ(fromIbuf.GetBufferOffset(), 0);
        rctest::LogCapture log;
        // A stack array is unknown to the allocator: the matrix is still built, with offset 0 and
        // a logged hint.
        int foreign[4];
        VXMat outside(foreign, 1, 1, 4, 4, static_cast<MAT_DataType>(4));
        EXPECT_EQ(outside.GetBufferOffset(), 0);
        EXPECT_TRUE(log.Contains("please make sure the ptr from galloc"));
    }
    EXPECT_EQ(LiveBuffers(), before + 1) << "borrowed pixels stay the caller's";
    FreeAlign(host);
}

TEST_F(GpuVxMat, MemoryObjectThroughTheSharedInstance)
{
    // CreateClMem works through the shared instance, so this has to come first.
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), rctest::RuntimeKernels(), ""));
    {
        VXMat mat(1, 8, 64, 64, MAT_U8);
        ASSERT_EQ(mat.Create(), 0);
        ASSERT_TRUE(mat.CreateClMem(true));
        cl_mem first = mat.GetClMem();
        ASSERT_NE(first, nullptr);
        rctest::LogCapture log;
        // A second request returns true, but keeps the first handle and logs a warning.
        EXPECT_TRUE(mat.CreateClMem(false));
        EXPECT_EQ(mat.GetClMem(), first);
        EXPECT_TRUE(log.Contains("Warning: Create cl mem already."));
        EXPECT_TRUE(mat.FlushCache());
        EXPECT_TRUE(mat.InvalidateCache());
        EXPECT_TRUE(GetOpenCL()->Flush(mat));
        ASSERT_TRUE(GetOpenCL()->Finish());
        EXPECT_EQ(mat.GetClMem(), first) << "the matrix's own object outlives the batch";

        VXMat plain(1, 8, 64, 64, MAT_U8);
        ASSERT_EQ(plain.Create(), 0);
        EXPECT_TRUE(plain.CreateClBuffer(CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR));
        EXPECT_NE(plain.GetClMem(), nullptr);
        // Drops the earlier warning, so the next check sees only what the two releases log.
        log.Clear();
        mat.Release();
        plain.Release();
        EXPECT_FALSE(log.Contains("Release"));
        EXPECT_FALSE(mat.FlushCache());
        EXPECT_TRUE(log.Contains("cl = "));
    }
    DestroyOpencl();
    // Without the shared instance a matrix reports instead of touching it.
    VXMat late(1, 4, 4, 4, MAT_U8);
    // Pixels need no OpenCL, so Create still succeeds after the shared instance is gone; only the
    // memory object fails.
    ASSERT_EQ(late.Create(), 0);
    rctest::LogCapture log;
    EXPECT_FALSE(late.CreateClMem(false));
    EXPECT_TRUE(log.Contains("GetMemObj for "));
}

}  // namespace

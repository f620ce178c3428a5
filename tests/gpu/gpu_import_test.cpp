// Host DMA buffers as memory objects: whole buffers, pieces of one DMA buffer as sub-buffers of one
// cached parent, the per-batch cache, caller-owned objects, zero-copy visibility and cache maintenance.
#include <cstdio>
#include <cstring>

#include "dma_pieces.h"
#include "gpu_call_args.h"
#include "gpu_runtime_fixture.h"
#include "rotate_crop/vxmat.h"

namespace {

// Works on the allocator directly, so that the tests can compare memory objects and count what a
// batch holds. They end a batch with Finish, or with Clear when nothing has been launched.
class GpuImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // context.
        ASSERT_TRUE(gpu.ok);
        context = gpu.cl.GetContext();
    }
    void TearDown() override
    {
        // The arena size is a process-wide setting, so one made for a test is reset before the
        // pool is released and does not reach the next test.
        vxa_dmabuf_set_arena_size(0);
        vxa_dmabuf_release_pool();
    }
    QoC::VxAllocator& Alloc() { return *gpu.allocator; }

    rctest::DirectOpenCL gpu{false, ""};
    rctest::ClInfo info;
    cl_context context = nullptr;
};

TEST_F(GpuImportTest, WholeBufferWithCallersFlagsAndNoParent)
{
    auto* p = static_cast<unsigned char*>(MallocAlign(8192));
    ASSERT_NE(p, nullptr);
    vxa_ibuf* ib = getIBufByAddr(p);
    // Offset 0 means that the allocation starts its DMA buffer. It is imported directly, so no
    // parent is expected below.
    ASSERT_EQ(ib->getOffset(ib), 0u);
    cl_mem mem = Alloc().GetMemObj(context, p, 8192, CL_MEM_READ_ONLY, true);
    ASSERT_NE(mem, nullptr);
    // Masking all three access bits checks that the requested one is set and that neither of the
    // others is.
    EXPECT_EQ(info.Flags(mem) & (CL_MEM_READ_ONLY | CL_MEM_WRITE_ONLY | CL_MEM_READ_WRITE), CL_MEM_READ_ONLY);
    EXPECT_EQ(info.Parent(mem), nullptr);
    EXPECT_EQ(gpu.allocator->Parents(), 0u);
    // Same pointer again in the batch: the cached object for the same access; a kernel of the batch that
    // writes the buffer gets an object of its own (a read-only one must not be written, nor a write-only one
    // read by a later kernel of the batch).
    EXPECT_EQ(Alloc().GetMemObj(context, p, 8192, CL_MEM_READ_ONLY, true), mem);
    cl_mem written = Alloc().GetMemObj(context, p, 8192, CL_MEM_WRITE_ONLY, true);
    ASSERT_NE(written, nullptr);
    EXPECT_NE(written, mem);
    EXPECT_EQ(info.Flags(written) & (CL_MEM_READ_ONLY | CL_MEM_WRITE_ONLY | CL_MEM_READ_WRITE), CL_MEM_WRITE_ONLY);
    EXPECT_EQ(Alloc().GetMemObj(context, p, 8192, CL_MEM_WRITE_ONLY, true), written);
    // Two objects now share this host address, so a lookup by address alone may give either.
    const cl_mem byAddress = Alloc().GetMemObjByAddr(p);
    EXPECT_TRUE(byAddress == mem || byAddress == written);
    // Four requests made two objects: the cache distinguishes them by access as well as by
    // address.
    EXPECT_EQ(gpu.allocator->Imports(), 2u);
    ASSERT_TRUE(gpu.cl.Finish());
    EXPECT_EQ(gpu.allocator->Imports(), 0u);
    // A read-write import serves either access.
    cl_mem both = Alloc().GetMemObj(context, p, 8192, CL_MEM_READ_WRITE, true);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(Alloc().GetMemObj(context, p, 8192, CL_MEM_READ_ONLY, true), both);
    EXPECT_EQ(Alloc().GetMemObj(context, p, 8192, CL_MEM_WRITE_ONLY, true), both);
    // Three requests, one object: the read-write import also answered the read-only and the
    // write-only request.
    EXPECT_EQ(gpu.allocator->Imports(), 1u);
    ASSERT_TRUE(gpu.cl.Finish());
    EXPECT_EQ(gpu.allocator->Imports(), 0u);
    EXPECT_EQ(Alloc().GetMemObjByAddr(p), nullptr);
    FreeAlign(p);
}

TEST_F(GpuImportTest, PiecesShareOneReadWriteParent)
{
    rctest::DmaPieces pieces;
    // A fatal assertion inside the helper only leaves the helper; this wrapper also stops the
    // test, so the pieces are not used half made.
    ASSERT_NO_FATAL_FAILURE(rctest::CarveTwoPieces(&pieces));
    const auto [a, b, ia, ib] = pieces;
    // With a non-zero offset neither piece starts its DMA buffer, so both have to become
    // sub-buffers.
    ASSERT_NE(ia->getOffset(ia), 0u);
    ASSERT_NE(ib->getOffset(ib), 0u);

    cl_mem ma = Alloc().GetMemObj(context, a, 4096, CL_MEM_READ_ONLY, true);
    // The first piece was given by address and this one by descriptor; both routes must lead to
    // the same parent.
    cl_mem mb = Alloc().GetMemObj(context, *ib, 4096, CL_MEM_WRITE_ONLY, true);
    ASSERT_NE(ma, nullptr);
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(gpu.allocator->Parents(), 1u);
    cl_mem parent = info.Parent(ma);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(info.Parent(mb), parent);
    // OpenCL does not let a sub-buffer have access that its parent lacks, so a parent shared by a
    // read-only and a write-only piece has to be read-write.
    EXPECT_EQ(info.Flags(parent) & CL_MEM_READ_WRITE, CL_MEM_READ_WRITE);
    // The parent spans the whole DMA buffer, not just the pieces asked for, and each piece's
    // origin is its offset in that buffer.
    EXPECT_EQ(info.Size(parent), ia->getTotalSize(ia));
    EXPECT_EQ(info.Flags(ma) & CL_MEM_READ_ONLY, CL_MEM_READ_ONLY);
    EXPECT_EQ(info.Flags(mb) & CL_MEM_WRITE_ONLY, CL_MEM_WRITE_ONLY);
    EXPECT_EQ(info.Offset(ma), ia->getOffset(ia));
    EXPECT_EQ(info.Offset(mb), ib->getOffset(ib));

    // The next batch makes new sub-buffers of the same parent.
    Alloc().Clear();
    // Clearing the batch drops the sub-buffers but not the parent, which the next request finds
    // again.
    EXPECT_EQ(gpu.allocator->Imports(), 0u);
    cl_mem again = Alloc().GetMemObj(context, a, 4096, CL_MEM_READ_WRITE, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(info.Parent(again), parent);
    EXPECT_EQ(gpu.allocator->Parents(), 1u);
    // The batch is cleared before the pieces are freed, so no cached sub-buffer is left on memory
    // that has gone back.
    Alloc().Clear();
    FreeAlign(a);
    FreeAlign(b);
}

TEST_F(GpuImportTest, CallerOwnedObjectsSurviveClear)
{
    auto* p = static_cast<unsigned char*>(MallocAlign(4096));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0, 4096);
    // Going through the OpenCL object instead of its allocator gives an object that belongs to the
    // caller. It is not counted among the batch's imports, and the finish leaves it alone.
    cl_mem owned = gpu.cl.GetMemObj(p, 4096, CL_MEM_READ_WRITE, true);
    cl_mem plain = gpu.cl.GetMemObj(getIBufByAddr(p), 4096, CL_MEM_READ_ONLY);
    ASSERT_NE(owned, nullptr);
    ASSERT_NE(plain, nullptr);
    // Separate requests for the same memory give separate objects here, so each needs its own
    // release.
    EXPECT_NE(owned, plain);
    EXPECT_EQ(gpu.allocator->Imports(), 0u);
    ASSERT_TRUE(gpu.cl.Finish());
    // Still valid after the batch ended: the caller gives them back.
    EXPECT_EQ(info.Size(owned), 4096u);
    EXPECT_TRUE(gpu.cl.ReleaseMemObj(owned));
    EXPECT_TRUE(gpu.cl.ReleaseMemObj(plain));
    EXPECT_FALSE(gpu.cl.ReleaseMemObj(nullptr));
    FreeAlign(p);
}

TEST_F(GpuImportTest, KernelWritesAreVisibleAtTheHostAddress)
{
    // Call creates its kernel by name, so the program that holds add_bytes has to be built first.
    ASSERT_TRUE(gpu.cl.BuildCLFile(rctest::RuntimeKernels()));
    constexpr size_t n = 4096;
    auto* in = static_cast<unsigned char*>(MallocAlign(n));
    auto* out = static_cast<unsigned char*>(MallocAlign(n));
    std::memset(in, 7, n);
    std::memset(out, 0, n);
    QoC::OpenCL::Arg args[] = {rctest::MemPtr(in, n, CL_MEM_READ_ONLY),
                               rctest::MemPtr(out, n, CL_MEM_WRITE_ONLY), rctest::Int(100)};
    QoC::OpenCL::WorkGroup wg;
    wg.workDim = 1;
    // Only the global size is set. The local sizes stay null, so Call must also accept a work
    // group without them.
    wg.globalWorkSizes.reset(new size_t[1]{n});
    ASSERT_TRUE(gpu.cl.Call("add_bytes", wg, args, 3));
    ASSERT_NE(Alloc().GetMemObjByAddr(out), nullptr);
    // No read-back: the result is read straight from the host's buffer.
    ASSERT_TRUE(gpu.cl.FinishAndInvalidate(out));
    for (size_t i = 0; i < n; ++i) {
        // 7 from the input plus the argument 100; the output was cleared, so a stale byte would
        // read 0.
        ASSERT_EQ(out[i], 107) << i;
    }
    FreeAlign(in);
    FreeAlign(out);
}

// A descriptor over a host buffer whose answers the test chooses.
struct FakeIbuf {
    // The descriptor's functions get nothing but the descriptor, so the answers live in static
    // members. They are shared by all fake descriptors and outlast a test, so a test sets them
    // before use.
    static inline int fd = 0;
    static inline bool cacheResult = true;
    static inline void* addr = nullptr;
    static void* Addr(vxa_ibuf*) { return addr; }
    // Serves as both the size and the total size. Together with offset 0, the fake looks like a
    // whole 64-byte buffer and not a piece.
    static uint32_t Size(vxa_ibuf*) { return 64; }
    static int Fd(vxa_ibuf*) { return fd; }
    // Answers for flush and invalidate alike, so one switch makes both fail.
    static bool Cache(vxa_ibuf*) { return cacheResult; }
    static uint32_t Zero(vxa_ibuf*) { return 0; }
    static int Id(vxa_ibuf*) { return 1; }
    static vxa_ibuf Make()
    {
        vxa_ibuf ib{};
        ib.getAddr = Addr;
        ib.getSize = Size;
        ib.getShareFD = Fd;
        ib.invalidateCache = Cache;
        ib.flushCache = Cache;
        ib.getOffset = Zero;
        ib.getTotalSize = Size;
        ib.getBufferId = Id;
        return ib;
    }
};

TEST_F(GpuImportTest, RefusedDescriptorsAndCacheMaintenance)
{
    rctest::LogCapture log;
    unsigned char local[64];
    FakeIbuf::addr = local;
    FakeIbuf::fd = 0;
    vxa_ibuf ib = FakeIbuf::Make();
    // A shared descriptor of 0 counts as invalid, so the import is refused before a memory object
    // is made.
    EXPECT_EQ(Alloc().GetMemObj(context, ib, 64, CL_MEM_READ_ONLY, true), nullptr);
    EXPECT_TRUE(log.Contains("GetMemObj, getShareFD: shared fd is invalid"));
    // The same fake with importing turned off fails for another reason, with its own message.
    EXPECT_EQ(Alloc().GetMemObj(context, ib, 64, CL_MEM_READ_ONLY, false), nullptr);
    EXPECT_TRUE(log.Contains("GetMemObj: ibuffer is not ion buffer."));
    // The cast selects the overload that takes a descriptor; a bare nullptr would not say which
    // pointer type is meant.
    EXPECT_EQ(Alloc().GetMemObjInterface(context, static_cast<const vxa_ibuf*>(nullptr), 64, CL_MEM_READ_ONLY),
              nullptr);
    EXPECT_TRUE(log.Contains("GetMemObjInterface: get_ibuf:"));

    // A null address means that there is nothing to maintain, which is a success and not an error.
    EXPECT_TRUE(gpu.cl.Flush(nullptr));
    EXPECT_TRUE(gpu.cl.Invalidate(nullptr));
    EXPECT_TRUE(gpu.cl.FinishAndInvalidate(static_cast<const void*>(nullptr)));
    EXPECT_TRUE(gpu.cl.Invalidate(ib));
    FakeIbuf::cacheResult = false;
    EXPECT_FALSE(gpu.cl.Invalidate(ib));
    EXPECT_TRUE(log.Contains("Invalidate: allocator failed to invalidate"));
    EXPECT_FALSE(gpu.cl.Flush(ib));
    EXPECT_TRUE(log.Contains("Flush: allocator failed to flush"));
    // Set back to true so that the next failure comes from the address, which has no descriptor in
    // the bridge, and not from the fake's answer.
    FakeIbuf::cacheResult = true;
    EXPECT_FALSE(gpu.cl.Flush(local));
    EXPECT_TRUE(log.Contains("Flush, get_ibuf: ibuf is null"));
    EXPECT_TRUE(log.Contains("Flush: allocator failed to flush"));

    // An OpenCL object that was never initialised has no allocator. A null address still succeeds,
    // as it needs none, while a descriptor is refused.
    QoC::OpenCL bare;
    EXPECT_TRUE(bare.Flush(nullptr));
    EXPECT_FALSE(bare.Flush(ib));
    EXPECT_TRUE(log.Contains("Flush: allocator is null"));
}

TEST_F(GpuImportTest, FailingReadBackStillClears)
{
    rctest::LogCapture log;
    auto* p = static_cast<unsigned char*>(MallocAlign(4096));
    cl_mem mem = Alloc().GetMemObj(context, p, 4096, CL_MEM_READ_WRITE, true);
    ASSERT_NE(mem, nullptr);
    unsigned char copy[4096];
    // The bytes are written after the import, so reading back 9 shows that the object has no
    // earlier copy of the memory.
    std::memset(p, 9, 4096);
    ASSERT_TRUE(gpu.cl.FinishAndReadBuffer(copy, sizeof(copy), mem));
    EXPECT_EQ(copy[4095], 9);
    EXPECT_EQ(gpu.allocator->Imports(), 0u);

    // The finish above gave the object back with its batch, so a new one is needed for the failing
    // read.
    mem = Alloc().GetMemObj(context, p, 4096, CL_MEM_READ_WRITE, true);
    // Asks for 8192 bytes of a 4096-byte object, which OpenCL refuses with an invalid value.
    EXPECT_FALSE(gpu.cl.FinishAndReadBuffer(copy, sizeof(copy) * 2, mem));
    EXPECT_TRUE(log.Contains("Read from gpu for "));
    EXPECT_TRUE(log.Contains("errinfo:Invalid value"));
    EXPECT_TRUE(log.Contains("Read buffer("));
    // The batch is cleared although the read failed, so an error does not leave imports behind.
    EXPECT_EQ(gpu.allocator->Imports(), 0u);
    FreeAlign(p);
}

TEST_F(GpuImportTest, PlainBuffersImagesAndHostMemory)
{
    rctest::LogCapture log;
    EXPECT_EQ(Alloc().GetMemObj(context, nullptr, 64, CL_MEM_READ_WRITE, false), nullptr);
    EXPECT_TRUE(log.Contains("Input cpuBuf is nullptr."));
    EXPECT_TRUE(log.Contains("[GPU]:create (nil) error."));
    unsigned char host[256] = {};
    cl_mem plain = Alloc().GetMemObj(context, host, 256, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, false);
    ASSERT_NE(plain, nullptr);
    // Made without importing, the object is counted as a buffer and not as an import, but the
    // finish below gives it back all the same.
    EXPECT_EQ(gpu.allocator->Buffers(), 1u);
    EXPECT_EQ(Alloc().GetMemObj(context, host, -1, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, false), nullptr);
    EXPECT_TRUE(log.Contains("error. status = "));
    const cl_image_format format = {CL_R, CL_UNSIGNED_INT8};
    cl_image_desc desc{};
    // Width and height stay 0, which is not a valid size for a 2D image, so its creation fails.
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    EXPECT_EQ(Alloc().GetClImage(context, nullptr, format, desc, CL_MEM_READ_ONLY), nullptr);
    EXPECT_TRUE(log.Contains("[GPU]:clCreateImage error."));
    ASSERT_TRUE(gpu.cl.Finish());
    EXPECT_EQ(gpu.allocator->Buffers(), 0u);

    EXPECT_EQ(Alloc().FastMalloc(0), nullptr);
    // Beyond the host's 32-bit sizes: refused, never asked for as its low bits.
    EXPECT_EQ(Alloc().FastMalloc((size_t{1} << 32) + 4096), nullptr);
    // 4294971392 is 2^32 + 4096. Cut to 32 bits it would be 4096, a size that the next call is
    // granted, so a truncated request would have looked like a success.
    EXPECT_TRUE(log.Contains("FastMalloc: failed to alloc buffer of size 4294971392"));
    void* fast = Alloc().FastMalloc(4096);
    ASSERT_NE(fast, nullptr);
    // Not registered with the bridge: the invalidate that follows the allocation finds no descriptor.
    EXPECT_TRUE(log.Contains("Invalidate, get_ibuf: ibuf is null"));
    Alloc().FastFree(fast);
    // Freeing null is accepted and does nothing.
    Alloc().FastFree(nullptr);
}

TEST(GpuAllocatorLifecycle, UnreleasedAndUninitialisedAllocators)
{
    // A plain test without the fixture, because it releases the OpenCL object itself partway
    // through. It therefore selects the host allocator and releases the pool on its own.
    SetMemAllocator(vxa_dmabuf_allocator());
    rctest::DirectOpenCL gpu(false, "");
    ASSERT_TRUE(gpu.ok);
    auto* p = static_cast<unsigned char*>(MallocAlign(4096));
    rctest::LogCapture log;
    {
        rctest::InspectableAllocator allocator;
        // Without a loader the allocator has no OpenCL functions to call, so each use below must
        // refuse and log instead of going on.
        allocator.SetLoader(nullptr);
        EXPECT_EQ(allocator.GetMemObj(gpu.cl.GetContext(), p, 4096, CL_MEM_READ_ONLY, true), nullptr);
        EXPECT_TRUE(log.Contains("GetMemObj: allocator is empty"));
        allocator.Clear();
        EXPECT_TRUE(log.Contains("Clear: allocator is null"));
        EXPECT_EQ(allocator.FastMalloc(16), nullptr);
        EXPECT_TRUE(log.Contains("FastMalloc: allocator is null"));
        EXPECT_FALSE(allocator.Init(nullptr));
        EXPECT_TRUE(log.Contains("Init: allocator is null"));
    }
    // Checked after the block, since the message comes from the destructor.
    EXPECT_TRUE(log.Contains("~VxAllocator: allocator is null"));
    // An allocator destroyed with objects of an unfinished batch names their host addresses.
    rctest::InspectableAllocator* owned = gpu.allocator;
    // No finish follows, so this import is still held when Release destroys the allocator. The
    // pointer in owned must not be used after that.
    ASSERT_NE(owned->GetMemObj(gpu.cl.GetContext(), p, 4096, CL_MEM_READ_ONLY, true), nullptr);
    gpu.cl.Release();
    char text[64];
    // The address is printed with %p, as the log does, so that the two texts can be compared.
    std::snprintf(text, sizeof(text), "~VxAllocator: addr(%p)'s clmem is not release.", static_cast<void*>(p));
    EXPECT_TRUE(log.Contains(text)) << text;
    // Freed only after Release, because until then the unfinished import still refers to this
    // memory.
    FreeAlign(p);
    vxa_dmabuf_release_pool();
}

}  // namespace

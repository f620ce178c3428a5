// The emulated host allocator: real memfd-backed DMA buffers behind the host allocator record.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "support/test_env.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace {

// Fixture around the one allocator record that vxa_dmabuf_allocator returns. Arena size and pool
// outlive a single test, so TearDown resets both; live_ lists the pointers still to be freed.
class DmaBufTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Pieces go back first, since the pool can be emptied only of buffers nobody holds. Arena
        // size 0 brings back one DMA buffer per allocation for the next test.
        for (void* p : live_) {
            host_->free(p, "TEST", nullptr);
        }
        vxa_dmabuf_set_arena_size(0);
        vxa_dmabuf_release_pool();
    }
    void* Alloc(int32_t size)
    {
        vxa_mem_attr_t attr = {{0, 1}};
        void* p = host_->alloc(size, "TEST", &attr);
        // Refused sizes return null and are not recorded, so TearDown never frees a null pointer.
        if (p != nullptr) {
            live_.push_back(p);
        }
        return p;
    }
    // Takes only a pointer that Alloc returned and that has not been freed since: erase needs a
    // valid iterator, and the entry must go or TearDown would free the piece a second time.
    void Free(void* p)
    {
        EXPECT_EQ(host_->free(p, "TEST", nullptr), 0);
        live_.erase(std::find(live_.begin(), live_.end(), p));
    }
    vxa_ibuf* Ibuf(void* p) { return host_->getIbuf(p); }
    static vxa_dmabuf_stats_t Stats()
    {
        vxa_dmabuf_stats_t stats{};
        vxa_dmabuf_get_stats(&stats);
        return stats;
    }

    vxa_algo_mem_allocator_t* host_ = vxa_dmabuf_allocator();
    std::vector<void*> live_;
};

TEST_F(DmaBufTest, WholeBufferDescribesItsOwnMemfd)
{
    // Not a multiple of the page size, so the checks show that both the descriptor and the memfd
    // report exactly 10000 bytes, with no rounding up.
    const int32_t size = 10000;
    void* a = Alloc(size);
    void* b = Alloc(size);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    vxa_ibuf* ia = Ibuf(a);
    ASSERT_NE(ia, nullptr);
    EXPECT_EQ(ia->getAddr(ia), a);
    EXPECT_EQ(ia->getSize(ia), static_cast<uint32_t>(size));
    EXPECT_EQ(ia->getOffset(ia), 0u);
    EXPECT_EQ(ia->getTotalSize(ia), static_cast<uint32_t>(size));
    EXPECT_TRUE(ia->flushCache(ia));
    EXPECT_TRUE(ia->invalidateCache(ia));

    int fd = ia->getShareFD(ia);
    ASSERT_GT(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, size);

    vxa_ibuf* ib = Ibuf(b);
    EXPECT_NE(ib->getShareFD(ib), fd);
    EXPECT_NE(ib->getBufferId(ib), ia->getBufferId(ia));
}

// Not coherent with the device: the host's writes reach the DMA buffer only when flushed, whole cache lines
// of them; the device's writes reach the host only when invalidated, which drops what was not flushed.
TEST_F(DmaBufTest, NonCoherentBufferMovesBytesOnlyThroughCacheMaintenance)
{
    const rctest::ScopedEnv nonCoherent("ROTATE_CROP_EMU_NONCOHERENT", "1");
    vxa_dmabuf_set_arena_size(1 << 16);
    auto* p = static_cast<unsigned char*>(Alloc(8192));
    ASSERT_NE(p, nullptr);
    vxa_ibuf* ib = Ibuf(p);
    const uint32_t offset = ib->getOffset(ib);
    // Maps the DMA buffer from its start and adds the piece's offset afterwards, as a device given
    // the fd and the offset would. The piece is carved from an arena, so its offset need not be 0.
    void* mapped = mmap(nullptr, ib->getTotalSize(ib), PROT_READ | PROT_WRITE, MAP_SHARED, ib->getShareFD(ib), 0);
    ASSERT_NE(mapped, MAP_FAILED);
    unsigned char* device = static_cast<unsigned char*>(mapped) + offset;

    p[100] = 7;
    EXPECT_EQ(device[100], 0) << "still in the host's caches";
    EXPECT_TRUE(ib->flushCache(ib));
    EXPECT_EQ(device[100], 7);

    device[5000] = 9;
    // Byte 200 lies well away from bytes 100 and 5000, so its loss comes from the invalidation and
    // not from a shared line. Byte 100 was flushed earlier.
    p[200] = 3;  // written by the host and never flushed
    EXPECT_EQ(p[5000], 0) << "the host still sees its cached line";
    EXPECT_TRUE(ib->invalidateCache(ib));
    EXPECT_EQ(p[5000], 9);
    EXPECT_EQ(p[200], 0) << "an invalidation drops what the host had not flushed";
    EXPECT_EQ(device[200], 0);

    device[6000] = 1;   // the device writes one byte of a line ...
    p[6001] = 2;        // ... whose neighbour the host writes
    EXPECT_TRUE(ib->flushCache(ib));
    EXPECT_EQ(device[6001], 2);
    EXPECT_EQ(device[6000], 0) << "a flush writes back the host's whole line";
    // The length comes from the descriptor, so this has to run before TearDown frees the piece.
    munmap(mapped, ib->getTotalSize(ib));
}

TEST_F(DmaBufTest, SecondMappingOfTheFdSharesTheBytes)
{
    auto* p = static_cast<unsigned char*>(Alloc(8192));
    ASSERT_NE(p, nullptr);
    vxa_ibuf* ib = Ibuf(p);
    // With no arena set the piece starts at offset 0 of its memfd, so index n means the same byte
    // in both mappings. No flush is needed in the default, coherent mode.
    void* other = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, ib->getShareFD(ib), 0);
    ASSERT_NE(other, MAP_FAILED);
    static_cast<unsigned char*>(other)[8191] = 0x5a;
    p[17] = 0xa5;
    EXPECT_EQ(p[8191], 0x5a);
    EXPECT_EQ(static_cast<unsigned char*>(other)[17], 0xa5);
    munmap(other, 8192);
}

TEST_F(DmaBufTest, CarvedPiecesShareOneDmaBufferAtAlignedOffsets)
{
    const uint32_t arena = 1u << 20;
    vxa_dmabuf_set_arena_size(arena);
    std::vector<void*> pieces = {Alloc(5000), Alloc(100), Alloc(4096)};
    vxa_ibuf* first = Ibuf(pieces[0]);
    auto* base = static_cast<unsigned char*>(pieces[0]) - first->getOffset(first);
    uint32_t end = 0;
    for (void* p : pieces) {
        ASSERT_NE(p, nullptr);
        vxa_ibuf* ib = Ibuf(p);
        uint32_t offset = ib->getOffset(ib);
        EXPECT_NE(offset, 0u);
        EXPECT_EQ(offset % VXA_DMABUF_ALIGN, 0u);
        EXPECT_GE(offset, end) << "pieces overlap";
        end = offset + ib->getSize(ib);
        EXPECT_EQ(ib->getShareFD(ib), first->getShareFD(first));
        EXPECT_EQ(ib->getBufferId(ib), first->getBufferId(first));
        EXPECT_EQ(ib->getTotalSize(ib), arena);
        EXPECT_EQ(static_cast<unsigned char*>(p), base + offset);
    }
    // What 4096-byte steps give: a first piece at 0x1000 with 5000 bytes ends at 0x2388, and the
    // next step is 0x3000.
    EXPECT_EQ(Ibuf(pieces[1])->getOffset(Ibuf(pieces[1])), 0x3000u);

    // A freed gap is carved again; a piece larger than the arena gets an arena of its own.
    Free(pieces[1]);
    // 200 bytes fit where 100 were, because the piece behind the gap starts at an aligned offset
    // and leaves room.
    void* again = Alloc(200);
    EXPECT_EQ(again, pieces[1]);
    void* big = Alloc(static_cast<int32_t>(arena) * 2);
    ASSERT_NE(big, nullptr);
    vxa_ibuf* ibig = Ibuf(big);
    EXPECT_NE(ibig->getBufferId(ibig), first->getBufferId(first));
    EXPECT_GE(ibig->getTotalSize(ibig), ibig->getOffset(ibig) + ibig->getSize(ibig));
}

TEST_F(DmaBufTest, FrameLoopReusesPooledBuffers)
{
    // The counter keeps running across tests, so only the difference counts. It comes to exactly 1
    // because the previous TearDown emptied the pool: the first frame creates the buffer and the
    // other nine get it back at the same address.
    const uint32_t createdBefore = Stats().created;
    void* first = nullptr;
    for (int frame = 0; frame < 10; ++frame) {
        void* p = Alloc(1 << 16);
        ASSERT_NE(p, nullptr);
        if (first == nullptr) {
            first = p;
        }
        EXPECT_EQ(p, first);
        Free(p);
    }
    EXPECT_EQ(Stats().created - createdBefore, 1u);
    EXPECT_EQ(Stats().live_buffers, 0u);
    EXPECT_GE(Stats().dma_buffers, 1u);
    vxa_dmabuf_release_pool();
    EXPECT_EQ(Stats().dma_buffers, 0u);
}

TEST_F(DmaBufTest, RejectsWhatItDidNotHandOut)
{
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(Alloc(-4096), nullptr);
    int local = 0;
    // Calls the allocator directly, since the fixture's Free expects success and a recorded
    // pointer.
    EXPECT_EQ(host_->free(&local, "TEST", nullptr), -1);
    EXPECT_EQ(Ibuf(&local), nullptr);

    auto* p = static_cast<unsigned char*>(Alloc(4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Ibuf(p + 1), nullptr) << "descriptors are found by start address only";
    Free(p);
    EXPECT_EQ(Ibuf(p), nullptr);
    EXPECT_EQ(host_->free(p, "TEST", nullptr), -1);
}

}  // namespace

// The host buffer bridge over the emulated DMA allocator: registration, range searches, release of whole
// buffers from any inner address, and the failure paths of a host record that misbehaves.
#include "rotate_crop/mem_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/named_cases.h"
#include "support/test_env.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace {

// A host record that forwards to the emulated allocator, counts frees and can be told to fail.
struct HostSpy {
    // The record holds plain function pointers, so the spy's state has to be static. SetUp resets
    // frees and failIbuf before each case, while lastFreeTag keeps its value from the last free.
    static inline int frees = 0;
    static inline std::string lastFreeTag;
    static inline bool failIbuf = false;

    static void* Alloc(int32_t size, const char* tag, const vxa_mem_attr_t* attr)
    {
        return vxa_dmabuf_allocator()->alloc(size, tag, attr);
    }
    static int Free(void* p, const char* tag, const vxa_mem_attr_t* attr)
    {
        ++frees;
        lastFreeTag = tag;
        return vxa_dmabuf_allocator()->free(p, tag, attr);
    }
    // Failing here leaves the allocation itself successful, so the bridge ends up holding a buffer
    // for which it has no descriptor.
    static vxa_ibuf* GetIbuf(void* p) { return failIbuf ? nullptr : vxa_dmabuf_allocator()->getIbuf(p); }
    static void* AllocNothing(int32_t, const char*, const vxa_mem_attr_t*) { return nullptr; }

    // The initialisers are matched to the record's members by position, so their order must follow
    // its declaration.
    static vxa_algo_mem_allocator_t Record() { return {Alloc, Free, GetIbuf, nullptr}; }
};

// Gives a pointer in the %p form that the cases search for in the bridge's log lines.
std::string Hex(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

class MemBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostSpy::frees = 0;
        HostSpy::failIbuf = false;
        // The bridge keeps its record from one case to the next and some cases replace it, so the
        // spy is stored afresh each time.
        vxa_algo_mem_allocator_t record = HostSpy::Record();
        SetMemAllocator(&record);
    }
    void TearDown() override { vxa_dmabuf_release_pool(); }

    // Asks the emulated allocator, not the bridge's own list. Cases compare the result with a
    // value taken at their start, so buffers already alive do not disturb them.
    static uint32_t LiveHostBuffers()
    {
        vxa_dmabuf_stats_t stats{};
        vxa_dmabuf_get_stats(&stats);
        return stats.live_buffers;
    }

    rctest::LogCapture log;
};

TEST_F(MemBridgeTest, SetMemAllocatorKeepsACopy)
{
    vxa_algo_mem_allocator_t record = HostSpy::Record();
    SetMemAllocator(&record);
    // Changing the record after the call tells a copy from a kept pointer: had the bridge stored
    // &record, the check below would see AllocNothing.
    record.alloc = HostSpy::AllocNothing;  // the caller's record may change or go away afterwards
    ASSERT_NE(GetMemAllocator(), nullptr);
    EXPECT_EQ(GetMemAllocator()->alloc, &HostSpy::Alloc);

    SetMemAllocator(nullptr);
    EXPECT_EQ(GetMemAllocator()->alloc, &HostSpy::Alloc) << "a null record leaves the stored one";
    EXPECT_TRUE(log.Contains("mem allocator is NULL"));
}

TEST_F(MemBridgeTest, FreeInTheMiddleReleasesTheWholeBuffer)
{
    const uint32_t liveBefore = LiveHostBuffers();
    auto* p = static_cast<unsigned char*>(MallocAlign(6000));
    ASSERT_NE(p, nullptr);
    // An inner address finds the buffer and getAddr gives back its start, so p + 2999 leads to p.
    vxa_ibuf* ibuf = getIBufByAddr(p + 2999);
    ASSERT_NE(ibuf, nullptr);
    EXPECT_EQ(ibuf->getAddr(ibuf), p);
    EXPECT_EQ(LiveHostBuffers(), liveBefore + 1);

    // The host has to end up releasing all 6000 bytes, not a part of them; its live count going
    // back to the starting value shows this.
    FreeAlign(p + 3000);
    EXPECT_EQ(HostSpy::frees, 1);
    EXPECT_EQ(HostSpy::lastFreeTag, "TORVA_ALGO");
    EXPECT_EQ(LiveHostBuffers(), liveBefore);
    EXPECT_EQ(getIBufByAddr(p), nullptr);
    // Drops what the calls above logged, so that only the output of ShowMemNotFree() is examined;
    // no g_bufferList line means nothing is still listed.
    log.Clear();
    ShowMemNotFree();
    EXPECT_TRUE(log.Grep("g_bufferList").empty());
}

TEST_F(MemBridgeTest, OnePastTheEndIsOutside)
{
    auto* p = static_cast<unsigned char*>(DriverMemMalloc(4096));
    ASSERT_NE(p, nullptr);
    // 4096 bytes cover offsets 0 to 4095. The range is half open, so p + 4095 is found and p +
    // 4096 is not.
    EXPECT_NE(getIBufByAddr(p + 4095), nullptr);
    EXPECT_EQ(getIBufByAddr(p + 4096), nullptr);
    DriverMemFree(p + 4096);
    EXPECT_EQ(HostSpy::frees, 0) << "an address outside every buffer frees nothing";
    EXPECT_NE(getIBufByAddr(p), nullptr);
    DriverMemFree(p);
    EXPECT_EQ(HostSpy::frees, 1);
}

TEST_F(MemBridgeTest, FreeingTheFirstOfTwoLeavesTheSecond)
{
    void* first = MallocAlign(4096);
    void* second = MallocAlign(8192);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    FreeAlign(first);
    vxa_ibuf* ibuf = getIBufByAddr(second);
    ASSERT_NE(ibuf, nullptr);
    EXPECT_EQ(ibuf->getAddr(ibuf), second);

    log.Clear();
    ShowMemNotFree();
    auto lines = log.Grep("g_bufferList[");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("mem_bridge.cpp, ShowMemNotFree, "), std::string::npos) << lines[0];
    // The second buffer is now reported at index 0: the index counts the entries still listed, not
    // the order of allocation.
    EXPECT_NE(lines[0].find("g_bufferList[0] " + Hex(second) + " ibuf:" + Hex(ibuf)), std::string::npos) << lines[0];
    FreeAlign(second);
}

TEST_F(MemBridgeTest, MemShiftIsTheOffsetInsideTheBuffer)
{
    auto* p = static_cast<unsigned char*>(MallocAlign(4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetMemShift(p), 0);
    EXPECT_EQ(GetMemShift(p + 1234), 1234);
    EXPECT_TRUE(log.Grep("W ").empty());

    int local = 0;
    // A stack address belongs to no buffer. The result 0 is the same as for a buffer's first byte,
    // so only the warning tells the two apart.
    EXPECT_EQ(GetMemShift(&local), 0);
    auto warnings = log.Grep("please make sure the ptr from galloc  " + Hex(&local));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("W ", 0), 0u) << warnings[0];
    FreeAlign(p);
}

TEST_F(MemBridgeTest, PiecesOfOneDmaBufferAreTrackedSeparately)
{
    // 1u << 20 is 1048576, room enough for both 5000-byte pieces, and the equal buffer ids below
    // confirm that they share one DMA buffer. The size is set back to 0 straight after the two
    // allocations so that it does not affect later ones.
    vxa_dmabuf_set_arena_size(1u << 20);
    auto* a = static_cast<unsigned char*>(MallocAlign(5000));
    auto* b = static_cast<unsigned char*>(MallocAlign(5000));
    vxa_dmabuf_set_arena_size(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    vxa_ibuf* ia = getIBufByAddr(a);
    vxa_ibuf* ib = getIBufByAddr(b + 10);
    ASSERT_NE(ib, nullptr);
    EXPECT_NE(ia, ib);
    EXPECT_EQ(ia->getBufferId(ia), ib->getBufferId(ib));
    EXPECT_EQ(GetMemShift(b + 10), 10) << "the shift is relative to the piece, not the DMA buffer";
    // Only the piece that holds a + 100 may leave the list, although b lives in the same DMA
    // buffer and must still be found with the same descriptor.
    FreeAlign(a + 100);
    EXPECT_EQ(getIBufByAddr(a), nullptr);
    EXPECT_EQ(getIBufByAddr(b), ib);
    FreeAlign(b);
}

TEST_F(MemBridgeTest, NullPointersAndFailedAllocations)
{
    // The two release functions differ on null: FreeAlign() returns without a line,
    // DriverMemFree() logs one.
    FreeAlign(nullptr);
    EXPECT_TRUE(log.Lines().empty()) << "FreeAlign(null) is silent";
    DriverMemFree(nullptr);
    EXPECT_TRUE(log.Contains("Input ptr for driver_mem_free is NULL, return."));
    EXPECT_EQ(getIBufByAddr(nullptr), nullptr);
    EXPECT_TRUE(log.Contains("getIBufByAddr is failed in getIBufByAddr() line("));

    vxa_algo_mem_allocator_t record = HostSpy::Record();
    record.alloc = HostSpy::AllocNothing;
    SetMemAllocator(&record);
    EXPECT_EQ(MallocAlign(4096), nullptr);
    EXPECT_TRUE(log.Contains("allocate buffer is failed for driver_mem_malloc. size:4096"));
}

// The host takes a 32-bit size; a larger request must not come back as a buffer of its low bits.
struct HostSize {
    const char* name;
    uint64_t bytes;
};

class MemBridgeSizeBeyondTheHost : public MemBridgeTest, public ::testing::WithParamInterface<HostSize> {};

TEST_P(MemBridgeSizeBeyondTheHost, IsRefused)
{
    const uint32_t liveBefore = LiveHostBuffers();
    const uint64_t size = GetParam().bytes;
    EXPECT_EQ(MallocAlign(size), nullptr);
    EXPECT_TRUE(log.Contains("size " + std::to_string(size) + " is beyond the host allocator's sizes."));
    EXPECT_EQ(LiveHostBuffers(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(MemBridgeTest, MemBridgeSizeBeyondTheHost,
                         ::testing::Values(HostSize{"2_GiB", uint64_t{1} << 31},
                                           HostSize{"4_GiB_and_a_page", (uint64_t{1} << 32) + 4096},
                                           HostSize{"uint64_max", UINT64_MAX}),
                         rctest::CaseName());

// A host that gives out something even for no bytes (its descriptor reports those 0 bytes): no inner
// address would ever find such a buffer, so it could never be given back. Sizes below 1 are not asked for.
class MemBridgeEmptySize : public MemBridgeTest, public ::testing::WithParamInterface<HostSize> {};

TEST_P(MemBridgeEmptySize, IsRefusedWithoutAskingTheHost)
{
    static int asks = 0;
    static unsigned char byte = 0;
    static vxa_ibuf empty{};
    empty.getAddr = [](vxa_ibuf*) -> void* { return &byte; };
    empty.getSize = [](vxa_ibuf*) { return 0U; };
    asks = 0;
    vxa_algo_mem_allocator_t record = HostSpy::Record();
    record.alloc = [](int32_t, const char*, const vxa_mem_attr_t*) -> void* {
        ++asks;
        return &byte;
    };
    record.getIbuf = [](void*) { return &empty; };
    SetMemAllocator(&record);
    const auto size = static_cast<int32_t>(static_cast<int64_t>(GetParam().bytes));
    EXPECT_EQ(DriverMemMalloc(size), nullptr);
    EXPECT_EQ(asks, 0);
    EXPECT_TRUE(log.Contains("allocate buffer is failed for driver_mem_malloc. size:" + std::to_string(size)));
    EXPECT_EQ(MallocAlign(0), nullptr);
    EXPECT_EQ(asks, 0);
}

INSTANTIATE_TEST_SUITE_P(MemBridgeTest, MemBridgeEmptySize,
                         ::testing::Values(HostSize{"zero", 0}, HostSize{"minus_one", static_cast<uint64_t>(-1)}),
                         rctest::CaseName());

TEST_F(MemBridgeTest, BufferWithoutDescriptorGoesBackToTheHost)
{
    const uint32_t liveBefore = LiveHostBuffers();
    // A descriptor can be lacking in two ways: getIbuf returns null, or, further down, the record
    // has no getIbuf at all. The host's allocation succeeds both times and has to be given back,
    // hence the two frees expected at the end.
    HostSpy::failIbuf = true;
    EXPECT_EQ(MallocAlign(4096), nullptr);
    EXPECT_TRUE(log.Contains("DriverMemMalloc get ibuf fail p:"));

    vxa_algo_mem_allocator_t record = HostSpy::Record();
    record.getIbuf = nullptr;
    SetMemAllocator(&record);
    EXPECT_EQ(MallocAlign(4096), nullptr);
    EXPECT_TRUE(log.Contains("getIbuf is NULL , pls checkout your mem_allocator version."));
    EXPECT_EQ(HostSpy::frees, 2);
    EXPECT_EQ(LiveHostBuffers(), liveBefore) << "nothing the bridge could not register is kept";
}

// Another user stores its own record between an allocation and its release: the buffer still goes back
// through the allocator that gave it out.
TEST_F(MemBridgeTest, ReleasesGoToTheAllocatorThatGaveTheBuffer)
{
    void* p = MallocAlign(4096);
    ASSERT_NE(p, nullptr);
    vxa_algo_mem_allocator_t plain = *vxa_dmabuf_allocator();
    SetMemAllocator(&plain);
    FreeAlign(p);
    EXPECT_EQ(HostSpy::frees, 1);
    EXPECT_EQ(getIBufByAddr(p), nullptr);
}

// Threads allocating, searching and freeing while the record is stored again (as each start-up does).
TEST_F(MemBridgeTest, ConcurrentUseKeepsTheListConsistent)
{
    const uint32_t liveBefore = LiveHostBuffers();
    std::atomic<int> faults{0};
    std::atomic<bool> running{true};
    std::thread restorer([&] {
        while (running) {
            vxa_algo_mem_allocator_t record = HostSpy::Record();
            SetMemAllocator(&record);
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&faults, t] {
            for (int i = 0; i < 200; ++i) {
                auto* p = static_cast<unsigned char*>(MallocAlign(4096u * static_cast<unsigned>(1 + t)));
                if (p == nullptr || GetMemShift(p + 100) != 100 || getIBufByAddr(p + 4095) == nullptr) {
                    ++faults;
                }
                FreeAlign(p + 1);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    running = false;
    restorer.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(HostSpy::frees, 800);
    EXPECT_EQ(LiveHostBuffers(), liveBefore);
    log.Clear();
    ShowMemNotFree();
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace

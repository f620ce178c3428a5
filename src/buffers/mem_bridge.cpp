#include "rotate_crop/mem_bridge.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "buffers/buffer_list.h"
#include "buffers/descriptor_check.h"
#include "log/log_prefix.h"

// Created in this order at start-up: the owner tag, the list, its lock.
static const std::string g_ownerTag = "TORVA_ALGO";
std::vector<BufferEntry> g_bufferList;
Mutex g_bufferMutex;

static vxa_algo_mem_allocator_t g_memAllocator = {};
// Null until SetMemAllocator has stored a record. From then on it points at g_memAllocator, so
// GetMemAllocator hands out the bridge's copy and not the caller's record.
static vxa_algo_mem_allocator_t* g_memAllocatorPtr = nullptr;

int32_t g_totalMallocSize = 0;

namespace {

// The range is half-open: with a start of 0x1000 and a size of 0x100, 0x10ff is inside and 0x1100
// is not. A size of 0 contains nothing.
bool Contains(const BufferEntry& entry, const void* p)
{
    auto start = static_cast<const unsigned char*>(entry.ibuf->getAddr(entry.ibuf));
    uint32_t size = entry.ibuf->getSize(entry.ibuf);
    auto addr = static_cast<const unsigned char*>(p);
    return start <= addr && addr < start + size;
}

// The first registered entry that contains p, or the end. Caller holds g_bufferMutex.
std::vector<BufferEntry>::iterator FindEntry(const void* p)
{
    for (auto it = g_bufferList.begin(); it != g_bufferList.end(); ++it) {
        if (Contains(*it, p)) {
            return it;
        }
    }
    return g_bufferList.end();
}

// A buffer the bridge cannot register goes straight back to the host. Caller holds g_bufferMutex.
void ReturnUnregistered(void* p)
{
    if (g_memAllocator.free != nullptr) {
        g_memAllocator.free(p, g_ownerTag.c_str(), nullptr);
    }
}

}  // namespace

void SetMemAllocator(vxa_algo_mem_allocator_t* allocator)
{
    if (allocator == nullptr) {
        RC_LOGE("mem allocator is NULL, keep the stored one.");
        return;
    }
    MutexGuard lock(g_bufferMutex);
    // Copied by value, so the caller's record need not outlive this call.
    std::memcpy(&g_memAllocator, allocator, sizeof(g_memAllocator));
    g_memAllocatorPtr = &g_memAllocator;
}

vxa_algo_mem_allocator_t* GetMemAllocator()
{
    return g_memAllocatorPtr;
}

void* DriverMemMalloc(int32_t size)
{
    // A buffer of no bytes contains no address, so no DriverMemFree could ever find it to give it back.
    if (size <= 0) {
        RC_LOGE("allocate buffer is failed for driver_mem_malloc. size:%d", size);
        return nullptr;
    }
    MutexGuard lock(g_bufferMutex);
    if (g_memAllocator.alloc == nullptr) {
        RC_LOGE("alloc is NULL, set the mem allocator first. size:%d", size);
        return nullptr;
    }
    const vxa_mem_attr_t attr = {{0, 1}};
    void* p = g_memAllocator.alloc(size, g_ownerTag.c_str(), &attr);
    if (p == nullptr) {
        RC_LOGE("allocate buffer is failed for driver_mem_malloc. size:%d", size);
        return nullptr;
    }
    if (g_memAllocator.getIbuf == nullptr) {
        RC_LOGE("getIbuf is NULL , pls checkout your mem_allocator version.");
        ReturnUnregistered(p);
        return nullptr;
    }
    vxa_ibuf* ibuf = g_memAllocator.getIbuf(p);
    if (ibuf == nullptr) {
        RC_LOGE("%s get ibuf fail p:%p", "DriverMemMalloc", p);
        ReturnUnregistered(p);
        return nullptr;
    }
    // The rows a caller writes must all lie in the buffer, and in an import of it (sized by the descriptor's
    // DMA buffer): a shorter one is refused, not written past.
    const char* why = rc::BufferMismatch(ibuf, p, size);
    if (why == nullptr) {
        why = rc::DmaBufferSizeMismatch(ibuf);
    }
    if (why != nullptr) {
        RC_LOGE("allocated buffer is not what was asked: %s. p:%p size:%d", why, p, size);
        ReturnUnregistered(p);
        return nullptr;
    }
    g_bufferList.push_back(BufferEntry{ibuf, p, g_memAllocator.free});
    return p;
}

void DriverMemFree(const void* p)
{
    if (p == nullptr) {
        RC_LOGE("Input ptr for driver_mem_free is NULL, return.");
        return;
    }
    MutexGuard lock(g_bufferMutex);
    auto it = FindEntry(p);
    if (it == g_bufferList.end()) {
        return;
    }
    if (it->free != nullptr) {
        it->free(it->ibuf->getAddr(it->ibuf), g_ownerTag.c_str(), nullptr);
    }
    g_bufferList.erase(it);
}

void* MallocAlign(uint64_t size)
{
    // The host takes a 32-bit signed size: a larger request would come back as a buffer of its low bits.
    if (size > static_cast<uint64_t>(INT32_MAX)) {
        RC_LOGE("size %llu is beyond the host allocator's sizes.", static_cast<unsigned long long>(size));
        return nullptr;
    }
    return DriverMemMalloc(static_cast<int32_t>(size));
}

void FreeAlign(const void* p)
{
    if (p != nullptr) {
        DriverMemFree(p);
    }
}

vxa_ibuf* getIBufByAddr(const void* p)
{
    if (p == nullptr) {
        RC_LOGE("getIBufByAddr is failed in %s() line(%d).", __FUNCTION__, __LINE__);
        return nullptr;
    }
    MutexGuard lock(g_bufferMutex);
    auto it = FindEntry(p);
    return it == g_bufferList.end() ? nullptr : it->ibuf;
}

// Byte offset of p inside its buffer: 64 for an address 64 bytes past the start. A result of 0
// means the start itself or, after a warning, an address in no registered buffer.
int32_t GetMemShift(void* p)
{
    vxa_ibuf* ibuf = getIBufByAddr(p);
    if (ibuf == nullptr) {
        RC_LOGW("please make sure the ptr from galloc  %p\n", p);
        return 0;
    }
    auto start = static_cast<const unsigned char*>(ibuf->getAddr(ibuf));
    return static_cast<int32_t>(static_cast<const unsigned char*>(p) - start);
}

void ShowMemNotFree()
{
    MutexGuard lock(g_bufferMutex);
    for (size_t i = 0; i < g_bufferList.size(); ++i) {
        RC_LOGD("g_bufferList[%d] %p ibuf:%p", static_cast<int>(i), g_bufferList[i].addr,
                static_cast<void*>(g_bufferList[i].ibuf));
    }
}

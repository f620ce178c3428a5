// The memory-object allocator: host record, CPU memory, cache maintenance, plain buffers, images and the caches.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>

#include "gpu/allocator/allocator_log.h"
#include "rotate_crop/allocator.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl_loader.h"

namespace QoC {
namespace {

// Handed to the host with the allocations and frees made here; the bridge uses a tag of its own.
const char* const kAllocTag = "ROTATECROP_AP";

}  // namespace

Allocator::~Allocator() = default;

namespace {

// Every live allocator, for the batches of threads that exit. Never destroyed: threads may exit during the
// process's own exit.
struct LiveAllocators {
    // Taken before an allocator's own mutex whenever both are held, as at thread exit. Taking them
    // the other way round could deadlock.
    std::mutex mutex;
    std::set<VxAllocator*> all;
};

LiveAllocators& Live()
{
    // Initialised once even if threads race to it. The object is deliberately never deleted, so a
    // late thread exit still finds a live mutex and set.
    static auto* live = new LiveAllocators();
    return *live;
}

}  // namespace

// Held by each thread that has a token: at the thread's exit its objects go back, in every live allocator,
// so that a thread that exits between its calls and their finish leaves nothing behind.
struct VxAllocator::ThreadExit {
    uint64_t token;
    ~ThreadExit()
    {
        LiveAllocators& live = Live();
        // Held for the whole loop: a destructor must take this mutex to leave the set, so no
        // allocator visited here can be torn down meanwhile.
        std::lock_guard<std::mutex> registry(live.mutex);
        for (VxAllocator* allocator : live.all) {
            std::lock_guard<std::mutex> lock(allocator->mutex);
            allocator->ReleaseBatchLocked(token);
        }
    }
};

VxAllocator::VxAllocator()
{
    LiveAllocators& live = Live();
    std::lock_guard<std::mutex> registry(live.mutex);
    live.all.insert(this);
}

// Leaves the registry first and lets go of its lock before taking its own, so exiting threads can
// no longer reach this object and the lock order is kept. Then it releases what all threads left
// behind, dependents before the buffers they may rest on.
VxAllocator::~VxAllocator()
{
    {
        LiveAllocators& live = Live();
        std::lock_guard<std::mutex> registry(live.mutex);
        live.all.erase(this);
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (hostAllocator) {
        // Only a warning about imports nobody cleared; they are released below in any case.
        for (const auto& batch : batches) {
            for (const auto& entry : batch.second.addrMems) {
                ALLOC_LOGW("%s: addr(%p)'s clmem is not release.", "~VxAllocator", entry.first);
            }
        }
    } else {
        ALLOC_LOGE("%s: allocator is null", "~VxAllocator");
    }
    // Images of all batches go first, because an OpenCL image can be built over a buffer. Calling
    // Release batch by batch from the start would drop one batch's buffers before another's
    // images.
    for (auto& batch : batches) {
        batch.second.imageMems.clear();
    }
    parentMems.clear();
    residents.clear();
    for (auto& batch : batches) {
        batch.second.Release();
    }
    batches.clear();
    hostAllocator.reset();
}

// Clearing the containers destroys the owning handles, which release the OpenCL objects. Images go
// before imports and plain buffers, as in the destructor.
void VxAllocator::Batch::Release()
{
    imageMems.clear();
    addrMems.clear();
    bufferMems.clear();
}

// The first thread to ask gets 1, the next 2, and so on. Numbers are not reused, unlike system
// thread ids, so a new thread cannot inherit an old one's batch. Creating the thread_local also
// arms the cleanup at that thread's exit. Relaxed order suffices because only uniqueness matters.
uint64_t VxAllocator::ThreadToken()
{
    static std::atomic<uint64_t> next{1};
    thread_local const ThreadExit exit{next.fetch_add(1, std::memory_order_relaxed)};
    return exit.token;
}

// The caller holds mutex. A token without a batch is ignored, which is normal for a thread that
// never used this allocator.
void VxAllocator::ReleaseBatchLocked(uint64_t token)
{
    auto batch = batches.find(token);
    if (batch != batches.end()) {
        batch->second.Release();
        batches.erase(batch);
    }
}

// Creates an empty batch on a thread's first use, so it is meant for storing; lookups use
// FindCallerBatchLocked, which adds nothing.
VxAllocator::Batch& VxAllocator::CallerBatchLocked() { return batches[ThreadToken()]; }

VxAllocator::Batch* VxAllocator::FindCallerBatchLocked()
{
    auto batch = batches.find(ThreadToken());
    return batch == batches.end() ? nullptr : &batch->second;
}

namespace {

constexpr cl_mem_flags kAccessBits = CL_MEM_READ_WRITE | CL_MEM_READ_ONLY | CL_MEM_WRITE_ONLY;

// The access a caller's flags ask for; none named is read-write, as for OpenCL.
cl_mem_flags AccessOf(cl_mem_flags flags)
{
    // CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR gives CL_MEM_READ_ONLY; CL_MEM_USE_HOST_PTR alone
    // gives CL_MEM_READ_WRITE.
    const cl_mem_flags access = flags & kAccessBits;
    return access == 0 ? CL_MEM_READ_WRITE : access;
}

}  // namespace

// Searches only the calling thread's batch, so one thread's Clear cannot release an import another
// has found here. The returned handle is borrowed from the batch. The caller holds mutex.
cl_mem VxAllocator::FindImportLocked(const void* addr, cl_mem_flags flags)
{
    Batch* batch = FindCallerBatchLocked();
    if (batch == nullptr) {
        return nullptr;
    }
    const cl_mem_flags access = AccessOf(flags);
    const auto range = batch->addrMems.equal_range(addr);
    for (auto it = range.first; it != range.second; ++it) {
        // A read-write import serves any request, but not the reverse: a stored read-only one is
        // passed over when write-only or read-write access is asked for.
        if (it->second.access == access || it->second.access == CL_MEM_READ_WRITE) {
            return it->second.mem.get();
        }
    }
    return nullptr;
}

// Takes whichever import the address lookup meets, whatever its access; use FindImportLocked where
// access matters.
cl_mem VxAllocator::FindAnyImportLocked(const void* addr)
{
    Batch* batch = FindCallerBatchLocked();
    if (batch == nullptr) {
        return nullptr;
    }
    auto it = batch->addrMems.find(addr);
    return it == batch->addrMems.end() ? nullptr : it->second.mem.get();
}

// The batch takes over the caller's reference to mem, so the caller must not release it. The
// normalised access is stored, which lets FindImportLocked compare for equality.
void VxAllocator::StoreImportLocked(const void* addr, cl_mem_flags flags, cl_mem mem)
{
    CallerBatchLocked().addrMems.emplace(addr, Import{AccessOf(flags), Own(mem)});
}

// Reads the release function through loader, which must therefore be set before any object is
// wrapped.
VxAllocator::MemHandle VxAllocator::Own(cl_mem mem) const { return MakeClHandle(mem, loader->clReleaseMemObject); }

// Copies the three functions, so the host's record need not outlive the call. A null record keeps
// the previous copy, but a failed allocation leaves none, and later calls then refuse with a
// message.
bool VxAllocator::Init(vxa_algo_mem_allocator_t* record)
{
    if (record == nullptr) {
        ALLOC_LOGE("%s: allocator is null", "Init");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    hostAllocator.reset();
    hostAllocator.reset(new (std::nothrow) vxa_algo_mem_allocator_t());
    if (!hostAllocator) {
        ALLOC_LOGE("%s: failed to alloc allocator", "Init");
        return false;
    }
    hostAllocator->alloc = record->alloc;
    hostAllocator->free = record->free;
    hostAllocator->getIbuf = record->getIbuf;
    return true;
}

// Must come before the calls that need OpenCL, which refuse a null loader. It takes no lock, so
// set it before other threads use the allocator.
void VxAllocator::SetLoader(OpenCLLoader* clLoader) { loader = clLoader; }

// Asks the host directly, without the bridge. A request of 4294967312 bytes would narrow to 16, so
// anything above INT32_MAX takes the same null path as a refusal by the host.
void* VxAllocator::FastMalloc(size_t size)
{
    if (size == 0) {
        return nullptr;
    }
    if (!hostAllocator) {
        ALLOC_LOGE("%s: allocator is null", "FastMalloc");
        return nullptr;
    }
    if (loader == nullptr) {
        ALLOC_LOGE("%s: OpenCL loader is null", "FastMalloc");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    const vxa_mem_attr_t attr = {{0, 1}};
    // The host takes a 32-bit signed size: a larger one would come back as a buffer of its low bits.
    void* p = hostAllocator->alloc != nullptr && size <= static_cast<size_t>(INT32_MAX)
                  ? hostAllocator->alloc(static_cast<int32_t>(size), kAllocTag, &attr)
                  : nullptr;
    if (p == nullptr) {
        ALLOC_LOGE("%s: failed to alloc buffer of size %zu", "FastMalloc", size);
        return nullptr;
    }
    Invalidate(p);
    totalSize += size;
    return p;
}

// For pointers from FastMalloc: the host gets the same tag back. OpenCL objects made over p are
// not touched and stay in their batches.
void VxAllocator::FastFree(void* p)
{
    if (p == nullptr) {
        return;
    }
    if (!hostAllocator) {
        ALLOC_LOGE("%s: allocator is null", "FastFree");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (hostAllocator->free != nullptr) {
        hostAllocator->free(p, kAllocTag, nullptr);
    }
}

namespace {

// The descriptor behind p for cache maintenance, or null after the message.
vxa_ibuf* CacheTarget(const char* op, const vxa_algo_mem_allocator_t* host, const void* p)
{
    if (host == nullptr) {
        ALLOC_LOGE("%s: allocator is empty", op);
        return nullptr;
    }
    if (host->getIbuf == nullptr) {
        ALLOC_LOGE("%s: get_ibuf is null", op);
        return nullptr;
    }
    // The host's getIbuf is only tested for presence; the descriptor comes from the bridge's list.
    // An address inside a registered buffer therefore works as well as its start.
    vxa_ibuf* ib = getIBufByAddr(p);
    if (ib == nullptr) {
        ALLOC_LOGE("%s, get_ibuf: ibuf is null", op);
    }
    return ib;
}

// Whether the host's descriptor has the cache function op calls; false after the message.
bool HasCacheSlot(const char* op, bool (*slot)(vxa_ibuf*))
{
    if (slot == nullptr) {
        ALLOC_LOGE("%s: the descriptor has no cache function", op);
        return false;
    }
    return true;
}

}  // namespace

// True means the host's function was called; its own result is not passed on. Takes no allocator
// lock, only the bridge's during the lookup.
bool VxAllocator::Flush(const void* p) const
{
    vxa_ibuf* ib = CacheTarget("Flush", hostAllocator.get(), p);
    if (ib == nullptr || !HasCacheSlot("Flush", ib->flushCache)) {
        return false;
    }
    ib->flushCache(ib);
    return true;
}

// Must not lock mutex: FastMalloc calls it while holding that non-recursive lock.
bool VxAllocator::Invalidate(const void* p) const
{
    vxa_ibuf* ib = CacheTarget("Invalidate", hostAllocator.get(), p);
    if (ib == nullptr || !HasCacheSlot("Invalidate", ib->invalidateCache)) {
        return false;
    }
    ib->invalidateCache(ib);
    return true;
}

// Returns a handle that nothing owns yet; the two public callers differ in who takes it. A host
// pointer is required whatever the flags say.
cl_mem VxAllocator::CreatePlainBuffer(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                                      bool logTwice) const
{
    if (hostPtr == nullptr) {
        ALLOC_LOGE("Input cpuBuf is nullptr.");
        if (logTwice) {
            ALLOC_LOGE("[GPU]:create %p error.", static_cast<void*>(hostPtr));
        }
        return nullptr;
    }
    if (loader == nullptr) {
        ALLOC_LOGE("%s: OpenCL loader is null", "GetMemObj");
        return nullptr;
    }
    cl_int err = CL_SUCCESS;
    cl_mem mem = loader->clCreateBuffer(context, flags, static_cast<size_t>(static_cast<int64_t>(size)), hostPtr, &err);
    if (err != CL_SUCCESS) {
        ALLOC_LOGE("[GPU]:create %p error. status = %d", static_cast<void*>(hostPtr), err);
        // A handle returned along with an error is released, so callers see either a usable object
        // or null.
        if (mem != nullptr) {
            loader->clReleaseMemObject(mem);
        }
        mem = nullptr;
    }
    if (mem == nullptr && logTwice) {
        ALLOC_LOGE("[GPU]:create %p error.", static_cast<void*>(hostPtr));
    }
    return mem;
}

// The calling thread's batch owns the result until that thread's Clear or exit, so the caller must
// not release it.
cl_mem VxAllocator::GetMemObj(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags)
{
    cl_mem mem = CreatePlainBuffer(context, hostPtr, size, flags, true);
    if (mem == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    CallerBatchLocked().bufferMems.push_back(Own(mem));
    return mem;
}

// Stored in no batch: the caller owns the handle and gives it back through ReleaseMemObj.
cl_mem VxAllocator::GetMemObjInterface(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags)
{
    return CreatePlainBuffer(context, hostPtr, size, flags, false);
}

// Only for handles the caller owns. One from GetMemObj or GetClImage would be released a second
// time when its batch goes.
bool VxAllocator::ReleaseMemObj(cl_mem mem)
{
    if (mem == nullptr || loader == nullptr) {
        return false;
    }
    cl_int code = loader->clReleaseMemObject(mem);
    if (code != CL_SUCCESS) {
        ALLOC_LOGE("clReleaseMemObject %p fail:%d", static_cast<void*>(mem), code);
        return false;
    }
    return true;
}

cl_mem VxAllocator::GetMemObjByAddr(const void* addr)
{
    std::lock_guard<std::mutex> lock(mutex);
    return FindAnyImportLocked(addr);
}

cl_mem VxAllocator::GetClImage(cl_context context, void* hostPtr, const cl_image_format& format,
                               const cl_image_desc& desc, cl_mem_flags flags)
{
    if (loader == nullptr) {
        ALLOC_LOGE("%s: OpenCL loader is null", "GetClImage");
        return nullptr;
    }
    cl_int err = CL_SUCCESS;
    cl_mem image = loader->clCreateImage(context, flags, &format, &desc, hostPtr, &err);
    if (image == nullptr) {
        ALLOC_LOGE("[GPU]:clCreateImage error.");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Owned by the batch like a plain buffer, but in its own list so that it can be released
    // before the buffers.
    CallerBatchLocked().imageMems.push_back(Own(image));
    return image;
}

// Call it after the thread's kernels have finished: handles it got from GetMemObj, GetClImage or
// its imports are invalid afterwards. Without a host record nothing is released, and parentMems
// and residents are left alone.
void VxAllocator::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!hostAllocator) {
        ALLOC_LOGE("%s: allocator is null", "Clear");
        return;
    }
    // Only the caller's objects: other threads' kernels may still be between their import and their finish.
    ReleaseBatchLocked(ThreadToken());
}

}  // namespace QoC

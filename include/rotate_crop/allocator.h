// Host DMA buffers as OpenCL memory objects, imported without copying, with the caches that keep
// per-batch objects (released at each finish) apart from the whole DMA buffers (kept for the allocator's life).
// A batch belongs to the thread that made its objects: Clear gives back the calling thread's batch only, so
// callers that share one instance from several threads never release each other's objects mid-call.
#ifndef ROTATE_CROP_ALLOCATOR_H
#define ROTATE_CROP_ALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "rotate_crop/cl_handle.h"
#include "rotate_crop/export.h"
#include "rotate_crop/vxa_allocator.h"

namespace QoC {

class OpenCLLoader;

class ROTATE_CROP_EXPORT Allocator {
public:
    virtual ~Allocator();
    virtual bool Init(vxa_algo_mem_allocator_t* record) = 0;
    virtual void SetLoader(OpenCLLoader* loader) = 0;
    virtual void* FastMalloc(size_t size) = 0;
    virtual void FastFree(void* p) = 0;
    virtual bool Flush(const void* p) const = 0;
    virtual bool Invalidate(const void* p) const = 0;
    virtual cl_mem GetMemObj(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                             bool importBuffer) = 0;
    virtual cl_mem GetMemObj(cl_context context, vxa_ibuf& ib, int size, cl_mem_flags flags, bool importBuffer) = 0;
    virtual cl_mem GetMemObjInterface(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                                      bool importBuffer) = 0;
    virtual cl_mem GetMemObjInterface(cl_context context, const vxa_ibuf* ib, int size, cl_mem_flags flags) = 0;
    virtual bool ReleaseMemObj(cl_mem mem) = 0;
    virtual cl_mem GetMemObjByAddr(const void* addr) = 0;
    virtual cl_mem GetClImage(cl_context context, void* hostPtr, const cl_image_format& format,
                              const cl_image_desc& desc, cl_mem_flags flags) = 0;
    virtual void Clear() = 0;
};

class ROTATE_CROP_EXPORT VxAllocator : public Allocator {
public:
    VxAllocator();
    ~VxAllocator() override;
    VxAllocator(const VxAllocator&) = delete;
    VxAllocator& operator=(const VxAllocator&) = delete;

    bool Init(vxa_algo_mem_allocator_t* record) override;
    void SetLoader(OpenCLLoader* clLoader) override;
    void* FastMalloc(size_t size) override;
    void FastFree(void* p) override;
    bool Flush(const void* p) const override;
    bool Invalidate(const void* p) const override;
    cl_mem GetMemObj(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                     bool importBuffer) override;
    cl_mem GetMemObj(cl_context context, vxa_ibuf& ib, int size, cl_mem_flags flags, bool importBuffer) override;
    cl_mem GetMemObjInterface(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                              bool importBuffer) override;
    cl_mem GetMemObjInterface(cl_context context, const vxa_ibuf* ib, int size, cl_mem_flags flags) override;
    bool ReleaseMemObj(cl_mem mem) override;
    cl_mem GetMemObjByAddr(const void* addr) override;
    cl_mem GetClImage(cl_context context, void* hostPtr, const cl_image_format& format, const cl_image_desc& desc,
                      cl_mem_flags flags) override;
    void Clear() override;

    // Plain buffers over a host pointer: kept until the next Clear, or handed to the caller.
    cl_mem GetMemObj(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags);
    cl_mem GetMemObjInterface(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags);

protected:
    using MemHandle = ClHandle<cl_mem>;

    // Wraps an object with the loader's release function.
    MemHandle Own(cl_mem mem) const;
    // The import of one descriptor: whole DMA buffer, or a sub-buffer of the (cached) whole buffer. Needs mutex.
    cl_mem ImportLocked(const char* op, cl_context context, vxa_ibuf& ib, cl_mem_flags flags);
    // The cached parent of a piece's DMA buffer, imported read-write on first use. Needs mutex.
    cl_mem ParentLocked(const char* op, cl_context context, vxa_ibuf& ib, int fd);
    // A sub-buffer of parent over the piece's region, with the caller's flags.
    cl_mem CreateSubBuffer(const char* op, cl_mem parent, vxa_ibuf& ib, cl_mem_flags flags) const;
    cl_mem ImportWhole(const char* op, cl_context context, int fd, uint32_t totalSize, cl_mem_flags flags) const;
    // The outcome of an import call: mem, or null after the message (an object made despite an error is
    // released). Every import path, whichever extension it calls, reports through here.
    cl_mem CheckedImport(const char* op, cl_mem mem, cl_int err) const;
    cl_mem CreatePlainBuffer(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                             bool logTwice) const;
    // The checks shared by the import paths; false after the message.
    bool CheckImportReady(const char* op, bool needGetIbuf) const;
    // CheckImportReady without the ARM import entry point, for paths that import another way.
    bool CheckHostReady(const char* op, bool needGetIbuf) const;
    // Keeps one import of a whole DMA buffer across calls, never handed out: the driver's mapping of the
    // buffer then outlives the per-call objects, so a frame loop does not map and fault in its buffers afresh
    // on every call. Quietly does nothing when the import fails. Needs mutex.
    void KeepResidentLocked(cl_context context, vxa_ibuf& ib, int fd);

    // An import of a batch, with the access its caller asked for.
    struct Import {
        cl_mem_flags access;  // CL_MEM_READ_WRITE, CL_MEM_READ_ONLY or CL_MEM_WRITE_ONLY
        MemHandle mem;
    };
    // The objects one thread made for its kernel calls since its last Clear.
    struct Batch {
        // Imports, keyed by host address: one per access, since a batch may hold a kernel that writes a
        // buffer and a later one that reads it.
        std::unordered_multimap<const void*, Import> addrMems;
        std::list<MemHandle> bufferMems;                      // plain buffers over host pointers
        std::list<MemHandle> imageMems;                       // images made from buffers
        // Images first: they may be made from the batch's buffers.
        void Release();
    };
    // A number of the calling thread that no other thread of the process ever gets. When a thread that has one
    // exits, its batches in every live allocator are given back (ThreadExit).
    static uint64_t ThreadToken();
    struct ThreadExit;
    // The calling thread's batch, made on first use. Needs mutex.
    Batch& CallerBatchLocked();
    // The calling thread's batch, or null when it has none. Needs mutex.
    Batch* FindCallerBatchLocked();
    // Gives back the objects of the batch of the thread with token, if it has one. Needs mutex.
    void ReleaseBatchLocked(uint64_t token);
    // The calling thread's import of addr that serves the access of flags (one made for that access, or a
    // read-write one), or null. Needs mutex.
    cl_mem FindImportLocked(const void* addr, cl_mem_flags flags);
    // The calling thread's first import of addr, whatever its access, or null. Needs mutex.
    cl_mem FindAnyImportLocked(const void* addr);
    // Keeps mem in the calling thread's batch as the import of addr for the access of flags. Needs mutex.
    void StoreImportLocked(const void* addr, cl_mem_flags flags, cl_mem mem);

    bool subBufferEnabled = true;
    std::unique_ptr<vxa_algo_mem_allocator_t> hostAllocator;
    OpenCLLoader* loader = nullptr;
    mutable std::mutex mutex;
    // A whole DMA buffer imported for its pieces, with the file its descriptor number named at the import.
    struct Parent {
        MemHandle mem;
        uint64_t device;
        uint64_t inode;
        uint64_t lastUse;
    };
    // The cached parent under id while fd still names the same DMA buffer; a stale one is dropped. Needs mutex.
    cl_mem FindParentLocked(int id, int fd);
    // Caches a new parent; beyond kMaxParents the least recently used one goes. Needs mutex.
    void StoreParentLocked(int id, int fd, cl_mem parent);
    static constexpr size_t kMaxParents = 32;

    std::unordered_map<int, Parent> parentMems;
    uint64_t parentUses = 0;
    // Batches by the token of the thread that made them (ThreadToken). Thread ids are not used: one that
    // exits without finishing would leave its batch to a later thread given the same id.
    std::unordered_map<uint64_t, Batch> batches;
    // Whole DMA buffers kept imported (KeepResidentLocked), by the file the descriptor's number named, the
    // most recently used first.
    struct Resident {
        uint64_t device;
        uint64_t inode;
        uint32_t totalSize;
        MemHandle mem;
    };
    std::list<Resident> residents;
    size_t totalSize = 0;
};

}  // namespace QoC

#endif

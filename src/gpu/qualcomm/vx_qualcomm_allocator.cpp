// Importing host DMA buffers through Qualcomm's ION host-pointer record of clCreateBuffer.
#include "rotate_crop/vx_qualcomm_allocator.h"

#include "buffers/descriptor_check.h"
#include "gpu/allocator/allocator_log.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl_loader.h"

namespace QoC {

VxQualCommAllocator::VxQualCommAllocator() = default;

VxQualCommAllocator::~VxQualCommAllocator() = default;

// Finds the buffer descriptor that belongs to a host address. The message carries the name of the
// calling operation, so callers just return null.
vxa_ibuf* VxQualCommAllocator::DescriptorOf(const char* op, unsigned char* hostPtr) const
{
    vxa_ibuf* ib = getIBufByAddr(hostPtr);
    if (ib == nullptr) {
        ALLOC_LOGE("%s, buf: %p, get_ibuf: ibuf is null", op, static_cast<void*>(hostPtr));
    }
    return ib;
}

// The caller holds the mutex. The address and flags stored here are the key FindImportLocked
// searches by, and a failed import is not stored, so the next request tries again.
cl_mem VxQualCommAllocator::ImportAndStoreLocked(const char* op, cl_context context, const void* addr, vxa_ibuf& ib,
                                                 cl_mem_flags flags)
{
    cl_mem mem = IonImportLocked(op, context, ib, flags);
    if (mem != nullptr) {
        StoreImportLocked(addr, flags, mem);
    }
    return mem;
}

// The whole DMA buffer of `ib`, always read-write. The record's host pointer is the start of the whole
// buffer (the piece's address less its offset), which is what an object of the whole buffer's size covers.
cl_mem VxQualCommAllocator::IonWhole(const char* op, cl_context context, vxa_ibuf& ib, int fd) const
{
    cl_mem_ion_host_ptr record{};
    record.ext_host_ptr.allocation_type = CL_MEM_ION_HOST_PTR_QCOM;
    record.ext_host_ptr.host_cache_policy = CL_MEM_HOST_IOCOHERENT_QCOM;
    record.ion_filedesc = fd;
    auto* addr = static_cast<unsigned char*>(ib.getAddr(&ib));
    // A piece at 0x5000 with offset 0x1000 gives 0x4000. A null address stays null instead of
    // having the offset subtracted from it.
    record.ion_hostptr = addr == nullptr ? nullptr : addr - ib.getOffset(&ib);
    cl_int err = CL_SUCCESS;
    // The Qualcomm flag tells the driver that the host pointer argument is the address of this
    // record, not of the data.
    cl_mem mem = loader->clCreateBuffer(context, CL_MEM_USE_HOST_PTR | CL_MEM_EXT_HOST_PTR_QCOM,
                                        ib.getTotalSize(&ib), &record, &err);
    return CheckedImport(op, mem, err);
}

// Imports the whole buffer or carves a sub-buffer out of a shared parent. The caller holds the
// mutex, which also covers the parents. The flags reach only the sub-buffer, since the whole
// buffer is always imported read-write.
cl_mem VxQualCommAllocator::IonImportLocked(const char* op, cl_context context, vxa_ibuf& ib, cl_mem_flags flags)
{
    // Has to come before the calls below, which go through the descriptor's function pointers.
    if (const char* why = rc::ImportSlotsMissing(&ib); why != nullptr) {
        ALLOC_LOGE("%s: %s", op, why);
        return nullptr;
    }
    int fd = ib.getShareFD(&ib);
    if (fd <= 0) {
        ALLOC_LOGE("%s, getShareFD: shared fd is invalid", op);
        return nullptr;
    }
    // A piece at offset 0 needs no sub-buffer, as its start is the buffer's start.
    if (ib.getOffset(&ib) == 0 || !subBufferEnabled) {
        return IonWhole(op, context, ib, fd);
    }
    const int id = ib.getBufferId(&ib);
    // Pieces with the same buffer id and file descriptor share one parent, so the buffer is
    // imported once however many pieces are asked for.
    cl_mem parent = FindParentLocked(id, fd);
    if (parent == nullptr) {
        parent = IonWhole(op, context, ib, fd);
        if (parent == nullptr) {
            return nullptr;
        }
        // Stored before the sub-buffer is made, so the parent is kept for later pieces even if
        // that step fails.
        StoreParentLocked(id, fd, parent);
    }
    return CreateSubBuffer(op, parent, ib, flags);
}

cl_mem VxQualCommAllocator::GetMemObj(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                                      bool importBuffer)
{
    if (!importBuffer) {
        return VxAllocator::GetMemObj(context, hostPtr, size, flags);
    }
    const char* op = "GetMemObj";
    if (!CheckHostReady(op, true)) {
        return nullptr;
    }
    // One lock spans lookup, import and store; otherwise two threads could both miss and import
    // the same address twice.
    std::lock_guard<std::mutex> lock(mutex);
    if (cl_mem cached = FindImportLocked(hostPtr, flags)) {
        return cached;
    }
    vxa_ibuf* ib = DescriptorOf(op, hostPtr);
    return ib == nullptr ? nullptr : ImportAndStoreLocked(op, context, hostPtr, *ib, flags);
}

// Takes the descriptor directly and only imports, so a request without importBuffer is refused.
cl_mem VxQualCommAllocator::GetMemObj(cl_context context, vxa_ibuf& ib, int /*size*/, cl_mem_flags flags,
                                      bool importBuffer)
{
    const char* op = "GetMemObj";
    if (!importBuffer) {
        ALLOC_LOGE("%s: ibuffer is not ion buffer.", op);
        return nullptr;
    }
    if (!CheckHostReady(op, false)) {
        return nullptr;
    }
    void* addr = ib.getAddr(&ib);
    if (addr == nullptr) {
        ALLOC_LOGE("%s: iBuf->getAddr is null", op);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The key is the descriptor's address, so this finds what the host pointer overload stored for
    // the same address and flags, and the other way round.
    if (cl_mem cached = FindImportLocked(addr, flags)) {
        return cached;
    }
    return ImportAndStoreLocked(op, context, addr, ib, flags);
}

cl_mem VxQualCommAllocator::GetMemObjInterface(cl_context context, unsigned char* hostPtr, int size,
                                               cl_mem_flags flags, bool importBuffer)
{
    if (!importBuffer) {
        return VxAllocator::GetMemObjInterface(context, hostPtr, size, flags);
    }
    const char* op = "GetMemObjInterface";
    if (!CheckHostReady(op, true)) {
        return nullptr;
    }
    vxa_ibuf* ib = DescriptorOf(op, hostPtr);
    // The overload called here takes the mutex. Locking it in this method too would deadlock,
    // because a std::mutex cannot be locked twice by one thread.
    return ib == nullptr ? nullptr : GetMemObjInterface(context, static_cast<const vxa_ibuf*>(ib), size, flags);
}

cl_mem VxQualCommAllocator::GetMemObjInterface(cl_context context, const vxa_ibuf* ib, int /*size*/,
                                               cl_mem_flags flags)
{
    const char* op = "GetMemObjInterface";
    // Tested here as well because callers with a descriptor can enter directly, without passing
    // CheckHostReady.
    if (!hostAllocator) {
        ALLOC_LOGE("%s: allocator is empty", op);
        return nullptr;
    }
    if (ib == nullptr || loader == nullptr) {
        ALLOC_LOGE("%s: cl:%p, ibuf:%p", op, static_cast<void*>(loader), static_cast<const void*>(ib));
        return nullptr;
    }
    // The host's functions take a mutable descriptor; none of them changes it.
    vxa_ibuf& buffer = *const_cast<vxa_ibuf*>(ib);
    // Always a new object: the caller releases what it gets, so an object of the per-call cache, which
    // Clear releases too, must not be handed out here.
    std::lock_guard<std::mutex> lock(mutex);
    return IonImportLocked(op, context, buffer, flags);
}

}  // namespace QoC

// Importing host DMA buffers: whole buffers directly, pieces as sub-buffers of their cached whole buffer.
#include <sys/stat.h>

#include "buffers/descriptor_check.h"
#include "gpu/allocator/allocator_log.h"
#include "gpu/allocator/import_failure.h"
#include "rotate_crop/allocator.h"
#include "rotate_crop/mem_bridge.h"
#include "gpu/opencl/opencl_log.h"
#include "rotate_crop/opencl_loader.h"

namespace QoC {
namespace {

// A zero-terminated list of name and value pairs. This type makes clImportMemoryARM read its
// memory argument as a pointer to a file descriptor, which is why the calls pass &fd.
const cl_import_properties_arm kDmaBufImport[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
// Whole buffers kept imported: a frame, the pipeline's temporary frame and a little slack.
constexpr size_t kMaxResidents = 4;

}  // namespace

// needGetIbuf is false for a caller that already holds a descriptor and so needs no lookup by
// address.
bool VxAllocator::CheckHostReady(const char* op, bool needGetIbuf) const
{
    if (!hostAllocator) {
        ALLOC_LOGE("%s: allocator is empty", op);
        return false;
    }
    if (needGetIbuf && hostAllocator->getIbuf == nullptr) {
        ALLOC_LOGE("%s: get_ibuf is null", op);
        return false;
    }
    if (loader == nullptr) {
        ALLOC_LOGE("%s: OpenCL loader is null", op);
        return false;
    }
    return true;
}

bool VxAllocator::CheckImportReady(const char* op, bool needGetIbuf) const
{
    if (!CheckHostReady(op, needGetIbuf)) {
        return false;
    }
    // The import function belongs to an OpenCL extension, so a driver may not offer it and the
    // pointer can be null with a working loader.
    if (loader->clImportMemoryARM == nullptr) {
        ALLOC_LOGE("%s: clImportMemoryARM is null", op);
        return false;
    }
    return true;
}

// No offset is passed, so the object begins at the first byte of the DMA buffer, even for a
// descriptor that names a piece further in. The caller owns the result.
cl_mem VxAllocator::ImportWhole(const char* op, cl_context context, int fd, uint32_t totalBytes,
                                cl_mem_flags flags) const
{
    cl_int err = CL_SUCCESS;
    cl_mem mem = loader->clImportMemoryARM(context, flags, kDmaBufImport, &fd, totalBytes, &err);
    return CheckedImport(op, mem, err);
}

cl_mem VxAllocator::CheckedImport(const char* op, cl_mem mem, cl_int err) const
{
    if (err != CL_SUCCESS) {
        ALLOC_LOGE("%s, clImportMemoryARM: %s", op, ClErrText(err));
        rc::NoteImportFailure(err);
        if (mem != nullptr) {
            loader->clReleaseMemObject(mem);
        }
        return nullptr;
    }
    if (mem == nullptr) {
        ALLOC_LOGE("%s, memory object is null", op);
    }
    return mem;
}

namespace {

// Device and inode together identify a file, which a descriptor number cannot do because numbers
// are reused after a close. Both zero stands for unknown.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The file behind a descriptor number; zero when it cannot be told (then only the id counts).
FileIdentity IdentityOf(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return FileIdentity{};
    }
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

// Buffer ids are the host's: once a DMA buffer is gone its id may name another one, and nothing tells the
// allocator. A parent is therefore used only while the descriptor's number still names the file it was
// imported from, and the cache is bounded, so parents of buffers the host has given up do not pile up.
cl_mem VxAllocator::FindParentLocked(int id, int fd)
{
    auto it = parentMems.find(id);
    if (it == parentMems.end()) {
        return nullptr;
    }
    const FileIdentity now = IdentityOf(fd);
    // If id 7 was imported from inode 100 and fd now names inode 120, the entry is stale. It is
    // dropped, and the null result makes ParentLocked import the new buffer.
    if (now.device != it->second.device || now.inode != it->second.inode) {
        parentMems.erase(it);  // its pieces still in use keep it alive inside OpenCL
        return nullptr;
    }
    // parentUses is a running counter used as a clock, so the smallest lastUse marks the parent
    // unused for longest.
    it->second.lastUse = ++parentUses;
    return it->second.mem.get();
}

void VxAllocator::StoreParentLocked(int id, int fd, cl_mem parent)
{
    // Makes room before inserting: with lastUse values of 5, 2 and 9 the entry with 2 goes.
    // kMaxParents must be at least 1, or an empty map would get here and begin() could not be
    // erased.
    if (parentMems.size() >= kMaxParents) {
        auto oldest = parentMems.begin();
        for (auto it = parentMems.begin(); it != parentMems.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        parentMems.erase(oldest);
    }
    const FileIdentity identity = IdentityOf(fd);
    // emplace does not replace an existing key. With an old entry in place, the new handle would
    // be destroyed at once and would release the parent that ParentLocked is about to return.
    parentMems.erase(id);
    parentMems.emplace(id, Parent{Own(parent), identity.device, identity.inode, ++parentUses});
}

// The returned parent is borrowed from the cache when it comes from there, and is handed to the
// cache when newly imported. Either way the caller must not release it.
cl_mem VxAllocator::ParentLocked(const char* op, cl_context context, vxa_ibuf& ib, int fd)
{
    int id = ib.getBufferId(&ib);
    if (cl_mem cached = FindParentLocked(id, fd); cached != nullptr) {
        return cached;
    }
    // The whole DMA buffer is always read-write: its pieces may be read or written.
    cl_mem parent = ImportWhole(op, context, fd, ib.getTotalSize(&ib), CL_MEM_READ_WRITE);
    if (parent != nullptr) {
        StoreParentLocked(id, fd, parent);
    }
    return parent;
}

cl_mem VxAllocator::CreateSubBuffer(const char* op, cl_mem parent, vxa_ibuf& ib, cl_mem_flags flags) const
{
    cl_buffer_region region = {ib.getOffset(&ib), ib.getSize(&ib)};
    cl_int err = CL_SUCCESS;
    cl_mem sub = loader->clCreateSubBuffer(parent, flags, CL_BUFFER_CREATE_TYPE_REGION, &region, &err);
    if (err != CL_SUCCESS) {
        ALLOC_LOGE("%s, clCreateSubBuffer: %s", op, ClErrText(err));
        rc::NoteImportFailure(err);
        if (sub != nullptr) {
            loader->clReleaseMemObject(sub);
        }
        return nullptr;
    }
    return sub;
}

cl_mem VxAllocator::ImportLocked(const char* op, cl_context context, vxa_ibuf& ib, cl_mem_flags flags)
{
    if (const char* why = rc::ImportSlotsMissing(&ib); why != nullptr) {
        ALLOC_LOGE("%s: %s", op, why);
        return nullptr;
    }
    int fd = ib.getShareFD(&ib);
    if (fd <= 0) {
        ALLOC_LOGE("%s, getShareFD: shared fd is invalid", op);
        return nullptr;
    }
    uint32_t offset = ib.getOffset(&ib);
    if (offset == 0 || !subBufferEnabled) {
        cl_mem mem = ImportWhole(op, context, fd, ib.getTotalSize(&ib), flags);
        if (mem != nullptr) {
            KeepResidentLocked(context, ib, fd);
        }
        return mem;
    }
    cl_mem parent = ParentLocked(op, context, ib, fd);
    return parent == nullptr ? nullptr : CreateSubBuffer(op, parent, ib, flags);
}

void VxAllocator::KeepResidentLocked(cl_context context, vxa_ibuf& ib, int fd)
{
    const FileIdentity file = IdentityOf(fd);
    const uint32_t bufferSize = ib.getTotalSize(&ib);
    if (file.device == 0 && file.inode == 0) {
        return;
    }
    for (auto it = residents.begin(); it != residents.end(); ++it) {
        if (it->device == file.device && it->inode == file.inode && it->totalSize == bufferSize) {
            residents.splice(residents.begin(), residents, it);
            return;
        }
    }
    cl_int err = CL_SUCCESS;
    cl_mem mem = loader->clImportMemoryARM(context, CL_MEM_READ_WRITE, kDmaBufImport, &fd, bufferSize, &err);
    if (mem == nullptr || err != CL_SUCCESS) {
        if (mem != nullptr) {
            loader->clReleaseMemObject(mem);
        }
        return;
    }
    residents.push_front(Resident{file.device, file.inode, bufferSize, Own(mem)});
    if (residents.size() > kMaxResidents) {
        residents.pop_back();
    }
}

cl_mem VxAllocator::GetMemObj(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                              bool importBuffer)
{
    if (!importBuffer) {
        return GetMemObj(context, hostPtr, size, flags);
    }
    const char* op = "GetMemObj";
    if (!CheckImportReady(op, true)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (cl_mem cached = FindImportLocked(hostPtr, flags); cached != nullptr) {
        return cached;
    }
    vxa_ibuf* ib = getIBufByAddr(hostPtr);
    if (ib == nullptr) {
        ALLOC_LOGE("%s, buf: %p, get_ibuf: ibuf is null", op, static_cast<void*>(hostPtr));
        return nullptr;
    }
    cl_mem mem = ImportLocked(op, context, *ib, flags);
    if (mem != nullptr) {
        StoreImportLocked(hostPtr, flags, mem);
    }
    return mem;
}

cl_mem VxAllocator::GetMemObj(cl_context context, vxa_ibuf& ib, int /*size*/, cl_mem_flags flags, bool importBuffer)
{
    const char* op = "GetMemObj";
    if (!importBuffer) {
        ALLOC_LOGE("%s: ibuffer is not ion buffer.", op);
        return nullptr;
    }
    if (!CheckImportReady(op, false)) {
        return nullptr;
    }
    void* addr = ib.getAddr(&ib);
    if (addr == nullptr) {
        ALLOC_LOGE("%s: iBuf->getAddr is null", op);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (cl_mem cached = FindImportLocked(addr, flags); cached != nullptr) {
        return cached;
    }
    cl_mem mem = ImportLocked(op, context, ib, flags);
    if (mem != nullptr) {
        StoreImportLocked(addr, flags, mem);
    }
    return mem;
}

// Resolves the address and leaves the import to the descriptor overload. That one takes the mutex,
// so it must not be held here.
cl_mem VxAllocator::GetMemObjInterface(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                                       bool importBuffer)
{
    if (!importBuffer) {
        return GetMemObjInterface(context, hostPtr, size, flags);
    }
    const char* op = "GetMemObjInterface";
    if (!CheckImportReady(op, true)) {
        return nullptr;
    }
    vxa_ibuf* ib = getIBufByAddr(hostPtr);
    if (ib == nullptr) {
        ALLOC_LOGE("%s, buf: %p, get_ibuf: ibuf is null", op, static_cast<void*>(hostPtr));
        return nullptr;
    }
    return GetMemObjInterface(context, static_cast<const vxa_ibuf*>(ib), size, flags);
}

// The result goes into no batch: each successful call creates an object the caller owns and gives
// back with ReleaseMemObj. Parents and residents are still cached along the way.
cl_mem VxAllocator::GetMemObjInterface(cl_context context, const vxa_ibuf* ib, int /*size*/, cl_mem_flags flags)
{
    const char* op = "GetMemObjInterface";
    if (!hostAllocator) {
        ALLOC_LOGE("%s: allocator is empty", op);
        return nullptr;
    }
    if (hostAllocator->getIbuf == nullptr || ib == nullptr || loader == nullptr) {
        ALLOC_LOGE("%s: get_ibuf:%p, cl:%p, ibuf:%p", op, reinterpret_cast<void*>(hostAllocator->getIbuf),
                   static_cast<void*>(loader), static_cast<const void*>(ib));
        return nullptr;
    }
    if (loader->clImportMemoryARM == nullptr) {
        ALLOC_LOGE("%s: clImportMemoryARM is nullptr", op);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The host's functions take a mutable descriptor; none of them changes it.
    return ImportLocked(op, context, *const_cast<vxa_ibuf*>(ib), flags);
}

}  // namespace QoC

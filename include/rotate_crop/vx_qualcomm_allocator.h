// Host DMA buffers as memory objects for Qualcomm GPUs: imported through the ION host-pointer extension of
// clCreateBuffer instead of the ARM import extension. Caches, ownership and locking are VxAllocator's.
#ifndef ROTATE_CROP_VX_QUALCOMM_ALLOCATOR_H
#define ROTATE_CROP_VX_QUALCOMM_ALLOCATOR_H

#include "rotate_crop/allocator.h"
#include "rotate_crop/export.h"

namespace QoC {

class ROTATE_CROP_EXPORT VxQualCommAllocator : public VxAllocator {
public:
    VxQualCommAllocator();
    ~VxQualCommAllocator() override;

    // The plain-buffer forms stay VxAllocator's.
    using VxAllocator::GetMemObj;
    using VxAllocator::GetMemObjInterface;
    cl_mem GetMemObj(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                     bool importBuffer) override;
    cl_mem GetMemObj(cl_context context, vxa_ibuf& ib, int size, cl_mem_flags flags, bool importBuffer) override;
    // Always a new object that the caller releases, never one of the per-call cache (which Clear releases).
    cl_mem GetMemObjInterface(cl_context context, unsigned char* hostPtr, int size, cl_mem_flags flags,
                              bool importBuffer) override;
    cl_mem GetMemObjInterface(cl_context context, const vxa_ibuf* ib, int size, cl_mem_flags flags) override;

private:
    // The import of one descriptor through an ION record: whole DMA buffer, or a sub-buffer of the cached
    // whole buffer. Needs mutex.
    cl_mem IonImportLocked(const char* op, cl_context context, vxa_ibuf& ib, cl_mem_flags flags);
    cl_mem IonWhole(const char* op, cl_context context, vxa_ibuf& ib, int fd) const;
    // The import of ib, kept in the per-address cache under addr. Needs mutex.
    cl_mem ImportAndStoreLocked(const char* op, cl_context context, const void* addr, vxa_ibuf& ib,
                                cl_mem_flags flags);
    // The host's descriptor of hostPtr, or null after the message.
    vxa_ibuf* DescriptorOf(const char* op, unsigned char* hostPtr) const;
};

}  // namespace QoC

#endif

// Zero-copy import of DMA buffers: the ARM import extension and the Qualcomm ION host pointer.
#include <cstring>

#include "dma_buf_mappings.h"
#include "real_opencl.h"
#include "switches.h"

namespace {

cl_mem Refuse(cl_int* errcode, cl_int err)
{
    if (errcode != nullptr) {
        *errcode = err;
    }
    return nullptr;
}

// The CL_IMPORT_TYPE_ARM of a property list (host memory when the list does not name one), or 0 when the
// list holds a property this driver does not know.
cl_import_properties_arm ImportType(const cl_import_properties_arm* properties)
{
    cl_import_properties_arm type = CL_IMPORT_TYPE_HOST_ARM;
    for (; properties != nullptr && properties[0] != 0; properties += 2) {
        if (properties[0] != CL_IMPORT_TYPE_ARM) {
            return 0;
        }
        type = properties[1];
    }
    return type;
}

cl_mem CL_API_CALL ImportMemoryArm(cl_context context, cl_mem_flags flags, const cl_import_properties_arm* properties,
                                   void* memory, size_t size, cl_int* errcode)
{
    if (context == nullptr) {
        return Refuse(errcode, CL_INVALID_CONTEXT);
    }
    if (memory == nullptr) {
        return Refuse(errcode, CL_INVALID_VALUE);
    }
    switch (ImportType(properties)) {
        case CL_IMPORT_TYPE_DMA_BUF_ARM: {
            int fd = -1;
            std::memcpy(&fd, memory, sizeof(fd));
            return emu::CreateDmaBufBuffer(context, flags, fd, size, errcode);
        }
        case CL_IMPORT_TYPE_HOST_ARM:
            if (size == 0 || size == CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM) {
                return Refuse(errcode, CL_INVALID_BUFFER_SIZE);
            }
            return RC_REAL(clCreateBuffer)(context, flags | CL_MEM_USE_HOST_PTR, size, memory, errcode);
        default:
            return Refuse(errcode, CL_INVALID_PROPERTY);
    }
}

// A buffer over a Qualcomm ION host-pointer record: the DMA buffer of its descriptor, mapped shared. The
// mapping starts at the buffer's start, so an object spans the whole buffer whichever piece's address the
// record carries.
cl_mem CreateIonBuffer(cl_context context, cl_mem_flags flags, size_t size, const void* record, cl_int* errcode)
{
    if ((flags & CL_MEM_USE_HOST_PTR) == 0 || record == nullptr) {
        return Refuse(errcode, CL_INVALID_VALUE);
    }
    cl_mem_ion_host_ptr ion;
    std::memcpy(&ion, record, sizeof(ion));
    if (ion.ext_host_ptr.allocation_type != CL_MEM_ION_HOST_PTR_QCOM) {
        return Refuse(errcode, CL_INVALID_VALUE);
    }
    if (ion.ion_hostptr == nullptr) {
        return Refuse(errcode, CL_INVALID_HOST_PTR);
    }
    const cl_mem_flags access = flags & ~static_cast<cl_mem_flags>(CL_MEM_USE_HOST_PTR | CL_MEM_EXT_HOST_PTR_QCOM);
    return emu::CreateDmaBufBuffer(context, access, ion.ion_filedesc, size, errcode);
}

}  // namespace

RC_EMU_EXPORT void* CL_API_CALL clGetExtensionFunctionAddressForPlatform(cl_platform_id platform, const char* name)
{
    if (name != nullptr && std::strcmp(name, "clImportMemoryARM") == 0) {
        return emu::NoImport() ? nullptr : reinterpret_cast<void*>(&ImportMemoryArm);
    }
    return RC_REAL(clGetExtensionFunctionAddressForPlatform)(platform, name);
}

RC_EMU_EXPORT cl_mem CL_API_CALL clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* hostPtr,
                                                cl_int* errcode)
{
    if ((flags & CL_MEM_EXT_HOST_PTR_QCOM) != 0) {
        return CreateIonBuffer(context, flags, size, hostPtr, errcode);
    }
    return RC_REAL(clCreateBuffer)(context, flags, size, hostPtr, errcode);
}

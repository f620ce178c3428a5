// Shared mappings of DMA buffers, one per buffer, kept while memory objects use them.
#ifndef ROTATE_CROP_EMU_OPENCL_DMA_BUF_MAPPINGS_H
#define ROTATE_CROP_EMU_OPENCL_DMA_BUF_MAPPINGS_H

#include <cstddef>

#include "real_opencl.h"

namespace emu {

// A zero-copy buffer over the DMA buffer behind `fd`: CL_MEM_USE_HOST_PTR over a MAP_SHARED mapping of it,
// so that kernel writes show at every mapping of the buffer with no read-back. `size` may be
// CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM. The mapping is made on the buffer's first object and unmapped when
// its last object is released. Bad arguments give an error code and a null result.
cl_mem CreateDmaBufBuffer(cl_context context, cl_mem_flags flags, int fd, size_t size, cl_int* errcode);

}  // namespace emu

#endif

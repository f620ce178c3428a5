/*
 * Keeps one flag per thread, set by out-of-memory OpenCL errors and cleared when read, so threads
 * never see each other's failures.
 */
#include "gpu/allocator/import_failure.h"

namespace rc {

namespace {

thread_local bool t_importOutOfMemory = false;

}  // namespace

void NoteImportFailure(cl_int err)
{
    if (err == CL_OUT_OF_HOST_MEMORY || err == CL_MEM_OBJECT_ALLOCATION_FAILURE) {
        t_importOutOfMemory = true;
    }
}

bool TakeImportOutOfMemory()
{
    const bool outOfMemory = t_importOutOfMemory;
    t_importOutOfMemory = false;
    return outOfMemory;
}

}  // namespace rc

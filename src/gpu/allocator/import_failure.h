// Why the calling thread's last import of a host buffer failed, for callers that tell a lack of memory
// (the frame may succeed later, or with less memory in use) from a GPU failure.
#ifndef ROTATE_CROP_GPU_ALLOCATOR_IMPORT_FAILURE_H
#define ROTATE_CROP_GPU_ALLOCATOR_IMPORT_FAILURE_H

#include "rotate_crop/cl_handle.h"

namespace rc {

// Records a failed import's OpenCL error on the calling thread.
void NoteImportFailure(cl_int err);

// Whether an import of the calling thread failed for want of memory since the last call; clears the note.
bool TakeImportOutOfMemory();

}  // namespace rc

#endif

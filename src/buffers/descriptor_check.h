// Whether a host buffer descriptor describes the memory a caller is about to hand to the GPU or read: the
// library trusts nothing of a descriptor it can check before the first byte is touched.
#ifndef ROTATE_CROP_BUFFERS_DESCRIPTOR_CHECK_H
#define ROTATE_CROP_BUFFERS_DESCRIPTOR_CHECK_H

#include <cstdint>

#include "rotate_crop/vxa_allocator.h"

namespace rc {

// Null when desc's buffer starts at addr and holds at least bytes bytes; otherwise what is wrong.
const char* BufferMismatch(vxa_ibuf* desc, const void* addr, int64_t bytes);

// Null when desc has every function an import calls on it: its DMA-buffer fd, and for an fd above 0 its
// offset, sizes and (for a piece of a larger DMA buffer) the buffer's id; otherwise what is missing.
const char* ImportSlotsMissing(vxa_ibuf* desc);

// Null when desc has its cache maintenance and the functions ImportSlotsMissing asks for, and its DMA-buffer
// fd (if it reports one, that is above 0) still names a DMA buffer of the size the descriptor gives, and the
// buffer's piece lies inside it; otherwise what is wrong. A descriptor whose fd was closed, or reused for
// another buffer of another size, fails here. (A reused fd of the same size cannot be told from the
// descriptor alone.)
const char* DmaBufferMismatch(vxa_ibuf* desc);

// The size half of DmaBufferMismatch for a descriptor that may lack functions (the import reports those):
// null unless it has its fd, sizes and offset, reports an fd above 0, and that fd does not name a DMA buffer
// of the descriptor's total size, or the piece reaches past it. An import takes its size from the total, so
// a total below what the buffer is used for would have a kernel write past the imported object.
const char* DmaBufferSizeMismatch(vxa_ibuf* desc);

}  // namespace rc

#endif

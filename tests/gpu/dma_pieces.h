// Two 4096-byte host buffers carved out of one DMA buffer by the emulated allocator.
#ifndef ROTATE_CROP_TESTS_GPU_DMA_PIECES_H
#define ROTATE_CROP_TESTS_GPU_DMA_PIECES_H

#include <gtest/gtest.h>

#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/vxa_allocator.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace rctest {

struct DmaPieces {
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    vxa_ibuf* ia = nullptr;
    vxa_ibuf* ib = nullptr;
};

// Fills pieces; the caller gives both buffers back with FreeAlign.
inline void CarveTwoPieces(DmaPieces* pieces)
{
    vxa_dmabuf_set_arena_size(1 << 16);
    pieces->a = static_cast<unsigned char*>(MallocAlign(4096));
    pieces->b = static_cast<unsigned char*>(MallocAlign(4096));
    ASSERT_NE(pieces->a, nullptr);
    ASSERT_NE(pieces->b, nullptr);
    pieces->ia = getIBufByAddr(pieces->a);
    pieces->ib = getIBufByAddr(pieces->b);
    ASSERT_EQ(pieces->ia->getBufferId(pieces->ia), pieces->ib->getBufferId(pieces->ib));
}

}  // namespace rctest

#endif

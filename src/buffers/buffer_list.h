// The bridge's record of the host buffers it handed out and has not yet given back.
#ifndef ROTATE_CROP_BUFFERS_BUFFER_LIST_H
#define ROTATE_CROP_BUFFERS_BUFFER_LIST_H

#include <vector>

#include "buffers/mutex.h"
#include "rotate_crop/vxa_allocator.h"

// The allocator's free function that a buffer goes back through: the one whose alloc gave it out, even
// when another host has stored its own record since.
using HostFree = decltype(vxa_algo_mem_allocator_t::free);

struct BufferEntry {
    vxa_ibuf* ibuf;
    void* addr;  // the CPU address at registration; searches ask the descriptor instead
    HostFree free;
};

// In allocation order, guarded by g_bufferMutex.
extern std::vector<BufferEntry> g_bufferList;
extern Mutex g_bufferMutex;

#endif

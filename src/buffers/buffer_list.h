// The bridge's record of the host buffers it handed out and has not yet given back.
#ifndef ROTATE_CROP_BUFFERS_BUFFER_LIST_H
#define ROTATE_CROP_BUFFERS_BUFFER_LIST_H

#include <vector>

#include "buffers/mutex.h"
#include "rotate_crop/vxa_allocator.h"

struct BufferEntry {
    vxa_ibuf* ibuf;
    void* addr;  // the CPU address at registration; searches ask the descriptor instead
};

// In allocation order, guarded by g_bufferMutex.
extern std::vector<BufferEntry> g_bufferList;
extern Mutex g_bufferMutex;

#endif

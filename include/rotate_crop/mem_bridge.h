// Host buffer bridge: the component's only way to obtain CPU image memory. It keeps a copy of the host
// allocator record, allocates host DMA buffers through it and remembers every buffer it handed out, so
// that any address inside one can be turned back into its descriptor or its offset in the buffer.
#ifndef ROTATE_CROP_MEM_BRIDGE_H
#define ROTATE_CROP_MEM_BRIDGE_H

#include <cstdint>

#include "rotate_crop/export.h"
#include "rotate_crop/vxa_allocator.h"

// Never changed by the bridge; kept for users that read it.
ROTATE_CROP_EXPORT extern int32_t g_totalMallocSize;

// Stores a copy of the host's 32-byte record (replacing an earlier one). A null record is refused.
// Hosts link against these typed (mangled) names, so the pointer types stay as they declare them.
ROTATE_CROP_EXPORT void SetMemAllocator(vxa_algo_mem_allocator_t* allocator);
// The stored copy, or null before the first SetMemAllocator.
ROTATE_CROP_EXPORT vxa_algo_mem_allocator_t* GetMemAllocator();

// Allocates and registers one host buffer; its CPU address, or null.
ROTATE_CROP_EXPORT void* DriverMemMalloc(int32_t size);
// Gives the registered buffer that contains p back to the host (p may point anywhere inside it).
ROTATE_CROP_EXPORT void DriverMemFree(const void* p);

// DriverMemMalloc of size; null (with an error line) for sizes of 2^31 and more, which the host's 32-bit
// signed size cannot carry.
ROTATE_CROP_EXPORT void* MallocAlign(uint64_t size);
// Nothing for null, otherwise DriverMemFree.
ROTATE_CROP_EXPORT void FreeAlign(const void* p);

// The descriptor of the registered buffer that contains p, or null.
ROTATE_CROP_EXPORT vxa_ibuf* getIBufByAddr(const void* p);
// The byte offset of p inside its registered buffer, or 0 (with a warning) for other memory.
ROTATE_CROP_EXPORT int32_t GetMemShift(void* p);
// Logs every buffer handed out and not yet given back.
ROTATE_CROP_EXPORT void ShowMemNotFree();

#endif

/* Host allocator over memfd-backed DMA buffers, standing in for the device's allocator on a development
 * machine. One process-wide allocator; its record is handed to the library like the device's. */
#ifndef VXA_DMABUF_H
#define VXA_DMABUF_H

#include <stdint.h>

#include "rotate_crop/vxa_allocator.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VXA_DMABUF_ALIGN 4096u
#define VXA_DMABUF_API __attribute__((visibility("default")))

/* The allocator record (alloc, free, getIbuf). The record is static; callers may copy it. */
VXA_DMABUF_API vxa_algo_mem_allocator_t* vxa_dmabuf_allocator(void);

/* 0: every buffer is a whole DMA buffer of its own (the default). Otherwise buffers are carved out of
 * shared DMA buffers ("arenas") of at least arena_size bytes, at offsets that are multiples of
 * VXA_DMABUF_ALIGN and never 0, so that every buffer is a piece with its own offset. Applies to later
 * allocations; buffers already handed out keep their layout. */
VXA_DMABUF_API void vxa_dmabuf_set_arena_size(uint32_t arena_size);

/* Unmaps and closes every DMA buffer that no live buffer uses (the pool). */
VXA_DMABUF_API void vxa_dmabuf_release_pool(void);

/* Test faults: the descriptors of every buffer (already handed out or not) misreport one value until the
 * fault is set back to VXA_DMABUF_FAULT_NONE. */
typedef enum vxa_dmabuf_fault {
    VXA_DMABUF_FAULT_NONE = 0,
    VXA_DMABUF_FAULT_SHARE_FD = 1,   /* getShareFD returns value */
    VXA_DMABUF_FAULT_TOTAL_SIZE = 2, /* getTotalSize reports value bytes more than the DMA buffer has */
    VXA_DMABUF_FAULT_OFFSET = 3,     /* getOffset reports value bytes more than the piece's offset */
    VXA_DMABUF_FAULT_BUFFER_ID = 4   /* getBufferId returns value, as a host that reuses ids would */
} vxa_dmabuf_fault_t;

VXA_DMABUF_API void vxa_dmabuf_set_fault(vxa_dmabuf_fault_t fault, int32_t value);

typedef struct vxa_dmabuf_stats {
    uint32_t live_buffers;   /* handed out by alloc and not yet freed */
    uint32_t dma_buffers;    /* DMA buffers (memfds) currently open, pooled ones included */
    uint32_t created;        /* DMA buffers created since start-up */
    uint32_t flushes;        /* flushCache calls */
    uint32_t invalidates;    /* invalidateCache calls */
} vxa_dmabuf_stats_t;

VXA_DMABUF_API void vxa_dmabuf_get_stats(vxa_dmabuf_stats_t* stats);

#ifdef __cplusplus
}
#endif

#endif

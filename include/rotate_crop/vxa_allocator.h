/* Host allocator interface: the host hands the component a record of functions that allocate and
 * free DMA buffers, and one descriptor of functions per buffer. Plain C, usable from C and C++. */
#ifndef ROTATE_CROP_VXA_ALLOCATOR_H
#define ROTATE_CROP_VXA_ALLOCATOR_H

#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The 8-byte attribute record handed to alloc: two 32-bit values (the component passes 0, then 1).
 * Their meaning belongs to the host allocator. */
typedef struct vxa_mem_attr {
    int32_t values[2];
} vxa_mem_attr_t;

typedef struct vxa_ibuf vxa_ibuf;

/* One descriptor per buffer. Every slot is an 8-byte function pointer taking the descriptor itself;
 * the slots marked unused are never called by the component but keep their place. */
struct vxa_ibuf {
    void* (*getAddr)(vxa_ibuf* self);           /* 0: CPU address, equal to what alloc returned */
    void* unused8;                              /* 8 */
    uint32_t (*getSize)(vxa_ibuf* self);        /* 16: byte length of [getAddr, getAddr + getSize) */
    int (*getShareFD)(vxa_ibuf* self);          /* 24: DMA-buffer fd; 0 or less: not importable */
    bool (*invalidateCache)(vxa_ibuf* self);    /* 32: CPU caches see device writes; true = done */
    bool (*flushCache)(vxa_ibuf* self);         /* 40: CPU writes reach memory; true = done */
    void* unused48;                             /* 48 */
    void* unused56;                             /* 56 */
    void* unused64;                             /* 64 */
    uint32_t (*getOffset)(vxa_ibuf* self);      /* 72: offset inside the whole DMA buffer; 0 = whole */
    uint32_t (*getTotalSize)(vxa_ibuf* self);   /* 80: byte length of the whole DMA buffer */
    int (*getBufferId)(vxa_ibuf* self);         /* 88: equal for all buffers carved from one DMA buffer */
};

/* The host allocator record: four pointer-sized fields, 32 bytes. */
typedef struct vxa_algo_mem_allocator {
    /* Returns the buffer's CPU address, or NULL. */
    void* (*alloc)(int32_t size, const char* tag, const vxa_mem_attr_t* attr);
    /* Gives a buffer back; the result is not used. The component passes a NULL attr. */
    int (*free)(void* addr, const char* tag, const vxa_mem_attr_t* attr);
    /* The descriptor of a buffer that alloc returned, or NULL. */
    vxa_ibuf* (*getIbuf)(void* addr);
    /* Copied with the record, never called. */
    void* reserved;
} vxa_algo_mem_allocator_t;

#ifdef __cplusplus
#define VXA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VXA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

VXA_STATIC_ASSERT(sizeof(void*) == 8, "the host interface uses 8-byte pointers");
VXA_STATIC_ASSERT(sizeof(vxa_mem_attr_t) == 8, "attribute record is two 32-bit values");
VXA_STATIC_ASSERT(sizeof(vxa_algo_mem_allocator_t) == 32, "allocator record is four pointers");
VXA_STATIC_ASSERT(offsetof(vxa_algo_mem_allocator_t, getIbuf) == 16, "getIbuf is the third field");
VXA_STATIC_ASSERT(offsetof(vxa_ibuf, getAddr) == 0, "getAddr slot");
VXA_STATIC_ASSERT(offsetof(vxa_ibuf, getSize) == 16, "getSize slot");
VXA_STATIC_ASSERT(offsetof(vxa_ibuf, getShareFD) == 24, "getShareFD slot");
VXA_STATIC_ASSERT(offsetof(vxa_ibuf, invalidateCache) == 32, "invalidateCache slot");
VXA_STATIC_ASSERT(offsetof(vxa_ibuf, flushCache) == 40, "flushCache slot");
VXA_STATIC_ASSERT(offsetof(vxa_ibuf, getOffset) == 72, "getOffset slot");
VXA_STATIC_ASSERT(offsetof(vxa_ibuf, getTotalSize) == 80, "getTotalSize slot");
VXA_STATIC_ASSERT(offsetof(vxa_ibuf, getBufferId) == 88, "getBufferId slot");
VXA_STATIC_ASSERT(sizeof(vxa_ibuf) == 96, "descriptor is twelve slots");

#undef VXA_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif

/* The component's C interface: the parameter record and the three entry points a camera pipeline calls.
 * Plain C; needs nothing but <stdint.h> and <stddef.h>. */
#ifndef ROTATE_CROP_ROTATE_CROP_H
#define ROTATE_CROP_ROTATE_CROP_H

#include <stddef.h>
#include <stdint.h>

#include "rotate_crop/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host's allocator record and per-buffer descriptor; the component only passes pointers to them on. */
struct vxa_algo_mem_allocator; /* vxa_algo_mem_allocator_t of rotate_crop/vxa_allocator.h */
struct vxa_ibuf;

/* Result codes of the entry points and of the pipeline. */
enum {
    ROTATE_CROP_OK = 0,
    ROTATE_CROP_ERR_PARAM = -995,         /* invalid record, size, geometry or angle */
    ROTATE_CROP_ERR_NO_GPU = -994,        /* no kernel directory or no OpenCL instance */
    ROTATE_CROP_ERR_GPU_RUN = -990,       /* cache maintenance, kernel run or completion failed */
    ROTATE_CROP_ERR_BOUNDS_CHECK = -989,  /* a bounds-checked copy or clear failed */
    ROTATE_CROP_ERR_NO_MEMORY = -1000     /* a working buffer could not be allocated */
};

/* Packed, 124 bytes, little-endian, pointers at unaligned offsets. */
#pragma pack(push, 1)
typedef struct TagAlgoRotateCropInfo {
    const char* clFilePath;                        /* directory of rotate_crop.bin, ending with '/' */
    struct vxa_algo_mem_allocator* memAllocator;   /* the host's allocator */
    double rotationA;                              /* degrees; positive turns the picture counter-clockwise */
    int32_t isYUV;                                 /* nonzero: NV12 (height luma rows + height/2 chroma rows) */
    uint8_t* srcYuv;                               /* CPU address of the frame */
    struct vxa_ibuf* ibufSrcYuv;                   /* host buffer descriptor of the same frame */
    int32_t size;                                  /* bytes of the frame buffer */
    int32_t width;
    int32_t height; /* luma rows */
    int32_t stride; /* bytes per row */
    uint8_t reserved[64];
} TagAlgoRotateCropInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define ROTATE_CROP_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ROTATE_CROP_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

ROTATE_CROP_STATIC_ASSERT(sizeof(TagAlgoRotateCropInfo) == 124, "the record is 124 bytes");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, memAllocator) == 8, "memAllocator at 8");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, rotationA) == 16, "rotationA at 16");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, isYUV) == 24, "isYUV at 24");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, srcYuv) == 28, "srcYuv at 28");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, ibufSrcYuv) == 36, "ibufSrcYuv at 36");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, size) == 44, "size at 44");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, width) == 48, "width at 48");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, height) == 52, "height at 52");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, stride) == 56, "stride at 56");
ROTATE_CROP_STATIC_ASSERT(offsetof(TagAlgoRotateCropInfo, reserved) == 60, "reserved at 60");

/* Takes one reference on the shared GPU state and builds the kernel program: 0, -995 or -994. */
ROTATE_CROP_EXPORT int32_t InitRotateComponent(const TagAlgoRotateCropInfo* info, uint64_t infoSize);
/* Rotates, crops and rescales one frame in place: 0, -995, -994, -990 or -1000. */
ROTATE_CROP_EXPORT int32_t AlgoRotateCrop(const TagAlgoRotateCropInfo* info, uint64_t infoSize);
/* Drops one reference on the shared GPU state: 0 or -995. */
ROTATE_CROP_EXPORT int32_t DestoryRotateComponent(const TagAlgoRotateCropInfo* info, uint64_t infoSize);

#ifdef __cplusplus
}
#endif

#endif

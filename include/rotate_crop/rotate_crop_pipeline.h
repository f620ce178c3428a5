// The exported pipeline functions behind the entry points: the record check, the rotation pipeline,
// its GPU stages and the CPU crop-and-rescale.
#ifndef ROTATE_CROP_ROTATE_CROP_PIPELINE_H
#define ROTATE_CROP_ROTATE_CROP_PIPELINE_H

#include <cstdint>

#include "rotate_crop/export.h"
#include "rotate_crop/rotate_crop.h"

// A crop rectangle in pixels of the full frame.
struct TagRect {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height; // luma rows
};

// An IEEE 754 binary16 value, as the rotation kernel's cosine and sine are rounded.
struct Binary16 {
    uint16_t bits;
};

// 0 when the record describes a frame that fits its buffer, else -995 after an E line.
ROTATE_CROP_EXPORT int32_t CheckArgParamSize(const TagAlgoRotateCropInfo* info);

// Rotates the frame behind ibufSrcYuv into dataTmpBuf, then crops the largest picture-only rectangle and
// rescales it back into the frame. srcYuv is accepted and not used.
ROTATE_CROP_EXPORT int32_t RotateWarpLinearAlgo(double rotationA, int32_t isYUV, uint8_t* srcYuv, void* ibufSrcYuv,
                                                int32_t width, int32_t height, int32_t stride, uint8_t* dataTmpBuf);

// GPU stages. desc/dstDesc are vxa_ibuf descriptors passed untyped.
ROTATE_CROP_EXPORT int32_t GetOutYuvGPU(void* desc, int32_t width, int32_t height, int32_t stride, uint8_t* tmp,
                                        Binary16 cosine, Binary16 sine, int32_t isYUV);
ROTATE_CROP_EXPORT int32_t CropAndResizeImageSingleU8GPU(void* desc, uint8_t* tmp, int32_t width, int32_t height,
                                                         int32_t stride, TagRect rect, int32_t isYUV);
ROTATE_CROP_EXPORT int32_t ResizeImageSingleU8GPUNew(uint8_t* src, void* dstDesc, int32_t rw, int32_t rh, int32_t top,
                                                     int32_t left, int32_t dstW, int32_t dstH, int32_t dstStride,
                                                     int32_t isYUV);
ROTATE_CROP_EXPORT int32_t CropYuvFinalGPU(uint8_t* frame, int32_t width, int32_t height, TagRect rect,
                                           int32_t isYUV);
ROTATE_CROP_EXPORT int32_t CropMonoFinalGpu(uint8_t* src, uint8_t* dst, int32_t height, int32_t width, TagRect rect,
                                            int32_t isYUV);
ROTATE_CROP_EXPORT int32_t CropMonoFinalOpt(uint8_t* src, uint8_t* dst, int32_t height, int32_t width, TagRect rect,
                                            int32_t isYUV);

// CPU crop and rescale of rect out of src (packed at width bytes per row) to width x height at stride.
ROTATE_CROP_EXPORT void CropAndResizeImageSingleU8(uint8_t* dst, const uint8_t* src, bool isYUV, const TagRect& rect,
                                                   int32_t width, int32_t height, int32_t stride);
ROTATE_CROP_EXPORT int32_t CropYuvFinal(uint8_t* dst, uint8_t* src, int32_t width, int32_t height, int32_t stride,
                                        TagRect rect, int32_t isYUV);

#endif

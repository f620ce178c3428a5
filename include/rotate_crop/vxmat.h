// An image in CPU memory (channels, rows, columns, row pitch, element type) with an optional OpenCL
// memory object over the same memory. The pixels are allocated through the host buffer bridge,
// borrowed from the caller, or taken from a host buffer descriptor.
#ifndef ROTATE_CROP_VXMAT_H
#define ROTATE_CROP_VXMAT_H

#include <cstdint>

#include "rotate_crop/cl_handle.h"
#include "rotate_crop/export.h"
#include "rotate_crop/vxa_allocator.h"

// Element types; only the element size matters here (see VXMat::SizeOfMatData).
enum MAT_DataType : int32_t {
    MAT_U8 = 0,
    MAT_S8 = 1,
    MAT_U16 = 2,
    MAT_S16 = 3,
    MAT_U32 = 4,
    MAT_S32 = 5,
    MAT_U64 = 6,
    MAT_F64 = 7,
    MAT_F16 = 8,
    MAT_F32 = 9,
};

class ROTATE_CROP_EXPORT VXMat {
public:
    VXMat();
    VXMat(void* data, int channel, int height, int width, int stride, MAT_DataType type);
    VXMat(int channel, int height, int width, int stride, MAT_DataType type);
    // A non-owning view of the source's pixels, without a memory object.
    VXMat(const VXMat& other);
    VXMat& operator=(const VXMat&) = delete;
    ~VXMat();

    int Create();
    int Create(int channel, int height, int width, int stride, MAT_DataType type);
    int Create(void* data, int channel, int height, int width, int stride, MAT_DataType type, bool external);
    int Create(vxa_ibuf* buffer, int channel, int height, int width, int stride, MAT_DataType type);
    bool CreateClMem(bool flush);
    bool CreateClBuffer(cl_mem_flags flags);
    bool FlushCache();
    bool InvalidateCache();
    void Release();

    int Height() const { return height; }
    int Width() const { return width; }
    int Stride() const { return stride; }
    int Channel() const { return channel; }
    int GetBufferOffset() const { return bufferOffset; }
    int GetDataSize() const { return dataSize; }
    cl_mem GetClMem() const { return clMem; }
    bool IsEmpty() const { return rawData == nullptr; }
    void* Data() const { return rawData; }
    static int SizeOfMatData(MAT_DataType type);

private:
    void SetGeometry(int c, int h, int w, int s, MAT_DataType t);

    void* rawData = nullptr;
    int dataSize = 0;
    cl_mem clMem = nullptr;
    vxa_ibuf* ibuf = nullptr;
    MAT_DataType type = static_cast<MAT_DataType>(-1);
    int channel = 0;
    int height = 0;
    int width = 0;
    int stride = 0;
    int bufferOffset = 0;
    bool externalData = false;
};

#endif

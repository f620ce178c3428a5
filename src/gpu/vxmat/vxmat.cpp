// Image matrix: geometry, owned or borrowed pixels, and the memory object made over them.
#include "rotate_crop/vxmat.h"

#include <climits>
#include <initializer_list>

#include "log/log_prefix.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_parallel_interface.h"

namespace {

// channel × height × stride × element size, or -1 when a factor is negative or the product does not fit
// the 32-bit size field. Each partial product is held to that field before the next factor, so none of
// them can overflow.
int64_t PixelBytes(int channel, int height, int stride, MAT_DataType type)
{
    // The running product stays within INT_MAX before each multiplication, so 64 bits hold the
    // next one. With 2-byte elements, 3 channels, height 1080 and stride 1920 it goes 2, 6, 6480,
    // 12441600; with 4-byte elements, 4 channels and 20000 by 20000 it reaches 6400000000 and
    // gives -1.
    int64_t bytes = VXMat::SizeOfMatData(type);
    for (const int factor : {channel, height, stride}) {
        if (factor < 0) {
            return -1;
        }
        bytes *= factor;
        if (bytes > INT_MAX) {
            return -1;
        }
    }
    return bytes;
}

// Geometry that Create can allocate for.
bool AllocatableGeometry(int channel, int height, int width, int stride, MAT_DataType type)
{
    // PixelBytes accepts a zero factor and returns 0, so the lower bounds are needed here. Width
    // takes no part in the byte count, because stride sets the row length.
    return channel >= 1 && height >= 1 && width >= 1 && stride >= 1 && PixelBytes(channel, height, stride, type) >= 0;
}

// A macro, so that the function and line in the log prefix are those of the Create form that
// refused.
#define VXMAT_REPORT_GEOMETRY(c, h, w, s) \
    RC_LOGE("The buffer size is not valibale, c:%d, h:%d, w:%d, s:%d", c, h, w, s)

// Pixels held before are given back first; a macro, so the warning names the Create form that gives them back.
#define VXMAT_RELEASE_IF_HOLDING(warning) \
    do {                                  \
        if (rawData != nullptr) {         \
            RC_LOGW(warning);             \
            Release();                    \
        }                                 \
    } while (0)

}  // namespace

VXMat::VXMat() = default;

// Borrows the caller's pixels: externalData keeps Release from freeing them, so they must outlive
// their use here.
VXMat::VXMat(void* data, int c, int h, int w, int s, MAT_DataType t)
{
    SetGeometry(c, h, w, s, t);
    rawData = data;
    externalData = true;
    bufferOffset = GetMemShift(data);
}

// Records the geometry only; Create() without arguments later allocates for it.
VXMat::VXMat(int c, int h, int w, int s, MAT_DataType t) { SetGeometry(c, h, w, s, t); }

// A shallow copy: both matrices point at the same pixels, and the copy never frees them, so it
// must not be used after the source has released them. Neither clMem nor ibuf is taken over, which
// leaves the memory object to be released by the source alone.
VXMat::VXMat(const VXMat& other)
    : rawData(other.rawData),
      dataSize(other.dataSize),
      type(other.type),
      channel(other.channel),
      height(other.height),
      width(other.width),
      stride(other.stride),
      bufferOffset(other.bufferOffset),
      externalData(true)
{
}

VXMat::~VXMat()
{
    Release();
    channel = height = width = stride = 0;
}

// The table is indexed by the enum's numeric value, so its order must follow MAT_DataType; value 8
// gives 2 bytes, for example. A value outside the table gives 0.
int VXMat::SizeOfMatData(MAT_DataType t)
{
    static const int sizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 2, 4};
    int index = static_cast<int>(t);
    return (index >= 0 && index < static_cast<int>(sizeof(sizes) / sizeof(sizes[0]))) ? sizes[index] : 0;
}

// Keeps dataSize in step with the geometry. A size that PixelBytes refuses is stored as 0, while
// the other fields keep the values passed in.
void VXMat::SetGeometry(int c, int h, int w, int s, MAT_DataType t)
{
    channel = c;
    height = h;
    width = w;
    stride = s;
    type = t;
    int64_t bytes = PixelBytes(c, h, s, t);
    dataSize = bytes < 0 ? 0 : static_cast<int>(bytes);
}

// Allocates pixels for the geometry already stored. Returns 0, -995 for refused geometry, which
// leaves held pixels alone, or -1000 when the allocation fails, by which time the old pixels are
// gone.
int VXMat::Create()
{
    if (!AllocatableGeometry(channel, height, width, stride, type)) {
        VXMAT_REPORT_GEOMETRY(channel, height, width, stride);
        return -995;
    }
    VXMAT_RELEASE_IF_HOLDING("The original buffer is not nullptr");
    // Release leaves the geometry fields as they are, so they can be passed back in to recompute
    // dataSize before it sizes the allocation.
    SetGeometry(channel, height, width, stride, type);
    rawData = MallocAlign(static_cast<uint64_t>(dataSize));
    if (rawData == nullptr) {
        RC_LOGE("Malloc fail.");
        return -1000;
    }
    externalData = false;
    bufferOffset = 0;
    return 0;
}

int VXMat::Create(int c, int h, int w, int s, MAT_DataType t)
{
    // Bad geometry is reported before anything held, geometry included, is touched.
    if (!AllocatableGeometry(c, h, w, s, t)) {
        VXMAT_REPORT_GEOMETRY(c, h, w, s);
        return -995;
    }
    SetGeometry(c, h, w, s, t);
    return Create();
}

// With external false the matrix takes ownership, and Release will hand data to FreeAlign. The
// geometry is not checked: a size that does not fit leaves dataSize at 0 and the call still
// returns 0.
int VXMat::Create(void* data, int c, int h, int w, int s, MAT_DataType t, bool external)
{
    VXMAT_RELEASE_IF_HOLDING("The original buffer is not nullptr.");
    SetGeometry(c, h, w, s, t);
    rawData = data;
    externalData = external;
    bufferOffset = GetMemShift(data);
    return 0;
}

int VXMat::Create(vxa_ibuf* buffer, int c, int h, int w, int s, MAT_DataType t)
{
    VXMAT_RELEASE_IF_HOLDING("The original buffer is not nullptr.");
    SetGeometry(c, h, w, s, t);
    // Set after the macro, because Release clears ibuf. From here on the cache calls and
    // CreateClMem go through the buffer instead of the raw address.
    ibuf = buffer;
    rawData = buffer != nullptr ? buffer->getAddr(buffer) : nullptr;
    bufferOffset = 0;
    externalData = true;
    return 0;
}

// The memory object lies over the pixels, so it is given back before they are freed. It belongs to
// this matrix even when the pixels are borrowed.
void VXMat::Release()
{
    QoC::OpenCL* cl = GetOpenCL();
    if (clMem != nullptr) {
        // Without the shared instance the object cannot be given back any more; it is forgotten.
        if (cl == nullptr || !cl->ReleaseMemObj(clMem)) {
            RC_LOGW("rawData:%p, Release %p fail.", rawData, static_cast<void*>(clMem));
        }
        clMem = nullptr;
    }
    if (!externalData) {
        FreeAlign(rawData);
    }
    rawData = nullptr;
    ibuf = nullptr;
}

// Flushing comes before the check for an existing object, so a repeated call with flush set still
// flushes the pixels and then reports success. A failed flush ends the call before an object is
// made.
bool VXMat::CreateClMem(bool flush)
{
    QoC::OpenCL* cl = GetOpenCL();
    if (cl == nullptr) {
        RC_LOGE("GetMemObj for %p fail.", rawData);
        return false;
    }
    if (flush) {
        bool flushed = ibuf != nullptr ? cl->Flush(*ibuf) : cl->Flush(static_cast<const void*>(rawData));
        if (!flushed) {
            RC_LOGE("Flush %p fail.", rawData);
            return false;
        }
    }
    if (clMem != nullptr) {
        RC_LOGW("Warning: Create cl mem already.");
        return true;
    }
    if (ibuf != nullptr) {
        clMem = cl->GetMemObj(ibuf, static_cast<int>(ibuf->getSize(ibuf)), CL_MEM_READ_WRITE);
    } else {
        clMem = cl->GetMemObj(static_cast<unsigned char*>(rawData), dataSize, CL_MEM_READ_WRITE, true);
    }
    if (clMem == nullptr) {
        RC_LOGE("GetMemObj for %p fail.", rawData);
        return false;
    }
    return true;
}

// Unlike CreateClMem, this neither flushes nor looks at ibuf. An object that exists already is
// kept whatever flags are passed; a missing instance leaves clMem null and ends in the failure
// branch below.
bool VXMat::CreateClBuffer(cl_mem_flags flags)
{
    QoC::OpenCL* cl = GetOpenCL();
    if (clMem != nullptr) {
        RC_LOGW("Warning: Create cl mem already.");
        return true;
    }
    if (cl != nullptr) {
        clMem = cl->GetMemObj(static_cast<unsigned char*>(rawData), dataSize, flags, false);
    }
    if (clMem == nullptr) {
        RC_LOGE("Create cl mem fail, errcode: %p", rawData);
        return false;
    }
    return true;
}

bool VXMat::FlushCache()
{
    QoC::OpenCL* cl = GetOpenCL();
    if (cl == nullptr || rawData == nullptr) {
        RC_LOGE("cl = %p, rawData = %p", static_cast<void*>(cl), rawData);
        return false;
    }
    return ibuf != nullptr ? cl->Flush(*ibuf) : cl->Flush(static_cast<const void*>(rawData));
}

bool VXMat::InvalidateCache()
{
    QoC::OpenCL* cl = GetOpenCL();
    if (cl == nullptr || rawData == nullptr) {
        RC_LOGE("cl = %p, rawData = %p", static_cast<void*>(cl), rawData);
        return false;
    }
    return ibuf != nullptr ? cl->Invalidate(*ibuf) : cl->Invalidate(static_cast<const void*>(rawData));
}

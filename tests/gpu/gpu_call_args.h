// Building blocks of kernel calls in the GPU runtime tests: work sizes, arguments of each kind the stages
// use, and host DMA buffers obtained through the bridge.
#ifndef ROTATE_CROP_TESTS_GPU_CALL_ARGS_H
#define ROTATE_CROP_TESTS_GPU_CALL_ARGS_H

#include <cstddef>
#include <cstdint>

#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/vxa_allocator.h"

namespace rctest {

using Arg = QoC::OpenCL::Arg;
using WorkGroup = QoC::OpenCL::WorkGroup;

inline WorkGroup Linear(size_t n)
{
    WorkGroup wg;
    wg.workDim = 1;
    wg.globalWorkSizes.reset(new size_t[1]{n});
    wg.localWorkSizes.reset(new size_t[1]{1});
    return wg;
}

inline Arg MemPtr(void* p, size_t size, cl_mem_flags flags, VXMat* mat = nullptr)
{
    Arg a{};
    a.type = QoC::OpenCL::ARG_MEM_PTR;
    a.value.ptr = static_cast<unsigned char*>(p);
    a.mem.size = static_cast<int64_t>(size);
    a.mem.flags = flags;
    a.mem.importBuffer = true;
    a.mem.mat = mat;
    return a;
}

inline Arg MemIbuf(vxa_ibuf* ib, cl_mem_flags flags)
{
    Arg a{};
    a.type = QoC::OpenCL::ARG_MEM_IBUF;
    a.value.ibuf = ib;
    a.mem.size = ib->getSize(ib);
    a.mem.flags = flags;
    a.mem.importBuffer = true;
    return a;
}

inline Arg Int(int32_t v)
{
    Arg a{};
    a.type = QoC::OpenCL::ARG_INT;
    a.value.i32 = v;
    return a;
}

inline Arg Float(float v)
{
    Arg a{};
    a.type = QoC::OpenCL::ARG_FLOAT;
    a.value.f32 = v;
    return a;
}

// Host DMA buffers from the bridge, given back at the end.
struct HostBuffer {
    explicit HostBuffer(size_t bytes) : size(bytes), data(static_cast<unsigned char*>(MallocAlign(bytes))) {}
    ~HostBuffer() { FreeAlign(data); }
    int32_t* Ints() const { return reinterpret_cast<int32_t*>(data); }
    vxa_ibuf* Ibuf() const { return getIBufByAddr(data); }
    size_t size;
    unsigned char* data;
};

}  // namespace rctest

#endif

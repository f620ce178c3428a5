// The process-wide OpenCL instance shared by everything that runs kernels: built on the first
// reference, counted afterwards, destroyed with the last one.
#ifndef ROTATE_CROP_OPENCL_PARALLEL_INTERFACE_H
#define ROTATE_CROP_OPENCL_PARALLEL_INTERFACE_H

#include <string>

#include "rotate_crop/export.h"
#include "rotate_crop/vxa_allocator.h"

namespace QoC {
class OpenCL;
}

// Takes one reference on the shared instance, building it (OpenCL library, device, allocator, program
// file, tuned local sizes) when there is none. False leaves the shared state as it was.
ROTATE_CROP_EXPORT bool InitOpencl(vxa_algo_mem_allocator_t* memAllocator, const std::string& programFile,
                                   const std::string& tunedFile);
// The shared instance, or null. Use it only between an own InitOpencl and DestroyOpencl.
ROTATE_CROP_EXPORT QoC::OpenCL* GetOpenCL();
// Drops one reference; the last one destroys the instance.
ROTATE_CROP_EXPORT void DestroyOpencl();

#endif

#include "real_opencl.h"

#include <dlfcn.h>

#include <cstdio>

#include "worker_affinity.h"

namespace emu {

namespace {

// The machine's OpenCL starts its platforms at the first platform query and a platform's workers at the
// first device query on it.
void StartPlatforms(void* handle)
{
    auto* platformIds = reinterpret_cast<decltype(&clGetPlatformIDs)>(dlsym(handle, "clGetPlatformIDs"));
    auto* deviceIds = reinterpret_cast<decltype(&clGetDeviceIDs)>(dlsym(handle, "clGetDeviceIDs"));
    constexpr cl_uint kMaxPlatforms = 8;
    cl_platform_id platforms[kMaxPlatforms];
    cl_uint count = 0;
    if (platformIds == nullptr || deviceIds == nullptr ||
        platformIds(kMaxPlatforms, platforms, &count) != CL_SUCCESS) {
        return;
    }
    for (cl_uint i = 0; i < count && i < kMaxPlatforms; ++i) {
        cl_uint devices = 0;
        static_cast<void>(deviceIds(platforms[i], CL_DEVICE_TYPE_ALL, 0, nullptr, &devices));
    }
}

void* OpenRealLibrary()
{
    // The ICD loader by its soname: never this library, which is called "libOpenCL.so".
    void* handle = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "emulated OpenCL: cannot open libOpenCL.so.1: %s\n", dlerror());
        return nullptr;
    }
    const WorkerPinning pinning;
    StartPlatforms(handle);
    return handle;
}

}  // namespace

void* RealSymbol(const char* name)
{
    static void* const handle = OpenRealLibrary();
    return handle == nullptr ? nullptr : dlsym(handle, name);
}

}  // namespace emu

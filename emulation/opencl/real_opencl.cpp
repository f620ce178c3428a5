#include "real_opencl.h"

#include <dlfcn.h>

#include <cstdio>

#include "worker_affinity.h"

namespace emu {

namespace {

void* OpenRealLibrary()
{
    PinWorkersWhenSafe();
    // The ICD loader by its soname: never this library, which is called "libOpenCL.so".
    void* handle = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "emulated OpenCL: cannot open libOpenCL.so.1: %s\n", dlerror());
    }
    return handle;
}

}  // namespace

void* RealSymbol(const char* name)
{
    static void* const handle = OpenRealLibrary();
    return handle == nullptr ? nullptr : dlsym(handle, name);
}

}  // namespace emu

// The machine's own OpenCL (the ICD loader, opened by its soname), which the emulated driver forwards to.
#ifndef ROTATE_CROP_EMU_OPENCL_REAL_OPENCL_H
#define ROTATE_CROP_EMU_OPENCL_REAL_OPENCL_H

#define CL_TARGET_OPENCL_VERSION 300
#include <CL/cl.h>
#include <CL/cl_ext.h>

#include "rotate_crop/cl_qcom_hints.h"

#define RC_EMU_EXPORT extern "C" __attribute__((visibility("default")))

namespace emu {

// Address of `name` in the machine's OpenCL, or null when that library or the name is missing.
void* RealSymbol(const char* name);

template <typename Fn>
Fn RealFunction(const char* name)
{
    return reinterpret_cast<Fn>(RealSymbol(name));
}

}  // namespace emu

// The machine's own function of the same name, looked up once per call site.
#define RC_REAL(name)                                                                   \
    ([] {                                                                               \
        static const auto fn = ::emu::RealFunction<decltype(&::name)>(#name);          \
        return fn;                                                                      \
    }())

#endif

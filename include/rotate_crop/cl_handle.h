// OpenCL handles held together with the release function the loader supplied for them.
#ifndef ROTATE_CROP_CL_HANDLE_H
#define ROTATE_CROP_CL_HANDLE_H

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 200
#endif
#include <CL/cl.h>
#include <CL/cl_ext.h>

#include <memory>
#include <type_traits>

namespace QoC {

template <typename Handle>
using ClReleaseFn = cl_int(CL_API_CALL*)(Handle);

// Owns one OpenCL handle; dropping or replacing it calls the stored release function on the old one.
template <typename Handle>
using ClHandle = std::unique_ptr<std::remove_pointer_t<Handle>, ClReleaseFn<Handle>>;

template <typename Handle>
ClHandle<Handle> MakeClHandle(Handle handle, ClReleaseFn<Handle> release)
{
    return ClHandle<Handle>(handle, release);
}

template <typename Handle>
ClHandle<Handle> NullClHandle()
{
    return ClHandle<Handle>(nullptr, nullptr);
}

}  // namespace QoC

#endif

// Context and queue creation: the device driver's own properties (ARM printf, Qualcomm hints) are accepted
// and taken out of the list before it reaches the machine's OpenCL, which refuses them.
#include <vector>

#include "real_opencl.h"

namespace {

bool DriverOwnProperty(intptr_t name)
{
    switch (name) {
        case CL_PRINTF_CALLBACK_ARM:
        case CL_PRINTF_BUFFERSIZE_ARM:
        case CL_CONTEXT_PERF_HINT_QCOM:
        case CL_CONTEXT_PRIORITY_HINT_QCOM:
            return true;
        default:
            return false;
    }
}

// The (name, value) pairs of a zero-terminated list without the driver's own ones; empty for a null list.
template <typename Property>
std::vector<Property> WithoutOwnProperties(const Property* list)
{
    std::vector<Property> kept;
    if (list == nullptr) {
        return kept;
    }
    for (; list[0] != 0; list += 2) {
        if (!DriverOwnProperty(static_cast<intptr_t>(list[0]))) {
            kept.push_back(list[0]);
            kept.push_back(list[1]);
        }
    }
    kept.push_back(0);
    return kept;
}

template <typename Property>
const Property* OrNull(const std::vector<Property>& list)
{
    return list.empty() ? nullptr : list.data();
}

}  // namespace

RC_EMU_EXPORT cl_context CL_API_CALL clCreateContext(const cl_context_properties* properties, cl_uint numDevices,
                                                     const cl_device_id* devices,
                                                     void(CL_CALLBACK* notify)(const char*, const void*, size_t,
                                                                               void*),
                                                     void* userData, cl_int* errcode)
{
    const std::vector<cl_context_properties> kept = WithoutOwnProperties(properties);
    return RC_REAL(clCreateContext)(OrNull(kept), numDevices, devices, notify, userData, errcode);
}

RC_EMU_EXPORT cl_command_queue CL_API_CALL clCreateCommandQueueWithProperties(cl_context context,
                                                                              cl_device_id device,
                                                                              const cl_queue_properties* properties,
                                                                              cl_int* errcode)
{
    const std::vector<cl_queue_properties> kept = WithoutOwnProperties(properties);
    return RC_REAL(clCreateCommandQueueWithProperties)(context, device, OrNull(kept), errcode);
}

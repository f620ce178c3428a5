// Device and platform queries: the machine's device stands in for the GPU, and the extension strings list
// what this driver adds.
#include <string>

#include "info_answer.h"
#include "rotate_crop_emu/device_info.h"
#include "real_opencl.h"
#include "switches.h"
#include "work_group_limits.h"

namespace {

// The leading space separates these names from the last one of the real list that they are
// appended to.
const char* const kAddedExtensions = " cl_arm_import_memory cl_arm_import_memory_dma_buf cl_arm_printf";

template <typename Fn, typename Handle, typename Param>
cl_int AnswerExtensions(Fn fn, Handle handle, Param param, size_t valueSize, void* value, size_t* sizeRet)
{
    std::string text;
    cl_int err = emu::QueryText(fn, handle, param, text);
    if (err != CL_SUCCESS) {
        return err;
    }
    if (!emu::NoImport()) {
        text += kAddedExtensions;
    }
    return emu::AnswerInfo(text, valueSize, value, sizeRet);
}

// True when the device is not a GPU but stands in for one.
bool StandsInForGpu(cl_device_id device)
{
    // Asks the real function, since the exported clGetDeviceInfo calls this one for the same query
    // and would recurse. A failed query counts as no, so the caller passes the request on.
    cl_device_type type = 0;
    cl_int err = RC_REAL(clGetDeviceInfo)(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
    return err == CL_SUCCESS && (type & CL_DEVICE_TYPE_GPU) == 0 && !emu::NoGpu();
}

}  // namespace

RC_EMU_EXPORT cl_int CL_API_CALL clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint numEntries,
                                                cl_device_id* devices, cl_uint* numDevices)
{
    // CL_DEVICE_TYPE_ALL has the GPU bit set too, so it is ruled out by name; such a request goes
    // through unchanged.
    const bool asksForGpu = type != CL_DEVICE_TYPE_ALL && (type & CL_DEVICE_TYPE_GPU) != 0;
    if (asksForGpu && emu::NoGpu()) {
        // With the GPU switched off, GPU|CPU goes on as CPU alone, while GPU alone leaves 0 and is
        // answered here without the real call.
        type &= ~static_cast<cl_device_type>(CL_DEVICE_TYPE_GPU);
        if (type == 0) {
            if (numDevices != nullptr) {
                *numDevices = 0;
            }
            return devices == nullptr && numDevices == nullptr ? CL_INVALID_VALUE : CL_DEVICE_NOT_FOUND;
        }
    }
    cl_int err = RC_REAL(clGetDeviceIDs)(platform, type, numEntries, devices, numDevices);
    if (err == CL_DEVICE_NOT_FOUND && asksForGpu && !emu::NoGpu()) {
        err = RC_REAL(clGetDeviceIDs)(platform, CL_DEVICE_TYPE_ALL, numEntries, devices, numDevices);
    }
    return err;
}

RC_EMU_EXPORT cl_int CL_API_CALL clGetDeviceInfo(cl_device_id device, cl_device_info param, size_t valueSize,
                                                 void* value, size_t* sizeRet)
{
    if (param == CL_DEVICE_MACHINE_TYPE_RC_EMU) {
        return RC_REAL(clGetDeviceInfo)(device, CL_DEVICE_TYPE, valueSize, value, sizeRet);
    }
    if (param == CL_DEVICE_TYPE && StandsInForGpu(device)) {
        const cl_device_type gpu = CL_DEVICE_TYPE_GPU;
        return emu::AnswerInfo(&gpu, sizeof(gpu), valueSize, value, sizeRet);
    }
    cl_int limitErr = CL_SUCCESS;
    if (emu::AnswerDeviceWorkGroupLimit(device, param, valueSize, value, sizeRet, &limitErr)) {
        return limitErr;
    }
    if (param == CL_DRIVER_VERSION && emu::DriverVersion() != nullptr) {
        return emu::AnswerInfo(std::string(emu::DriverVersion()), valueSize, value, sizeRet);
    }
    if (param == CL_DEVICE_EXTENSIONS) {
        return AnswerExtensions(RC_REAL(clGetDeviceInfo), device, param, valueSize, value, sizeRet);
    }
    return RC_REAL(clGetDeviceInfo)(device, param, valueSize, value, sizeRet);
}

RC_EMU_EXPORT cl_int CL_API_CALL clGetPlatformInfo(cl_platform_id platform, cl_platform_info param,
                                                   size_t valueSize, void* value, size_t* sizeRet)
{
    if (param == CL_PLATFORM_EXTENSIONS) {
        return AnswerExtensions(RC_REAL(clGetPlatformInfo), platform, param, valueSize, value, sizeRet);
    }
    return RC_REAL(clGetPlatformInfo)(platform, param, valueSize, value, sizeRet);
}

RC_EMU_EXPORT cl_int CL_API_CALL clGetPlatformIDs(cl_uint numEntries, cl_platform_id* platforms,
                                                  cl_uint* numPlatforms)
{
    auto real = RC_REAL(clGetPlatformIDs);
    // Without the real entry point the answer is an error and no platforms, instead of a call
    // through null.
    if (real == nullptr) {
        if (numPlatforms != nullptr) {
            *numPlatforms = 0;
        }
        return CL_PLATFORM_NOT_FOUND_KHR;
    }
    return real(numEntries, platforms, numPlatforms);
}

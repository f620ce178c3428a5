// The OpenCL entry points, resolved at run time from the device's OpenCL library. Every OpenCL call of the
// library goes through an OpenCLLoader's table.
#ifndef ROTATE_CROP_OPENCL_LOADER_H
#define ROTATE_CROP_OPENCL_LOADER_H

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 200
#endif
#include <CL/cl.h>
#include <CL/cl_ext.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rotate_crop/dynamic_library.h"
#include "rotate_crop/export.h"

namespace QoC {

// Text of an OpenCL error code ("Unknown error code" for codes outside the table).
ROTATE_CROP_EXPORT std::string OpenCLErrToString(int32_t code);

// The 33 slots, in table order, each typed as the published function of the same name.
struct OpenCLFunctionTable {
    decltype(&::clGetPlatformIDs) clGetPlatformIDs = nullptr;                                     // 0
    decltype(&::clGetPlatformInfo) clGetPlatformInfo = nullptr;                                   // 1
    decltype(&::clGetDeviceIDs) clGetDeviceIDs = nullptr;                                         // 2
    decltype(&::clGetDeviceInfo) clGetDeviceInfo = nullptr;                                       // 3
    decltype(&::clCreateContext) clCreateContext = nullptr;                                       // 4
    decltype(&::clCreateCommandQueueWithProperties) clCreateCommandQueueWithProperties = nullptr; // 5
    // The performance library's replacement queue constructor; null unless "libqpx_be.so" offers it.
    decltype(&::clCreateCommandQueueWithProperties) QpxClCreateCommandQueueWithProperties = nullptr; // 6
    decltype(&::clGetExtensionFunctionAddressForPlatform) clGetExtensionFunctionAddressForPlatform = nullptr; // 7
    decltype(&::clCreateProgramWithSource) clCreateProgramWithSource = nullptr;                   // 8
    decltype(&::clCreateProgramWithBinary) clCreateProgramWithBinary = nullptr;                   // 9
    decltype(&::clBuildProgram) clBuildProgram = nullptr;                                         // 10
    decltype(&::clGetProgramBuildInfo) clGetProgramBuildInfo = nullptr;                           // 11
    decltype(&::clCreateKernelsInProgram) clCreateKernelsInProgram = nullptr;                     // 12
    decltype(&::clCreateKernel) clCreateKernel = nullptr;                                         // 13
    decltype(&::clCreateSubBuffer) clCreateSubBuffer = nullptr;                                   // 14
    decltype(&::clCreateBuffer) clCreateBuffer = nullptr;                                         // 15
    decltype(&::clGetProgramInfo) clGetProgramInfo = nullptr;                                     // 16
    decltype(&::clSetKernelArg) clSetKernelArg = nullptr;                                         // 17
    decltype(&::clEnqueueNDRangeKernel) clEnqueueNDRangeKernel = nullptr;                         // 18
    decltype(&::clFlush) clFlush = nullptr;                                                       // 19
    decltype(&::clWaitForEvents) clWaitForEvents = nullptr;                                       // 20
    decltype(&::clGetEventProfilingInfo) clGetEventProfilingInfo = nullptr;                       // 21
    decltype(&::clFinish) clFinish = nullptr;                                                     // 22
    decltype(&::clReleaseEvent) clReleaseEvent = nullptr;                                         // 23
    decltype(&::clReleaseMemObject) clReleaseMemObject = nullptr;                                 // 24
    decltype(&::clReleaseKernel) clReleaseKernel = nullptr;                                       // 25
    decltype(&::clReleaseProgram) clReleaseProgram = nullptr;                                     // 26
    decltype(&::clReleaseCommandQueue) clReleaseCommandQueue = nullptr;                           // 27
    decltype(&::clReleaseContext) clReleaseContext = nullptr;                                     // 28
    decltype(&::clReleaseDevice) clReleaseDevice = nullptr;                                       // 29
    decltype(&::clEnqueueReadBuffer) clEnqueueReadBuffer = nullptr;                               // 30
    // Filled by the OpenCL object through clGetExtensionFunctionAddressForPlatform; may stay null.
    decltype(&::clImportMemoryARM) clImportMemoryARM = nullptr;                                   // 31
    decltype(&::clCreateImage) clCreateImage = nullptr;                                           // 32
};

// Opens "libOpenCL.so" from the vendor library directory and fills the table. Not locked: it is loaded
// once by its owner and read-only afterwards (except clImportMemoryARM, written once by the OpenCL object).
class ROTATE_CROP_EXPORT OpenCLLoader : public OpenCLFunctionTable {
public:
    OpenCLLoader();
    ~OpenCLLoader();
    OpenCLLoader(const OpenCLLoader&) = delete;
    OpenCLLoader& operator=(const OpenCLLoader&) = delete;

    // Opens the library and resolves every slot but 6 and 31; true at once when already loaded.
    bool Load();
    // Clears the table, closes the library and drops one reference on "libqpx_be.so".
    void Unload();
    // Clears the table only; loadedCount, libraryDir and library stay.
    void Reset();
    // Vendor of the first platform with a GPU device; "" when there is none or a query fails.
    std::string GetVendorName() const;

    size_t loadedCount = 0;   // entry points Load resolved; non-zero means loaded
    std::string libraryDir;   // "/vendor/lib64/" (under the device root on host builds)
    std::unique_ptr<DynamicLibrary> library;

private:
    void ResolveTable(std::vector<std::string>& missing);

    // Whether this loader's Load took a reference on "libqpx_be.so", so that Unload gives back exactly
    // that one: a loader that failed early, or one unloaded twice, must not close the library under the
    // loaders that still use it.
    bool holdsQpxReference = false;
};

}  // namespace QoC

#endif

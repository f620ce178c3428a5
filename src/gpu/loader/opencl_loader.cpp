/*
 * Fills a table of OpenCL function pointers from a library opened at run time, so nothing here
 * links against OpenCL directly. Load opens the library, takes a reference on the shared
 * QpxLibLoader if it can, then resolves the table by name; Unload undoes these steps and also runs
 * from the destructor. loadedCount tells whether the table holds anything, and holdsQpxReference
 * whether a reference is owed back. GetVendorName works through the filled table to find the
 * platform that has a GPU.
 */
#include "rotate_crop/opencl_loader.h"

#include <new>
#include <vector>

#include "gpu/loader/library_names.h"
#include "rotate_crop/logger.h"
#include "rotate_crop/qpx_libloader.h"

namespace QoC {

namespace {
const char* const kTag = "ROTATECROP_AP";
}

OpenCLLoader::OpenCLLoader() : libraryDir(VendorLibraryDir()) {}

OpenCLLoader::~OpenCLLoader() { Unload(); }

bool OpenCLLoader::Load()
{
    if (loadedCount != 0) {
        return true;
    }
    library = DynamicLibraryCreate();
    if (library == nullptr) {
        Logger::E(kTag, "failed to create library");
        return false;
    }
    std::vector<std::string> missing;
    // A failure here leaves loadedCount at 0, so a later Load starts again from the beginning.
    if (!library->Init(libraryDir, g_openclLibName)) {
        Logger::E(kTag, "failed to init library: %s", g_openclLibName.c_str());
        return false;
    }
    // The performance library is optional: without it the load goes on, and its queue function
    // stays null, which callers must test for.
    QpxLibLoader& qpx = QpxLibLoader::GetInstance();
    if (qpx.Load()) {
        holdsQpxReference = true;
        Logger::D(kTag, "success to load library: %s", g_qpxLibName.c_str());
        QpxClCreateCommandQueueWithProperties = qpx.createCommandQueue;
    } else {
        Logger::W(kTag, "failed to load library: %s", g_qpxLibName.c_str());
    }
    ResolveTable(missing);
    // The names are checked together after the whole pass, so the log lists each missing symbol; a
    // single miss out of the 31 still fails the load.
    if (!missing.empty()) {
        Logger::E(kTag, "failed to load symbols");
        return false;
    }
    return true;
}

// Every slot but 6 (performance library) and 31 (extension), in table order; a miss does not stop the rest.
void OpenCLLoader::ResolveTable(std::vector<std::string>& missing)
{
// The member's name doubles as the symbol name through #name, and decltype casts the address to
// that member's own pointer type. A slot must therefore be spelled exactly like the exported
// function.
#define RC_RESOLVE_SLOT(name) \
    name = reinterpret_cast<decltype(name)>(DynamicLibraryGetSymbolAddress(*library, #name, missing, loadedCount))
    RC_RESOLVE_SLOT(clGetPlatformIDs);
    RC_RESOLVE_SLOT(clGetPlatformInfo);
    RC_RESOLVE_SLOT(clGetDeviceIDs);
    RC_RESOLVE_SLOT(clGetDeviceInfo);
    RC_RESOLVE_SLOT(clCreateContext);
    RC_RESOLVE_SLOT(clCreateCommandQueueWithProperties);
    RC_RESOLVE_SLOT(clGetExtensionFunctionAddressForPlatform);
    RC_RESOLVE_SLOT(clCreateProgramWithSource);
    RC_RESOLVE_SLOT(clCreateProgramWithBinary);
    RC_RESOLVE_SLOT(clBuildProgram);
    RC_RESOLVE_SLOT(clGetProgramBuildInfo);
    RC_RESOLVE_SLOT(clCreateKernelsInProgram);
    RC_RESOLVE_SLOT(clCreateKernel);
    RC_RESOLVE_SLOT(clCreateSubBuffer);
    RC_RESOLVE_SLOT(clCreateBuffer);
    RC_RESOLVE_SLOT(clGetProgramInfo);
    RC_RESOLVE_SLOT(clSetKernelArg);
    RC_RESOLVE_SLOT(clEnqueueNDRangeKernel);
    RC_RESOLVE_SLOT(clFlush);
    RC_RESOLVE_SLOT(clWaitForEvents);
    RC_RESOLVE_SLOT(clGetEventProfilingInfo);
    RC_RESOLVE_SLOT(clFinish);
    RC_RESOLVE_SLOT(clReleaseEvent);
    RC_RESOLVE_SLOT(clReleaseMemObject);
    RC_RESOLVE_SLOT(clReleaseKernel);
    RC_RESOLVE_SLOT(clReleaseProgram);
    RC_RESOLVE_SLOT(clReleaseCommandQueue);
    RC_RESOLVE_SLOT(clReleaseContext);
    RC_RESOLVE_SLOT(clReleaseDevice);
    RC_RESOLVE_SLOT(clEnqueueReadBuffer);
    RC_RESOLVE_SLOT(clCreateImage);
#undef RC_RESOLVE_SLOT
}

void OpenCLLoader::Unload()
{
    // The pointers are cleared before the library is closed, since they would otherwise lead into
    // unmapped code.
    if (loadedCount != 0) {
        Reset();
        loadedCount = 0;
    }
    library.reset();
    if (!holdsQpxReference) {
        return;
    }
    // The flag drops only when the unload succeeds, so a failed attempt can be repeated by the
    // next Unload and the reference is not given back twice.
    if (QpxLibLoader::GetInstance().UnLoad()) {
        holdsQpxReference = false;
    } else {
        Logger::W(kTag, "failed to unload library: %s", g_qpxLibName.c_str());
    }
}

// Assigning through the base class overwrites the function pointers alone; the library handle, its
// directory and the counters in the derived class keep their values.
void OpenCLLoader::Reset() { static_cast<OpenCLFunctionTable&>(*this) = OpenCLFunctionTable(); }

namespace {

// The first GPU device of `platform`, or null.
cl_device_id FirstGpuDevice(const OpenCLLoader& cl, cl_platform_id platform)
{
    cl_uint count = 0;
    if (cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 0, nullptr, &count) != CL_SUCCESS || count == 0) {
        return nullptr;
    }
    cl_device_id device = nullptr;
    if (cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr) != CL_SUCCESS) {
        return nullptr;
    }
    return device;
}

}  // namespace

std::string OpenCLLoader::GetVendorName() const
{
    const char* const fn = "GetVendorName";
    // With an empty table these pointers are null, so the call ends with an empty name instead of
    // jumping through one.
    if (clGetPlatformIDs == nullptr || clGetDeviceIDs == nullptr || clGetPlatformInfo == nullptr) {
        return "";
    }
    cl_uint n = 0;
    cl_int err = clGetPlatformIDs(0, nullptr, &n);
    if (err != CL_SUCCESS || n == 0) {
        Logger::E(kTag, "%s, clGetPlatformIDs: %s", fn, OpenCLErrToString(err).c_str());
        return "";
    }
    std::unique_ptr<cl_platform_id[]> ids(new (std::nothrow) cl_platform_id[n]());
    if (ids == nullptr) {
        Logger::E(kTag, "%s: failed to alloc platformIDs", fn);
        return "";
    }
    err = clGetPlatformIDs(n, ids.get(), nullptr);
    if (err != CL_SUCCESS) {
        Logger::E(kTag, "%s, clGetPlatformIDs: %s", fn, OpenCLErrToString(err).c_str());
        return "";
    }
    char vendor[128] = {};
    // Platforms without a usable GPU are passed over, and the first one with a GPU settles the
    // answer. If platform 0 has only a CPU and platform 1 a GPU, the vendor of platform 1 is
    // returned; if none has a GPU, the zeroed buffer yields an empty string.
    for (cl_uint i = 0; i < n; ++i) {
        if (FirstGpuDevice(*this, ids[i]) == nullptr) {
            continue;
        }
        err = clGetPlatformInfo(ids[i], CL_PLATFORM_VENDOR, sizeof(vendor), vendor, nullptr);
        if (err != CL_SUCCESS) {
            Logger::E(kTag, "[GPU]: Fail to get platform Info. (clGetPlatformInfo). status = %d\n", err);
            return "";
        }
        Logger::D(kTag, "Vendor name = %s\n", vendor);
        break;
    }
    // Guarantees an end to the string even if the platform filled all 128 bytes, which leaves at
    // most 127 characters.
    vendor[sizeof(vendor) - 1] = '\0';
    return vendor;
}

}  // namespace QoC

/*
 * Holds the library names and turns the vendor directory into the paths handed to dlopen.
 */
#include "gpu/loader/library_names.h"

#include "platform/device_path.h"

namespace QoC {

const std::string g_openclLibName = "libOpenCL.so";
const std::string g_qpxLibName = "libqpx_be.so";

namespace {
const char* const kVendorLibDir = "/vendor/lib64/";
}

std::string VendorLibraryDir() { return DevicePath(kVendorLibDir); }

std::string QpxLibraryPath()
{
    const std::string onDevice = std::string(kVendorLibDir) + g_qpxLibName;
    const std::string mapped = DevicePath(onDevice);
    // A path that DevicePath leaves unchanged was not remapped, so the bare name is returned.
    return mapped == onDevice ? g_qpxLibName : mapped;
}

}  // namespace QoC

// Names and places of the libraries the GPU runtime opens at run time.
#ifndef ROTATE_CROP_GPU_LOADER_LIBRARY_NAMES_H
#define ROTATE_CROP_GPU_LOADER_LIBRARY_NAMES_H

#include <string>

namespace QoC {

extern const std::string g_openclLibName;  // "libOpenCL.so"
extern const std::string g_qpxLibName;     // "libqpx_be.so"

// "/vendor/lib64/" (under the device root on host builds).
std::string VendorLibraryDir();
// What dlopen is given for the performance library: its bare name, found through the system search path;
// on a host build with a device root, the copy in the root's vendor directory, which stands in for that path.
std::string QpxLibraryPath();

}  // namespace QoC

#endif

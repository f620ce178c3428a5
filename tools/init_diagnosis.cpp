/*
 * Retraces the paths the library would use and turns each obstacle into a line of text. Checks run
 * from the root to the driver, the kernel directory and the binary, and several may report at
 * once. The driver gets the blame only if none of them did, so the list is never empty.
 */
#include "init_diagnosis.h"

#include <unistd.h>

namespace rctool {

std::vector<std::string> ExplainNoGpu(const std::string& root, const std::string& kernelDir)
{
    std::vector<std::string> causes;
    if (root.empty()) {
        causes.push_back("the device root is unset: set ROTATE_CROP_ROOT to a tree's root (share/rotate_crop/root)");
    }
    std::string driver = root + "/vendor/lib64/libOpenCL.so";
    // Avoids a double slash in the path shown to the user.
    if (!root.empty() && root.back() == '/') {
        driver = root + "vendor/lib64/libOpenCL.so";
    }
    if (access(driver.c_str(), R_OK) != 0) {
        causes.push_back("no OpenCL driver at " + driver);
    }
    if (kernelDir.empty() || kernelDir.back() != '/') {
        causes.push_back("the kernel directory '" + kernelDir + "' does not end with '/': the library looks for " +
                         kernelDir + "rotate_crop.bin");
    }
    // Joined without adding a slash, as the message above describes: "/k/cl" gives
    // "/k/clrotate_crop.bin".
    const std::string binary = kernelDir + "rotate_crop.bin";
    if (access(binary.c_str(), R_OK) != 0) {
        causes.push_back("no program binary at " + binary + " (rotate-crop-binary makes it from rotate_crop.cl)");
    } else if (causes.empty()) {
        causes.push_back("the OpenCL driver refused " + binary +
                         " (built for another device, or damaged) or has no GPU device; remake it with "
                         "rotate-crop-binary");
    }
    return causes;
}

}  // namespace rctool

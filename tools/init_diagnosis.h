// Why InitRotateComponent returned -994, found by looking where the library looks: the device root, the
// OpenCL driver under it, the kernel directory and its program binary. The library says it in its log only,
// which a host may have switched off.
#ifndef ROTATE_CROP_TOOLS_INIT_DIAGNOSIS_H
#define ROTATE_CROP_TOOLS_INIT_DIAGNOSIS_H

#include <string>
#include <vector>

namespace rctool {

// One line per cause found (empty when everything is in place, yet the driver refused: a device without a
// GPU, or a binary built for another device). `root` is the device root in force ("" when unset).
std::vector<std::string> ExplainNoGpu(const std::string& root, const std::string& kernelDir);

}  // namespace rctool

#endif

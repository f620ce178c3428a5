// Fixed device paths ("/vendor/lib64/...", "/data/vendor/camera/img/...").
#ifndef ROTATE_CROP_DEVICE_PATH_H
#define ROTATE_CROP_DEVICE_PATH_H

#include <string>

namespace QoC {

// A host build takes every device path under the directory named by $ROTATE_CROP_ROOT (unset or empty:
// the path as it stands). A device build returns the path unchanged and reads no environment.
std::string DevicePath(const std::string& path);

}  // namespace QoC

#endif

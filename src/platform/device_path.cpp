/*
 * Maps device paths under a host root by plain string concatenation, adding no separator.
 */
#include "platform/device_path.h"

#include <cstdlib>

namespace QoC {

std::string DevicePath(const std::string& path)
{
#ifdef ROTATE_CROP_HOST_BUILD
    const char* root = std::getenv("ROTATE_CROP_ROOT");
    if (root != nullptr && root[0] != '\0') {
        std::string prefixed(root);
        // Drops one of two meeting slashes: "/r/" and "/vendor/a" give "/r/vendor/a".
        if (!prefixed.empty() && prefixed.back() == '/' && !path.empty() && path.front() == '/') {
            prefixed.pop_back();
        }
        return prefixed + path;
    }
#endif
    return path;
}

}  // namespace QoC

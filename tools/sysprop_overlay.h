// System properties set for one run of the command: a private copy of the emulated property store's file
// (ROTATE_CROP_SYSPROP) with the given NAME=VALUE lines added, removed again at the end.
#ifndef ROTATE_CROP_TOOLS_SYSPROP_OVERLAY_H
#define ROTATE_CROP_TOOLS_SYSPROP_OVERLAY_H

#include <string>
#include <vector>

namespace rctool {

class SyspropOverlay {
public:
    SyspropOverlay() = default;
    ~SyspropOverlay();
    SyspropOverlay(const SyspropOverlay&) = delete;
    SyspropOverlay& operator=(const SyspropOverlay&) = delete;

    // Writes the file and points ROTATE_CROP_SYSPROP at it; later lines win over the store's own.
    bool Apply(const std::vector<std::string>& props, std::string* error);
    // The value the run sees for name ("" when it is not set).
    static std::string Value(const std::string& name);

private:
    std::string path_;
};

}  // namespace rctool

#endif

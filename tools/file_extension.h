// The extension of a file name, by which the command tells file formats apart.
#ifndef ROTATE_CROP_TOOLS_FILE_EXTENSION_H
#define ROTATE_CROP_TOOLS_FILE_EXTENSION_H

#include <cctype>
#include <string>

namespace rctool {

// ".png" for "dir/Frame.PNG"; empty when the last path element has no dot.
inline std::string LowerExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string ext = path.substr(dot);
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

}  // namespace rctool

#endif

/*
 * Copies the property file named by ROTATE_CROP_SYSPROP, if there is one, to a temporary file and
 * appends the lines for this run. Apply then redirects the variable to that copy. Value reads
 * whichever file the variable names at that moment, so it sees the added lines only after Apply
 * has succeeded and while the object lives.
 */
#include "sysprop_overlay.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace rctool {

SyspropOverlay::~SyspropOverlay()
{
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
}

bool SyspropOverlay::Apply(const std::vector<std::string>& props, std::string* error)
{
    if (props.empty()) {
        return true;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/rotate-crop-props-XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0) {
        *error = "cannot create a property file " + name + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    // Stored before anything is written, so the destructor removes the file even if a later step
    // fails.
    path_ = name;
    std::ofstream out(path_, std::ios::trunc);
    const char* base = std::getenv("ROTATE_CROP_SYSPROP");
    if (base != nullptr && *base != '\0') {
        std::ifstream in(base);
        out << in.rdbuf() << '\n';
        // Copying from an empty or missing file sets the fail bit, which would make the stream
        // drop the lines that follow.
        out.clear();
    }
    for (const std::string& p : props) {
        out << p << '\n';
    }
    out.close();
    // Tested after close, because buffered data may only reach the disk then.
    if (!out) {
        *error = "cannot write the property file " + path_;
        return false;
    }
    setenv("ROTATE_CROP_SYSPROP", path_.c_str(), 1);
    return true;
}

std::string SyspropOverlay::Value(const std::string& name)
{
    const char* path = std::getenv("ROTATE_CROP_SYSPROP");
    std::string value;
    if (path == nullptr || *path == '\0') {
        return value;
    }
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Including the "=" keeps longer names with the same beginning from matching. The loop
        // reads on to the end, so the last line for a name wins.
        if (line.compare(0, name.size() + 1, name + "=") == 0) {
            value = line.substr(name.size() + 1);
        }
    }
    return value;
}

}  // namespace rctool

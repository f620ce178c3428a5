#include "compiler_cache_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace emu {

namespace {

// The folder the machine's OpenCL keeps its kernel cache in: its own variable, else under the user's
// cache folder.
std::string KernelCacheFolder()
{
    if (const char* dir = std::getenv("POCL_CACHE_DIR"); dir != nullptr && dir[0] != '\0') {
        return dir;
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] != '\0') {
        return std::string(xdg) + "/pocl/kcache";
    }
    const char* home = std::getenv("HOME");
    return home == nullptr || home[0] == '\0' ? std::string() : std::string(home) + "/.cache/pocl/kcache";
}

// mkdir -p: the cache folder does not exist before the first build on a machine.
bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

int OpenLockFile()
{
    const std::string folder = KernelCacheFolder();
    if (folder.empty() || !MakeFolders(folder)) {
        return -1;
    }
    const std::string path = folder + "/emulated-driver.lock";
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// Locks this thread holds: a build's notify callback may gather binaries while the build holds the lock.
thread_local int heldByThisThread = 0;

}  // namespace

CompilerCacheLock::CompilerCacheLock() : fd_(heldByThisThread++ == 0 ? OpenLockFile() : -1)
{
    // Each lock has its own open file, so threads of one process exclude each other as processes do.
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd_);
            fd_ = -1;
        }
    }
}

CompilerCacheLock::~CompilerCacheLock()
{
    --heldByThisThread;
    if (fd_ >= 0) {
        close(fd_);  // closing the only descriptor of the open file releases its lock
    }
}

}  // namespace emu

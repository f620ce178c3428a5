#include "rotate_crop/rotate_utils.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "log/log_prefix.h"
#include "platform/device_path.h"
#include "platform/dump_switch.h"
#include "platform/frame_layout.h"
#include "rotate_crop/bounds_checked.h"
#include "rotate_crop/system_properties.h"

namespace {

constexpr const char* kDumpProperty = "vendor.torva.rotatecrop.dump";
constexpr const char* kDumpDirectory = "/data/vendor/camera/img/";
constexpr size_t kDumpPathMax = 1000;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Dumps switched on into a directory that is missing or not writable write nothing: that is said once, in a
// W line, and said again only after the directory has been usable in between.
std::atomic<bool> g_dumpDirectoryReported{false};

void CheckDumpDirectory(const std::string& directory)
{
    if (access(directory.c_str(), W_OK | X_OK) == 0) {
        g_dumpDirectoryReported.store(false);
        return;
    }
    const int error = errno;
    if (!g_dumpDirectoryReported.exchange(true)) {
        RC_LOGW("dump directory %s is missing or not writable (%s): no debug dumps are written", directory.c_str(),
                std::strerror(error));
    }
}

}  // namespace

template <typename T>
void WriteBufToFile(const T* buf, int32_t rowBytes, int32_t rowCount, int32_t pitch, const char* path,
                    int32_t append, bool enable)
{
    if (!enable) {
        return;
    }
    if (buf == nullptr) {
        RC_LOGD("buf = %p", static_cast<const void*>(buf));
        return;
    }
    // A missing path is an open that fails: fopen's behaviour with it is undefined.
    FilePtr file(path == nullptr ? nullptr : std::fopen(path, append != 0 ? "ab+" : "wb"));
    if (file == nullptr) {
        RC_LOGD("%s open error!", path == nullptr ? "(null)" : path);
        return;
    }
    // A negative row length would read far past the rows; such a request writes nothing. A full or failing
    // file system stops the file at its first short row: one warning for the file.
    const auto* row = reinterpret_cast<const unsigned char*>(buf);
    bool written = true;
    for (int32_t i = 0; i < rowCount && rowBytes > 0 && written; ++i) {
        written = std::fwrite(row, 1, static_cast<size_t>(rowBytes), file.get()) == static_cast<size_t>(rowBytes);
        row += pitch;
    }
    written = std::fflush(file.get()) == 0 && written;
    written = std::fclose(file.release()) == 0 && written;
    if (!written) {
        RC_LOGW("%s write error, the file is incomplete!", path);
        return;
    }
    RC_LOGD("fwrite to [%s] over \n", path);
}

template ROTATE_CROP_EXPORT void WriteBufToFile<uint8_t>(const uint8_t* buf, int32_t rowBytes, int32_t rowCount,
                                                         int32_t pitch, const char* path, int32_t append,
                                                         bool enable);

bool rc::DumpsOn()
{
    int32_t flag = 0;
    if (GetDebugFlag(&flag, kDumpProperty) != 0) {
        RC_LOGE("GetDebugFlag Fail!");
        return false;
    }
    return flag != 0;
}

void DumpBufTofile(const void* buf, bool isYUV, int32_t width, int32_t height, int32_t stride, const char* suffix)
{
    if (!rc::DumpsOn()) {
        return;
    }
    const std::string directory = QoC::DevicePath(kDumpDirectory);
    CheckDumpDirectory(directory);
    char path[kDumpPathMax];
    if (sprintf_s(path, sizeof(path), "%sisYUV%d_w%d_h%d_s%d_%s%s", directory.c_str(), isYUV ? 1 : 0, width, height,
                  stride, suffix == nullptr ? "" : suffix, ".yuv") < 0) {
        RC_LOGE("DumpBufTofile input sprintf_s error");
        return;
    }
    RC_LOGD("Dump file path: %s", path);
    const rc::FrameLayout layout{width, height, stride, rc::FormatOf(isYUV)};
    WriteBufToFile(static_cast<const uint8_t*>(buf), layout.width, layout.Rows(), layout.stride, path, 0, true);
}

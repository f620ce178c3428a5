#include "frame_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_extension.h"
#include "png_output.h"

namespace rctool {

namespace {

bool WriteRows(const std::string& path, const FrameView& f, int32_t rows, std::string* error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (int32_t y = 0; y < rows && ok; ++y) {
        const auto rowBytes = static_cast<size_t>(f.width);
        ok = std::fwrite(f.data + static_cast<int64_t>(y) * f.stride, 1, rowBytes, file) == rowBytes;
    }
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
    }
    return ok;
}

bool SavePicture(const std::string& path, const RgbPicture& picture, bool jpeg, std::string* error)
{
    if (!(jpeg ? WriteJpeg(path, picture) : WritePng(path, picture))) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

OutputKind OutputKindOf(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    if (ext == ".png") {
        return OutputKind::kPng;
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return OutputKind::kJpeg;
    }
    if (ext == ".nv12" || ext == ".yuv" || ext == ".raw") {
        return OutputKind::kRaw;
    }
    if (ext == ".y8" || ext == ".gray" || ext == ".grey") {
        return OutputKind::kRawLuma;
    }
    return OutputKind::kUnsupported;
}

bool WriteFrameFile(const std::string& path, const FrameView& frame, std::string* error)
{
    switch (OutputKindOf(path)) {
        case OutputKind::kPng:
            return SavePicture(path, ToRgb(frame, 1), false, error);
        case OutputKind::kJpeg:
            return SavePicture(path, ToRgb(frame, 1), true, error);
        case OutputKind::kRaw:
            return WriteRows(path, frame, frame.Layout().Rows(), error);
        case OutputKind::kRawLuma:
            return WriteRows(path, frame, frame.height, error);
        case OutputKind::kUnsupported:
            break;
    }
    *error = "cannot tell the format of " + path + " (use .png, .jpg, .nv12, .yuv, .raw or .y8)";
    return false;
}

bool WriteComparison(const std::string& path, const FrameView& input, const FrameView& rotated, const TagRect& rect,
                     const FrameView& output, std::string* error)
{
    const int32_t step = (input.width + 639) / 640;
    RgbPicture middle = ToRgb(rotated, step);
    DrawRect(&middle, rect, step);
    return SavePicture(path, SideBySide({ToRgb(input, step), middle, ToRgb(output, step)}), false, error);
}

}  // namespace rctool

/*
 * Turns frames into RGB pictures and writes them as PNG or JPEG. The file name's extension picks
 * the format for a single frame, while a comparison is PNG whatever its name. The reason for a
 * failed write comes from errno, so the message is built directly after the write.
 */
#include "frame_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_extension.h"
#include "png_output.h"

namespace rctool {

namespace {

bool SavePicture(const std::string& path, const RgbPicture& picture, bool jpeg, std::string* error)
{
    if (!(jpeg ? WriteJpeg(path, picture) : WritePng(path, picture))) {
        *error = CannotWrite(path);
        return false;
    }
    return true;
}

}  // namespace

std::string CannotWrite(const std::string& path)
{
    return "cannot write " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
}

OutputKind OutputKindOf(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    if (ext == ".png") {
        return OutputKind::kPng;
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return OutputKind::kJpeg;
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
        case OutputKind::kUnsupported:
            break;
    }
    *error = "cannot tell the picture format of " + path + " (use .png or .jpg)";
    return false;
}

bool WriteComparison(const std::string& path, const FrameView& input, const FrameView& rotated, const TagRect& rect,
                     const FrameView& output, std::string* error)
{
    // Rounds up so that the input panel is at most 640 pixels wide: width 640 gives 1, 641 gives 2
    // and 1920 gives 3. All panels and the rectangle share this step, which keeps them to one
    // scale.
    const int32_t step = (input.width + 639) / 640;
    RgbPicture middle = ToRgb(rotated, step);
    DrawRect(&middle, rect, step);
    return SavePicture(path, SideBySide({ToRgb(input, step), middle, ToRgb(output, step)}), false, error);
}

}  // namespace rctool

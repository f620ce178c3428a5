// Frames the command reads: PNG and JPEG pictures, raw NV12 and Y8 files, the built-in chart.
#ifndef ROTATE_CROP_TOOLS_FRAME_INPUT_H
#define ROTATE_CROP_TOOLS_FRAME_INPUT_H

#include <cstdint>
#include <string>

#include "frame.h"

namespace rctool {

// Geometry of a raw file: width x height samples, rows `stride` bytes apart (0: stride = width).
struct RawGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// The kind of input a file name stands for, from its extension (case ignored).
enum class InputKind { kPicture, kRawNv12, kRawY8, kRawUnknown };
InputKind InputKindOf(const std::string& path);

// Reads a picture stb_image decodes (PNG, JPEG, ...) and converts it with BT.601 full-range coefficients
// to NV12 (chroma averaged over 2x2 pixels) or to its luma plane. Alpha is ignored.
bool LoadPicture(const std::string& path, FrameFormat format, Frame* out, std::string* error);

// Reads a raw frame; the file must hold exactly stride * rows bytes.
bool LoadRaw(const std::string& path, const RawGeometry& geometry, FrameFormat format, Frame* out, std::string* error);

// NV12 -> Y8 keeps the luma plane; Y8 -> NV12 adds neutral chroma. The stride is kept.
void ConvertFormat(Frame* frame, FrameFormat format);

// The built-in chart at the given size.
Frame MakeChart(int32_t width, int32_t height, int32_t stride, FrameFormat format);

}  // namespace rctool

#endif

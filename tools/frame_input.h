// Single frames the command reads: PNG and JPEG pictures, and the built-in chart.
#ifndef ROTATE_CROP_TOOLS_FRAME_INPUT_H
#define ROTATE_CROP_TOOLS_FRAME_INPUT_H

#include <cstdint>
#include <string>

#include "frame.h"

namespace rctool {

// Reads a picture stb_image decodes (PNG, JPEG, ...) and converts it with BT.601 full-range coefficients
// to NV12 (chroma averaged over 2x2 pixels) or to its luma plane. Alpha is ignored.
bool LoadPicture(const std::string& path, FrameFormat format, Frame* out, std::string* error);

// NV12 -> Y8 keeps the luma plane; Y8 -> NV12 adds neutral chroma. The stride is kept.
void ConvertFormat(Frame* frame, FrameFormat format);

// The built-in chart at the given size.
Frame MakeChart(int32_t width, int32_t height, int32_t stride, FrameFormat format);

}  // namespace rctool

#endif

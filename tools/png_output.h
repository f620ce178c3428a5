// PNG pictures of NV12 frames.
#ifndef ROTATE_CROP_TOOLS_PNG_OUTPUT_H
#define ROTATE_CROP_TOOLS_PNG_OUTPUT_H

#include <cstdint>
#include <string>

namespace rctool {

struct Nv12View {
    const uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t stride;
};

// Writes the frame as an RGB PNG (BT.601 video range), every `step`-th pixel in each direction.
bool WritePng(const std::string& path, const Nv12View& frame, int32_t step);
// Writes two frames of the same size next to each other, every `step`-th pixel.
bool WriteSideBySidePng(const std::string& path, const Nv12View& left, const Nv12View& right, int32_t step);

}  // namespace rctool

#endif

// PNG (and JPEG) pictures of frames: one frame, or several side by side, scaled down by averaging.
#ifndef ROTATE_CROP_TOOLS_PNG_OUTPUT_H
#define ROTATE_CROP_TOOLS_PNG_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace rctool {

// An RGB picture, 3 bytes per pixel, rows packed.
struct RgbPicture {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;

    // Byte offset of pixel (x, y), for coordinates inside the picture (y = height: its size).
    size_t Offset(int32_t x, int32_t y) const
    {
        return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    }
};

// The frame in RGB (BT.601 full range; Y8 as grey), each pixel the average of a step x step block.
RgbPicture ToRgb(const FrameView& frame, int32_t step);

// Draws the outline of rect (in pixels of the frame that was scaled down by step) in red.
void DrawRect(RgbPicture* picture, const TagRect& rect, int32_t step);

// The pictures next to each other, left to right, on white with a gap between them.
RgbPicture SideBySide(const std::vector<RgbPicture>& pictures);

bool WritePng(const std::string& path, const RgbPicture& picture);
// Baseline JPEG, quality 92.
bool WriteJpeg(const std::string& path, const RgbPicture& picture);

}  // namespace rctool

#endif

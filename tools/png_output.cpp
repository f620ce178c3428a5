#include "png_output.h"

#include <algorithm>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FILE_NAME_CONVERSION
#include <stb/stb_image_write.h>

namespace rctool {

namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

// BT.601, video range, in 8.8 fixed point.
void ToRgb(const Nv12View& f, int32_t x, int32_t y, uint8_t* rgb)
{
    const int luma = f.data[static_cast<int64_t>(y) * f.stride + x] - 16;
    const uint8_t* uv = f.data + static_cast<int64_t>(f.height) * f.stride +
                        static_cast<int64_t>(std::min(y / 2, f.height / 2 - 1)) * f.stride + (x / 2) * 2;
    const int u = uv[0] - 128;
    const int v = uv[1] - 128;
    const int c = 298 * luma + 128;
    rgb[0] = Clamp((c + 409 * v) >> 8);
    rgb[1] = Clamp((c - 100 * u - 208 * v) >> 8);
    rgb[2] = Clamp((c + 516 * u) >> 8);
}

void Draw(const Nv12View& f, int32_t step, std::vector<uint8_t>& rgb, int32_t outWidth, int32_t xOffset)
{
    const int32_t h = f.height / step;
    const int32_t w = f.width / step;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            ToRgb(f, x * step, y * step, &rgb[(static_cast<size_t>(y) * outWidth + xOffset + x) * 3]);
        }
    }
}

bool Save(const std::string& path, const std::vector<uint8_t>& rgb, int32_t w, int32_t h)
{
    stbi_write_png_compression_level = 2;  // large pictures: fast rather than small
    return stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

}  // namespace

bool WritePng(const std::string& path, const Nv12View& frame, int32_t step)
{
    const int32_t w = frame.width / step;
    const int32_t h = frame.height / step;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    Draw(frame, step, rgb, w, 0);
    return Save(path, rgb, w, h);
}

bool WriteSideBySidePng(const std::string& path, const Nv12View& left, const Nv12View& right, int32_t step)
{
    const int32_t w = left.width / step;
    const int32_t h = left.height / step;
    const int32_t gap = 16;
    std::vector<uint8_t> rgb(static_cast<size_t>(2 * w + gap) * h * 3, 255);
    Draw(left, step, rgb, 2 * w + gap, 0);
    Draw(right, step, rgb, 2 * w + gap, w + gap);
    return Save(path, rgb, 2 * w + gap, h);
}

}  // namespace rctool

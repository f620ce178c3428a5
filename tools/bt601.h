// BT.601 full-range conversion between RGB and YUV, as JPEG pictures and most camera pipelines' NV12
// frames use it (luma 0..255, chroma centred on 128).
#ifndef ROTATE_CROP_TOOLS_BT601_H
#define ROTATE_CROP_TOOLS_BT601_H

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace rctool {

inline uint8_t ClampToByte(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(v)))); }

inline double LumaOf(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }
inline double BlueDiffOf(double r, double g, double b) { return -0.168736 * r - 0.331264 * g + 0.5 * b + 128.0; }
inline double RedDiffOf(double r, double g, double b) { return 0.5 * r - 0.418688 * g - 0.081312 * b + 128.0; }

inline void YuvToRgb(int y, int u, int v, uint8_t* rgb)
{
    const double du = u - 128.0;
    const double dv = v - 128.0;
    rgb[0] = ClampToByte(y + 1.402 * dv);
    rgb[1] = ClampToByte(y - 0.344136 * du - 0.714136 * dv);
    rgb[2] = ClampToByte(y + 1.772 * du);
}

}  // namespace rctool

#endif

/*
 * Fills an NV12 frame from two functions of position, one for luma and one for chroma pairs. The
 * luma layers are tested in order and the first match wins: border stripes, grid lines, rings,
 * then a smooth ramp. All sizes scale with the frame, with lower limits for small ones. Padding
 * bytes past the width are left untouched.
 */
#include "test_chart.h"

#include <cmath>
#include <algorithm>

namespace rctool {

namespace {

constexpr uint8_t kWhite = 235;
constexpr uint8_t kBlack = 16;

uint8_t LumaAt(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Sizes follow the frame: for 4000 x 3000 a 250-pixel grid, a 96-pixel border band, rings 300 apart.
    const int32_t grid = std::max(16, w / 16);
    const int32_t band = std::max(4, std::min(w, h) / 31);
    const double ringPitch = std::max(16.0, w * 0.075);
    const int32_t edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
    if (edge < band) {
        // One-pixel stripes, perpendicular to the nearest border, with a tick every 10 pixels.
        const bool vertical = std::min(x, w - 1 - x) > std::min(y, h - 1 - y);
        const int32_t along = vertical ? x : y;
        // Ticks fall on even positions, which would otherwise be white, so each joins its two
        // black neighbours into a mark 3 pixels wide. They are 2 pixels deep and repeat every 32
        // pixels inward.
        if (edge % 32 < 2 && along % 10 == 0) {
            return kBlack;
        }
        return (along % 2 == 0) ? kWhite : kBlack;
    }
    if (x % grid < 3 || y % grid < 3) {
        return kWhite;
    }
    const double dx = x - w / 2.0;
    const double dy = y - h / 2.0;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double ring = std::fmod(r, ringPitch);
    // The radius test leaves out the black dot that would otherwise appear at the centre, where r
    // itself is below 3.
    if (ring < 3.0 && r > ringPitch / 3) {
        return kBlack;
    }
    // Brightens to the right and downward, staying below 60 + 120 + 40 = 220. In a 4000 x 3000
    // frame, x = 1100 and y = 1600 give 60 + 33 + 21 = 114.
    return static_cast<uint8_t>(60 + (120 * x) / w + (40 * y) / h);
}

// Six colour patches in a row across the middle, neutral elsewhere.
void ChromaAt(int32_t px, int32_t cy, int32_t w, int32_t h, uint8_t* uv)
{
    static const uint8_t kPatches[6][2] = {{90, 240}, {54, 34}, {240, 110}, {166, 16}, {16, 146}, {200, 200}};
    const int32_t x = px * 2;
    const int32_t y = cy * 2;
    const int32_t pitch = std::max(1, w / 8);
    const int32_t patchTop = h / 2 - h / 10;
    // For width 4000 the pitch is 500, so x = 1200 falls in patch 700 / 500 = 1. Left of the first
    // patch the division can also give 0 (x = 100 gives -400 / 500), which is why x >= pitch is
    // tested below.
    const int32_t patch = (x - pitch) / pitch;
    if (y >= patchTop && y < patchTop + h / 5 && x >= pitch && patch < 6 && (x - pitch) % pitch < w / 10) {
        uv[0] = kPatches[patch][0];
        uv[1] = kPatches[patch][1];
        return;
    }
    uv[0] = 128;
    uv[1] = 128;
}

}  // namespace

void DrawTestChart(uint8_t* frame, int32_t width, int32_t height, int32_t stride)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = frame + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            row[x] = LumaAt(x, y, width, height);
        }
    }
    // Both loops below halve the size rounding down, so an odd last row or column gets no chroma
    // pair. The buffer must hold height + height / 2 rows.
    uint8_t* chroma = frame + static_cast<int64_t>(height) * stride;
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t* row = chroma + static_cast<int64_t>(y) * stride;
        for (int32_t p = 0; p < width / 2; ++p) {
            ChromaAt(p, y, width, height, row + 2 * p);
        }
    }
}

}  // namespace rctool

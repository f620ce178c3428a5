// The built-in NV12 test chart of the rotate-crop command.
#ifndef ROTATE_CROP_TOOLS_TEST_CHART_H
#define ROTATE_CROP_TOOLS_TEST_CHART_H

#include <cstdint>

namespace rctool {

// Draws into an NV12 frame (height luma rows, then height / 2 chroma rows, both at stride): a grid of
// straight lines, concentric circles, colour patches, and fine detail (one-pixel stripes, ticks) along the
// borders, where the crop shows what it keeps.
void DrawTestChart(uint8_t* frame, int32_t width, int32_t height, int32_t stride);

}  // namespace rctool

#endif

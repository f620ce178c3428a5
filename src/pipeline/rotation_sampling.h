// Where the rotation kernel samples the source for each pixel of the rotated frame, computed with the float
// operations the kernel uses, in its order, so that the host knows exactly which pixels hold only picture.
#ifndef ROTATE_CROP_PIPELINE_ROTATION_SAMPLING_H
#define ROTATE_CROP_PIPELINE_ROTATION_SAMPLING_H

#include <cstdint>

#include "rotate_crop/rotate_crop_pipeline.h"

namespace rc {

// A frame as the rotation kernel turns it: the kernel's cosine and sine (binary16 values widened to float).
struct RotatedFrame {
    float c;
    float s;
    int32_t width;
    int32_t height;
    bool yuv;
};

// True when every luma pixel of rect and, for NV12, every chroma pair under it took its bilinear taps from
// inside the source plane only (no weight on the fill outside). rect must lie inside the frame.
bool RectIsPicture(const RotatedFrame& frame, const TagRect& rect);

// Every source position either shape of the rotation kernel may compute for luma pixel (x, y), or for chroma
// pair (x, y) when chroma is set (more than one where two work items write the same pixel, or the shapes
// step differently); returns their number (at most 4). Exposed for the tests, which check the shortcut of
// RectIsPicture against every pixel.
struct SourcePoint {
    float x;
    float y;
};
int32_t KernelSourcePoints(const RotatedFrame& frame, bool chroma, int32_t x, int32_t y, SourcePoint out[4]);

}  // namespace rc

#endif

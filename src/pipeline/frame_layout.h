// Row counts and byte sizes of the frames the pipeline handles.
#ifndef ROTATE_CROP_PIPELINE_FRAME_LAYOUT_H
#define ROTATE_CROP_PIPELINE_FRAME_LAYOUT_H

#include <cstdint>

namespace rc {

// Rows of a frame of luma height h: h * 3 / 2 for NV12 (luma then interleaved chroma), h for one plane.
constexpr int32_t FrameRows(int32_t height, bool isYUV)
{
    return isYUV ? static_cast<int32_t>(static_cast<int64_t>(height) * 3 / 2) : height;
}

// Bytes of rows(height) rows at pitch bytes per row, in 64 bits.
constexpr int64_t FrameBytes(int32_t pitch, int32_t height, bool isYUV)
{
    return static_cast<int64_t>(pitch) * FrameRows(height, isYUV);
}

}  // namespace rc

#endif

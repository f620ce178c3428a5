// A frame as the command holds it: NV12 (height luma rows, then height / 2 interleaved chroma rows) or a
// single luma plane (Y8), rows `stride` bytes apart.
#ifndef ROTATE_CROP_TOOLS_FRAME_H
#define ROTATE_CROP_TOOLS_FRAME_H

#include <cstdint>
#include <vector>

#include "platform/frame_layout.h"

namespace rctool {

using rc::FrameFormat;

struct FrameView {
    const uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t stride;
    FrameFormat format;

    rc::FrameLayout Layout() const { return rc::FrameLayout{width, height, stride, format}; }
    bool Yuv() const { return format == FrameFormat::kNv12; }
};

struct Frame {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    FrameFormat format = FrameFormat::kNv12;

    rc::FrameLayout Layout() const { return rc::FrameLayout{width, height, stride, format}; }
    bool Yuv() const { return format == FrameFormat::kNv12; }
    int32_t Rows() const { return Layout().Rows(); }
    FrameView View() const { return FrameView{bytes.data(), width, height, stride, format}; }
};

}  // namespace rctool

#endif

// A frame as the command holds it: NV12 (height luma rows, then height / 2 interleaved chroma rows) or a
// single luma plane (Y8), rows `stride` bytes apart.
#ifndef ROTATE_CROP_TOOLS_FRAME_H
#define ROTATE_CROP_TOOLS_FRAME_H

#include <cstdint>
#include <vector>

namespace rctool {

// Rows of a frame as the component counts them (height * 3 / 2 for NV12, truncating).
inline int32_t FrameRows(int32_t height, bool yuv) { return yuv ? height * 3 / 2 : height; }

struct FrameView {
    const uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t stride;
    bool yuv;
};

struct Frame {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    bool yuv = true;

    int32_t Rows() const { return FrameRows(height, yuv); }
    FrameView View() const { return FrameView{bytes.data(), width, height, stride, yuv}; }
};

}  // namespace rctool

#endif

// The layout of a frame in memory: NV12 (height luma rows, then height / 2 rows of interleaved chroma pairs)
// or a single luma plane, rows `stride` bytes apart. Every part of the library, the command, the benchmark
// and the tests count rows and bytes through this type, so the NV12 rule lives here alone. It sits with the
// platform services, the lowest layer that handles frames (the debug dumps), so every user may include it.
#ifndef ROTATE_CROP_PLATFORM_FRAME_LAYOUT_H
#define ROTATE_CROP_PLATFORM_FRAME_LAYOUT_H

#include <cstdint>

namespace rc {

enum class FrameFormat : int32_t {
    kLuma, // one 8-bit plane
    kNv12, // luma plane, then half as many rows of interleaved chroma pairs
};

// The record's and the exported functions' isYUV flag.
constexpr FrameFormat FormatOf(int32_t isYUV) { return isYUV != 0 ? FrameFormat::kNv12 : FrameFormat::kLuma; }
constexpr FrameFormat FormatOf(bool isYUV) { return isYUV ? FrameFormat::kNv12 : FrameFormat::kLuma; }
constexpr int32_t YuvFlag(FrameFormat format) { return format == FrameFormat::kNv12 ? 1 : 0; }

// Rows of a frame of luma height h: h * 3 / 2 for NV12 (truncating toward zero), h for one plane. Formed in
// 64 bits and limited to the 32-bit range, so a huge height cannot wrap into a small or negative count.
constexpr int32_t FrameRows(int32_t height, FrameFormat format)
{
    if (format != FrameFormat::kNv12) {
        return height;
    }
    const int64_t rows = static_cast<int64_t>(height) * 3 / 2;
    return rows > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rows);
}

struct FrameLayout {
    int32_t width = 0;  // pixels per row
    int32_t height = 0; // luma rows
    int32_t stride = 0; // bytes from one row to the next
    FrameFormat format = FrameFormat::kNv12;

    // The same frame with its rows packed at `width` bytes.
    static constexpr FrameLayout Packed(int32_t width, int32_t height, FrameFormat format)
    {
        return FrameLayout{width, height, width, format};
    }

    constexpr bool Yuv() const { return format == FrameFormat::kNv12; }
    constexpr int32_t Rows() const { return FrameRows(height, format); }
    // Bytes the rows span, stride * Rows(), in 64 bits.
    constexpr int64_t Bytes() const { return static_cast<int64_t>(stride) * Rows(); }
    // Bytes from the frame's start to its first chroma row (the luma plane's size).
    constexpr int64_t ChromaOffset() const { return static_cast<int64_t>(stride) * height; }
    // Bytes the record's size check asks for: stride * height, for NV12 tripled before halving. For an odd
    // height that is half a row more than Bytes(); hosts size their buffers by it, so it stays as it is.
    constexpr int64_t RecordBytes() const { return Yuv() ? ChromaOffset() * 3 / 2 : ChromaOffset(); }
    // The component counts in 32 bits: stride * height, and for NV12 that tripled, must fit. (So an NV12
    // frame stops at about 1 GiB, where RecordBytes() is still far below 2 GiB.)
    constexpr bool CountFits() const
    {
        return ChromaOffset() <= (Yuv() ? INT32_MAX / 3 : INT32_MAX);
    }
};

}  // namespace rc

#endif

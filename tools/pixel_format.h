// Raw frame formats as ffmpeg names them, and their conversion to and from the frame the component works
// on (NV12 or one luma plane, full range).
#ifndef ROTATE_CROP_TOOLS_PIXEL_FORMAT_H
#define ROTATE_CROP_TOOLS_PIXEL_FORMAT_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"

namespace rctool {

enum class PixFmt { kNone, kNv12, kNv21, kYuv420p, kGray };
// Sample range: full (luma and chroma 0..255) or limited (luma 16..235, chroma 16..240).
enum class Range { kUnset, kFull, kLimited };

// "nv12", "nv21", "yuv420p" (also "i420"), "gray"; false for anything else.
bool ParsePixFmt(const std::string& name, PixFmt* out);
const char* PixFmtName(PixFmt fmt);
// The choices, for messages: "nv12, nv21, yuv420p or gray".
const char* PixFmtChoices();
// The format a file name says: .nv12, .nv21, .yuv420p/.i420, .y8/.gray/.grey; kNone for any other.
PixFmt PixFmtOfExtension(const std::string& path);
bool ParseRange(const std::string& name, Range* out);
const char* RangeName(Range range);

// Geometry of a raw frame: width x height, rows `stride` bytes apart (yuv420p: packed, chroma rows half).
struct RawLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    PixFmt fmt = PixFmt::kNone;
    int64_t Bytes() const;
    // Why the layout cannot hold a frame of this format ("" when it can).
    std::string Problem() const;
};

// The working frame a raw frame becomes: NV12, or its luma plane when `working` is kLuma.
Frame RawToWorking(const uint8_t* raw, const RawLayout& layout, Range range, FrameFormat working);
// The working frame (full range) as the raw format's rows, without padding (stride = width).
std::vector<uint8_t> WorkingToRaw(const FrameView& frame, PixFmt fmt, Range range);

}  // namespace rctool

#endif

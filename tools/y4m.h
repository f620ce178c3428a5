// YUV4MPEG2 (.y4m) streams: a header line, then frames of "FRAME" lines and planar samples. The command
// reads and writes 4:2:0 (C420, C420jpeg, C420mpeg2, C420paldv) and mono (Cmono).
#ifndef ROTATE_CROP_TOOLS_Y4M_H
#define ROTATE_CROP_TOOLS_Y4M_H

#include <cstdint>
#include <string>

#include "pixel_format.h"

namespace rctool {

struct Y4mHeader {
    int32_t width = 0;
    int32_t height = 0;
    bool mono = false;
    Range range = Range::kUnset;  // XCOLORRANGE, when the stream says
    std::string params;           // frame rate, interlacing and aspect as they stood (" F25:1 Ip A1:1")
};

// Parses the header line (without its newline). False with a reason.
bool ParseY4mHeader(const std::string& line, Y4mHeader* out, std::string* error);
// The header line, with its newline.
std::string Y4mHeaderLine(const Y4mHeader& header);

}  // namespace rctool

#endif

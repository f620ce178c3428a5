/*
 * Reads the header line of a YUV4MPEG2 stream into a Y4mHeader and writes such a line back from
 * one. The parser takes the words one by one and fills *out only when the whole line is accepted;
 * the frame rate, interlacing and aspect words are carried through uninterpreted.
 */
#include "y4m.h"

#include <sstream>

namespace rctool {

bool ParseY4mHeader(const std::string& line, Y4mHeader* out, std::string* error)
{
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != "YUV4MPEG2") {
        *error = "not a YUV4MPEG2 stream";
        return false;
    }
    Y4mHeader h;
    // Stands when the line has no C word.
    std::string colour = "420jpeg";
    while (words >> word) {
        const char tag = word[0];
        const std::string value = word.substr(1);
        if (tag == 'W' || tag == 'H') {
            char* end = nullptr;
            const long v = std::strtol(value.c_str(), &end, 10);
            // A bare W parses as 0 and fails the lower bound; W64x stops at the x and fails too.
            if (*end != '\0' || v < 1 || v > 65536) {
                *error = "bad frame size " + word;
                return false;
            }
            (tag == 'W' ? h.width : h.height) = static_cast<int32_t>(v);
        } else if (tag == 'C') {
            colour = value;
        } else if (word == "XCOLORRANGE=FULL" || word == "XCOLORRANGE=LIMITED") {
            h.range = word == "XCOLORRANGE=FULL" ? Range::kFull : Range::kLimited;
        } else if (tag == 'F' || tag == 'I' || tag == 'A') {
            h.params += " " + word;
        }
    }
    if (h.width == 0 || h.height == 0) {
        *error = "the header gives no frame size";
        return false;
    }
    // The 8-bit 4:2:0 tags differ only in chroma siting; 420p10 and the like have two bytes a sample.
    h.mono = colour == "mono";
    if (!h.mono && colour != "420" && colour != "420jpeg" && colour != "420mpeg2" && colour != "420paldv") {
        *error = "colour space C" + colour + " (this command reads 8-bit 4:2:0 and mono)";
        return false;
    }
    *out = h;
    return true;
}

std::string Y4mHeaderLine(const Y4mHeader& h)
{
    // Each word in params brings its own leading space: 64x48 with F30:1, 4:2:0 and full range
    // gives YUV4MPEG2 W64 H48 F30:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL.
    std::string line = "YUV4MPEG2 W" + std::to_string(h.width) + " H" + std::to_string(h.height) + h.params;
    line += h.mono ? " Cmono" : " C420jpeg XYSCSS=420JPEG";
    if (h.range != Range::kUnset) {
        line += h.range == Range::kFull ? " XCOLORRANGE=FULL" : " XCOLORRANGE=LIMITED";
    }
    return line + "\n";
}

}  // namespace rctool

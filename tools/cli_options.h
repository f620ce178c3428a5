// The rotate-crop command's options.
#ifndef ROTATE_CROP_TOOLS_CLI_OPTIONS_H
#define ROTATE_CROP_TOOLS_CLI_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "pixel_format.h"

namespace rctool {

struct CliOptions {
    std::string input;         // empty: the built-in chart; "-": standard input
    int32_t width = 0;         // --size (raw input, or the chart's size)
    int32_t height = 0;
    int32_t stride = 0;        // --stride (raw input, or the chart's stride)
    std::string format;        // "nv12", "y8" or empty (from the input)
    PixFmt pixFmt = PixFmt::kNone;  // --pix-fmt
    Range range = Range::kUnset;    // --range
    Range outRange = Range::kUnset; // --out-range
    int32_t frames = 0;        // --frames
    double angle = 5.0;
    bool angleSet = false;
    std::string anglesFile;    // --angles
    std::string out;           // "-": standard output
    std::string compare;
    int32_t repeat = 1;
    std::vector<std::string> props;  // NAME=VALUE
    bool verbose = false;
};

// Exit codes of the command.
enum CliExit { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitRejected = 3 };

void PrintUsage(const char* argv0);

// False when the command should stop at once with *exitCode (0 after --help or --version, else kExitUsage
// after a message).
bool ParseCliOptions(int argc, char** argv, CliOptions* opt, int* exitCode);

// Reads an angle file: one angle in degrees per line; blank lines and lines starting with '#' are skipped.
bool ReadAngles(const std::string& path, std::vector<double>* angles, std::string* error);

}  // namespace rctool

#endif

#include "cli_options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/frame_layout.h"

namespace rctool {

namespace {

bool ParseInt(const char* text, int32_t low, int32_t high, int32_t* out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < low || v > high) {
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

bool ParseSize(const std::string& text, int32_t* w, int32_t* h)
{
    const size_t x = text.find_first_of("xX");
    return x != std::string::npos && ParseInt(text.substr(0, x).c_str(), 1, 1 << 16, w) &&
           ParseInt(text.substr(x + 1).c_str(), 1, 1 << 16, h);
}

bool ParseAngle(const char* text, double* out)
{
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool ParseProp(const std::string& text)
{
    const size_t eq = text.find('=');
    return eq != std::string::npos && eq > 0 && text.find('\n') == std::string::npos;
}

// One option with its value; false with a message when the value is missing or malformed.
bool TakeValue(const std::string& name, const char* v, CliOptions* opt)
{
    bool ok = true;
    if (name == "--angle") {
        ok = ParseAngle(v, &opt->angle);
    } else if (name == "--size") {
        ok = ParseSize(v, &opt->width, &opt->height);
    } else if (name == "--stride") {
        ok = ParseInt(v, 1, 1 << 20, &opt->stride);
    } else if (name == "--format") {
        opt->format = v;
        ok = opt->format == "nv12" || opt->format == "y8";
    } else if (name == "--out") {
        opt->out = v;
    } else if (name == "--compare") {
        opt->compare = v;
    } else if (name == "--repeat") {
        ok = ParseInt(v, 1, 1000000, &opt->repeat);
    } else if (name == "--prop") {
        opt->props.push_back(v);
        ok = ParseProp(v);
    }
    if (!ok) {
        std::fprintf(stderr, "rotate-crop: bad value '%s' for %s (try --help)\n", v, name.c_str());
    }
    return ok;
}

bool TakesValue(const std::string& a)
{
    static const char* const kNames[] = {"--angle", "--size", "--stride", "--format",
                                         "--out",   "--compare", "--repeat", "--prop"};
    for (const char* n : kNames) {
        if (a == n) {
            return true;
        }
    }
    return false;
}

}  // namespace

void PrintUsage(const char* argv0)
{
    std::printf(
        "usage: %s [INPUT] [--angle DEG] [--format nv12|y8] [--size WxH] [--stride S]\n"
        "          [--out FILE] [--compare FILE] [--repeat N] [--prop NAME=VALUE]... [--verbose]\n"
        "\n"
        "Rotates a frame by DEG degrees about its centre (default 5; positive turns the picture\n"
        "counter-clockwise), crops the largest picture-only rectangle and rescales it back to the full\n"
        "frame, on the GPU, through InitRotateComponent, AlgoRotateCrop and DestoryRotateComponent.\n"
        "\n"
        "INPUT     a PNG or JPEG picture (converted with BT.601 full-range coefficients), or a raw frame:\n"
        "          .nv12 (NV12), .y8/.gray (luma only), .yuv/.raw (NV12 unless --format y8), which needs\n"
        "          --size WxH and, when rows are padded, --stride S. No INPUT: the built-in test chart,\n"
        "          4000x3000 at stride 4096 unless --size/--stride say otherwise.\n"
        "--format  process the frame as NV12 or as a luma plane (default: as the input is; pictures: nv12)\n"
        "--out     the result: .png or .jpg as a picture, .nv12/.yuv/.raw as raw rows without\n"
        "          padding, .y8 the luma rows only\n"
        "--compare a PNG with the input, the rotated frame with the crop rectangle, and the result\n"
        "--repeat  N frames between one start and one stop of the component; min/median/max at the end\n"
        "--prop    sets a system property for this run (emulated property store), e.g.\n"
        "          vendor.torva.rotatecrop.dump=1 (debug dumps), or\n"
        "          persist.vendor.debug.torva.opencl_profiler_switch=1 (kernel timings; with --verbose)\n"
        "--verbose the library's log lines on standard error\n"
        "\n"
        "Exit codes: 0 done, 1 an input or output file could not be read or written, 2 bad options,\n"
        "3 the component refused the frame or failed (its code is printed).\n",
        argv0);
}

bool ParseCliOptions(int argc, char** argv, CliOptions* opt, int* exitCode)
{
    *exitCode = kExitUsage;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            PrintUsage(argv[0]);
            *exitCode = kExitOk;
            return false;
        }
        if (a == "--verbose" || a == "-v") {
            opt->verbose = true;
        } else if (TakesValue(a)) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "rotate-crop: %s needs a value (try --help)\n", a.c_str());
                return false;
            }
            if (!TakeValue(a, argv[++i], opt)) {
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "rotate-crop: unknown option '%s' (try --help)\n", a.c_str());
            return false;
        } else if (opt->input.empty()) {
            opt->input = a;
        } else {
            std::fprintf(stderr, "rotate-crop: one input only ('%s' and '%s')\n", opt->input.c_str(), a.c_str());
            return false;
        }
    }
    if (opt->stride != 0 && opt->width != 0 && opt->stride < opt->width) {
        std::fprintf(stderr, "rotate-crop: --stride %d is less than the width %d\n", opt->stride, opt->width);
        return false;
    }
    // The record counts the frame's bytes in 32 bits.
    const rc::FrameLayout layout{opt->width, opt->height, std::max(opt->stride, opt->width),
                                 opt->format == "y8" ? rc::FrameFormat::kLuma : rc::FrameFormat::kNv12};
    if (layout.RecordBytes() > INT32_MAX) {
        std::fprintf(stderr, "rotate-crop: a %dx%d frame is larger than the component takes (2 GiB)\n", opt->width,
                     opt->height);
        return false;
    }
    return true;
}

}  // namespace rctool

/*
 * Turns the command line into a CliOptions record and reads lists of per-frame angles.
 * ParseCliOptions splits each argument into a name and an optional inline value, maps short names
 * to long ones and hands options with a value to TakeValue, which fills the record through the
 * small parsers. Checks that involve two options wait until the loop is done, so the order on the
 * command line does not matter to them. Bad options are reported on standard error where they are
 * found, whereas ReadAngles hands its message back to the caller.
 */
#include "cli_options.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "platform/frame_layout.h"
#include "rotate_crop/bounds_checked.h"
#include "rotate_crop/rotate_crop.h"

namespace rctool {

namespace {

// Accepts text only when all of it is a decimal number within low..high; "12x" stops strtol at the
// x and is refused. The output is written only on success.
bool ParseInt(const char* text, int32_t low, int32_t high, int32_t* out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good number fail.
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
    // Splits at the first x: "640x480" gives 640 and 480, while "1x2x3" leaves "2x3" for the
    // height, which ParseInt refuses. The width may already be stored when the height fails, so
    // the outputs count only after true.
    const size_t x = text.find_first_of("xX");
    return x != std::string::npos && ParseInt(text.substr(0, x).c_str(), 1, 1 << 16, w) &&
           ParseInt(text.substr(x + 1).c_str(), 1, 1 << 16, h);
}

// Like ParseInt, wants the whole text to be a number, but writes the output even when it returns
// false.
bool ParseAngle(const char* text, double* out)
{
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool ParseProp(const std::string& text)
{
    const size_t eq = text.find('=');
    // The name must not be empty but the value may be: "a=" passes and "=1" does not. A line break
    // is refused in either part.
    return eq != std::string::npos && eq > 0 && text.find('\n') == std::string::npos;
}

// The long name of a short option ("" when there is none).
std::string LongName(const std::string& a)
{
    static const char* const kShort[][2] = {{"-a", "--angle"}, {"-o", "--out"}, {"-s", "--size"},
                                            {"-h", "--help"},  {"-v", "--verbose"}};
    for (const auto& s : kShort) {
        if (a == s[0]) {
            return s[1];
        }
    }
    // A name that is not in the table comes back unchanged, so long options and input names pass
    // through.
    return a;
}

// One option with its value; false with a message when the value is malformed.
bool TakeValue(const std::string& name, const char* v, CliOptions* opt)
{
    // Stays true for options that take any text. Some values are stored before they are checked,
    // so the options are not to be used after false.
    bool ok = true;
    if (name == "--angle") {
        ok = ParseAngle(v, &opt->angle);
        // Remembers that the option was given, which the angle alone cannot tell when it equals
        // the default; the check against --angles needs this.
        opt->angleSet = true;
    } else if (name == "--angles") {
        opt->anglesFile = v;
    } else if (name == "--size") {
        ok = ParseSize(v, &opt->width, &opt->height);
    } else if (name == "--stride") {
        ok = ParseInt(v, 1, 1 << 20, &opt->stride);
    } else if (name == "--format") {
        opt->format = v;
        ok = opt->format == "nv12" || opt->format == "y8";
    } else if (name == "--pix-fmt") {
        ok = ParsePixFmt(v, &opt->pixFmt);
    } else if (name == "--range") {
        ok = ParseRange(v, &opt->range);
    } else if (name == "--out-range") {
        ok = ParseRange(v, &opt->outRange);
    } else if (name == "--frames") {
        ok = ParseInt(v, 1, INT32_MAX, &opt->frames);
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
    // An empty file name would read as the option left out.
    if (*v == '\0' && (name == "--angles" || name == "--out" || name == "--compare")) {
        ok = false;
    }
    if (!ok) {
        // Only options with a fixed set of words get a hint; for the others it is empty and the
        // message closes without one.
        const char* choices = name == "--pix-fmt"                          ? " (nv12, nv21, yuv420p or gray)"
                              : name == "--range" || name == "--out-range" ? " (full or limited)"
                              : name == "--format" ? " (nv12 or y8)"
                                                   : "";
        std::fprintf(stderr, "rotate-crop: bad value '%s' for %s%s (try --help)\n", v, name.c_str(), choices);
    }
    return ok;
}

// Decides whether an argument is passed to TakeValue, so the two lists must agree: a name listed
// here without a branch there would be accepted and silently dropped. Only long names are listed,
// so LongName has to run before the lookup in the main loop.
bool TakesValue(const std::string& a)
{
    static const char* const kNames[] = {"--angle", "--angles",  "--size",   "--stride", "--format", "--pix-fmt",
                                         "--range", "--out-range", "--frames",  "--out",    "--compare", "--repeat", "--prop"};
    return std::find_if(std::begin(kNames), std::end(kNames), [&a](const char* n) { return a == n; }) !=
           std::end(kNames);
}

// The command's version, and the library it runs on as the dynamic loader found it.
void PrintVersion()
{
    std::printf("rotate-crop %s\n", ROTATE_CROP_TOOL_VERSION);
    Dl_info where{};
    char real[PATH_MAX];
    // dladdr looks up the loaded object that contains InitRotateComponent, which names the library
    // in use. realpath resolves symbolic links; if it fails, the loader's own name is printed, and
    // if the lookup fails, the line is left out.
    if (dladdr(reinterpret_cast<void*>(&InitRotateComponent), &where) != 0 && where.dli_fname != nullptr) {
        const char* path = realpath(where.dli_fname, real) != nullptr ? real : where.dli_fname;
        std::printf("library: %s\n", path);
    }
    std::printf("bounds-checked functions: %s\n", GetVxSecureCVersion(nullptr));
}

}  // namespace

// The whole text is one printf format whose single %s takes argv0, so a percent sign added to the
// text must be written as %%.
void PrintUsage(const char* argv0)
{
    std::printf(
        "Usage: %s [INPUT] [OPTION]...\n"
        "Rotates frames by an angle about their centre, crops the largest rectangle that shows only picture\n"
        "and rescales it back to the full frame, on the GPU, through the rotate-crop library's entry points\n"
        "(one InitRotateComponent for a sequence, AlgoRotateCrop per frame, DestoryRotateComponent).\n"
        "\n"
        "INPUT is a PNG or JPEG picture (converted with BT.601 full-range coefficients); a raw file of one or\n"
        "more frames (.nv12, .nv21, .yuv420p, .gray or .y8 by name; .yuv and .raw with --pix-fmt), which\n"
        "needs --size; a YUV4MPEG2 stream (.y4m, 8-bit 4:2:0 or mono); or '-', standard input (raw with\n"
        "--pix-fmt and --size, else Y4M). No INPUT: the built-in test chart, 4000x3000 NV12 at stride 4096\n"
        "unless --size and --stride say otherwise.\n"
        "\n"
        "Options (--opt VALUE and --opt=VALUE alike):\n"
        "  -a, --angle DEG       degrees for every frame (default 5). Positive turns the picture\n"
        "                        counter-clockwise: the opposite sign to ImageMagick's -rotate and ffmpeg's\n"
        "                        rotate filter, which turn clockwise for positive angles\n"
        "      --angles FILE     one angle per frame, one per line (blank lines and '#' lines skipped);\n"
        "                        '-' reads them from standard input\n"
        "  -s, --size WxH        width and height of raw frames (and of the chart)\n"
        "      --stride S        bytes per row of raw nv12, nv21 and gray frames whose rows are padded\n"
        "      --pix-fmt FMT     raw input and output format: nv12, nv21, yuv420p (also i420) or gray\n"
        "      --range R         sample range of the raw or Y4M input: full or limited (default: full for\n"
        "                        raw, the stream's XCOLORRANGE or else limited for Y4M)\n"
        "      --out-range R     sample range of raw or Y4M output (default: the input's)\n"
        "      --frames N        the number of frames to read (default: all the input holds)\n"
        "      --format F        process frames as nv12 or as y8, the luma plane (default: as the input is)\n"
        "  -o, --out FILE        the result: .png or .jpg (one frame), .y4m, a raw file as for INPUT, or\n"
        "                        '-' for standard output (Y4M when the input is Y4M, else raw)\n"
        "      --compare FILE    a PNG of the first frame: input, rotated frame with the crop rectangle,\n"
        "                        result\n"
        "      --repeat N        run each frame N times (timing); min/median/max at the end\n"
        "      --prop NAME=VALUE sets a system property for this run (emulated property store), e.g.\n"
        "                        vendor.torva.rotatecrop.dump=1 (debug dumps) or\n"
        "                        persist.vendor.debug.torva.opencl_profiler_switch=1 (kernel timings)\n"
        "  -v, --verbose         the library's log lines on standard error\n"
        "  -h, --help            this text\n"
        "      --version         the command's version and the library it runs on\n"
        "\n"
        "Progress goes to standard error, and so does everything else the command says while standard\n"
        "output carries frames.\n"
        "\n"
        "Exit status: 0 done, 1 an input or output file could not be read or written, 2 bad options,\n"
        "3 the component refused a frame or failed (its code is printed).\n",
        argv0);
}

// Returns true only when the run should go on. The exit code starts as kExitUsage, so a refusal
// just prints and returns false; help and version set kExitOk and return false as well. After true
// the exit code still says usage and carries no meaning. Arguments are taken from left to right,
// so a bad option before --help ends the parsing first.
bool ParseCliOptions(int argc, char** argv, CliOptions* opt, int* exitCode)
{
    *exitCode = kExitUsage;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* value = nullptr;
        const size_t eq = a.find('=');
        // Only arguments that begin with -- are split, so an input file named a=b.png stays whole.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            // Splits at the first '=': "--prop=a=1" has it at index 6, which gives the name --prop
            // and the value "a=1". The value points into argv, so shortening the string afterwards
            // does not touch it.
            value = argv[i] + eq + 1;
            a.resize(eq);
            // Catches switches such as --verbose=1, and unknown long options written with '=' too.
            if (!TakesValue(a)) {
                std::fprintf(stderr, "rotate-crop: %s takes no value (try --help)\n", a.c_str());
                return false;
            }
        }
        a = LongName(a);
        if (a == "--help") {
            PrintUsage(argv[0]);
            *exitCode = kExitOk;
            return false;
        }
        if (a == "--version") {
            PrintVersion();
            *exitCode = kExitOk;
            return false;
        }
        if (a == "--verbose") {
            opt->verbose = true;
        } else if (TakesValue(a)) {
            // An inline value counts even when it is empty: "--out=" leaves a non-null pointer, so
            // it does not swallow the next argument.
            if (value == nullptr && i + 1 >= argc) {
                std::fprintf(stderr, "rotate-crop: %s needs a value (try --help)\n", a.c_str());
                return false;
            }
            // ++i uses up the next argument, so the loop does not see it again. It is taken
            // whatever it looks like, which is what lets "--angle -5" work.
            if (!TakeValue(a, value != nullptr ? value : argv[++i], opt)) {
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "rotate-crop: unknown option '%s' (try --help)\n", a.c_str());
            return false;
        } else if (a.empty()) {
            // An empty name cannot be stored, because an empty opt->input stands for no input
            // given.
            std::fprintf(stderr, "rotate-crop: the input's name is empty (leave INPUT out for the test chart)\n");
            return false;
        } else if (opt->input.empty()) {
            opt->input = a;
        } else {
            std::fprintf(stderr, "rotate-crop: one input only ('%s' and '%s')\n", opt->input.c_str(), a.c_str());
            return false;
        }
    }
    if (opt->angleSet && !opt->anglesFile.empty()) {
        std::fprintf(stderr, "rotate-crop: --angle and --angles exclude each other\n");
        return false;
    }
    // Zero means not given, so the check applies only when both values are known.
    if (opt->stride != 0 && opt->width != 0 && opt->stride < opt->width) {
        std::fprintf(stderr, "rotate-crop: --stride %d is less than the width %d\n", opt->stride, opt->width);
        return false;
    }
    // Without --stride the width is used as the stride, so --size 640x480 is checked with 640
    // bytes per row. Formats other than y8 are checked as NV12.
    const rc::FrameLayout layout{opt->width, opt->height, std::max(opt->stride, opt->width),
                                 opt->format == "y8" ? rc::FrameFormat::kLuma : rc::FrameFormat::kNv12};
    // The limits on each side alone are not enough: 65536x65536 passes ParseSize, but its
    // 4294967296 bytes exceed even the Y8 limit of 2147483647. For NV12 the printed limit is a
    // third of that, 715827882.
    if (!layout.CountFits()) {
        std::fprintf(stderr, "rotate-crop: a %dx%d frame is larger than the component takes (stride times height "
                             "at most %d for NV12, %d for Y8)\n",
                     opt->width, opt->height, INT32_MAX / 3, INT32_MAX);
        return false;
    }
    return true;
}

// Appends to the list without clearing it, so the caller should pass an empty one, or a file
// without angles goes unnoticed. Angles read before a bad line remain in the list when false is
// returned.
bool ReadAngles(const std::string& path, std::vector<double>* angles, std::string* error)
{
    // Declared outside the branch because the stream reference below may refer to it for the rest
    // of the function.
    std::ifstream file;
    if (path != "-") {
        file.open(path);
        if (!file) {
            *error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    std::istream& in = path == "-" ? std::cin : file;
    std::string line;
    // Skipped lines are counted too, so the number in the message matches the line in the file.
    for (int n = 1; std::getline(in, line); ++n) {
        // The carriage return is treated as blank, so files with CRLF line ends read the same. A #
        // counts only as the first visible character; after an angle it makes the line invalid.
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        const size_t end = line.find_last_not_of(" \t\r");
        double angle = 0;
        // The trimmed part is what gets parsed: for "  -3.5" followed by a carriage return, start
        // is 2 and end is 5, which leaves the 4 characters "-3.5".
        if (!ParseAngle(line.substr(start, end - start + 1).c_str(), &angle)) {
            *error = path + ", line " + std::to_string(n) + ": '" + line + "' is not an angle";
            return false;
        }
        angles->push_back(angle);
    }
    // A file with nothing but blank lines and comments is an error, not an empty sequence.
    if (angles->empty()) {
        *error = path + " holds no angle";
        return false;
    }
    return true;
}

}  // namespace rctool

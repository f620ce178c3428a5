// rotate-crop: runs the caller's frames (PNG, JPEG, raw NV12 or Y8) or the built-in chart through the
// component's entry points, on the emulated device platform with the host DMA allocator, and writes the
// result, a comparison picture and the time per frame.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_options.h"
#include "component_run.h"
#include "frame_input.h"
#include "frame_output.h"
#include "init_diagnosis.h"
#include "rotate_crop/rotate_crop.h"
#include "sysprop_overlay.h"

namespace {

using rctool::CliOptions;

constexpr int32_t kChartWidth = 4000;
constexpr int32_t kChartHeight = 3000;
constexpr int32_t kChartStride = 4096;
constexpr const char* kProfilerProperty = "persist.vendor.debug.torva.opencl_profiler_switch";

std::string ExecutableDir()
{
    char buf[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    const std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(".");
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The variable's value when set, else the first candidate that exists: build tree, then install tree.
std::string Locate(const char* env, const std::vector<std::string>& candidates)
{
    const char* set = std::getenv(env);
    if (set != nullptr && *set != '\0') {
        return set;
    }
    for (const std::string& c : candidates) {
        if (access(c.c_str(), F_OK) == 0) {
            return c;
        }
    }
    return std::string();
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The outputs can be written in their formats, and none of them is the input.
bool CheckOutputs(const CliOptions& opt)
{
    const char* problem = nullptr;
    if (!opt.out.empty() && rctool::OutputKindOf(opt.out) == rctool::OutputKind::kUnsupported) {
        problem = "--out: unsupported format (use .png, .jpg, .nv12, .yuv, .raw or .y8)";
    } else if (!opt.compare.empty() && rctool::OutputKindOf(opt.compare) != rctool::OutputKind::kPng) {
        problem = "--compare writes a .png file";
    } else if (!opt.input.empty() && (SameFile(opt.input, opt.out) || SameFile(opt.input, opt.compare))) {
        problem = "refusing to write over the input";
    } else if (!opt.out.empty() && (opt.out == opt.compare || SameFile(opt.out, opt.compare))) {
        problem = "--out and --compare name the same file";
    }
    if (problem != nullptr) {
        std::fprintf(stderr, "rotate-crop: %s\n", problem);
    }
    return problem == nullptr;
}

bool LoadInput(const CliOptions& opt, rctool::Frame* frame, int* exitCode)
{
    std::string error;
    const bool wantY8 = opt.format == "y8";
    const rctool::FrameFormat wanted = wantY8 ? rctool::FrameFormat::kLuma : rctool::FrameFormat::kNv12;
    if (opt.input.empty()) {
        const int32_t w = opt.width > 0 ? opt.width : kChartWidth;
        const int32_t h = opt.height > 0 ? opt.height : kChartHeight;
        const int32_t stride = opt.stride > 0 ? opt.stride : (opt.width > 0 ? w : kChartStride);
        if (stride < w) {
            std::fprintf(stderr, "rotate-crop: --stride %d is less than the width %d\n", stride, w);
            *exitCode = rctool::kExitUsage;
            return false;
        }
        *frame = rctool::MakeChart(w, h, stride, wanted);
        return true;
    }
    const rctool::InputKind kind = rctool::InputKindOf(opt.input);
    bool ok = false;
    if (kind == rctool::InputKind::kPicture) {
        if (opt.width > 0 || opt.stride > 0) {
            std::fprintf(stderr, "rotate-crop: --size and --stride are for raw frames; %s is read as a picture\n",
                         opt.input.c_str());
            *exitCode = rctool::kExitUsage;
            return false;
        }
        ok = rctool::LoadPicture(opt.input, wanted, frame, &error);
    } else if (opt.width == 0) {
        std::fprintf(stderr, "rotate-crop: raw frame %s needs --size WxH\n", opt.input.c_str());
        *exitCode = rctool::kExitUsage;
        return false;
    } else {
        const bool yuv = kind == rctool::InputKind::kRawNv12 || (kind == rctool::InputKind::kRawUnknown && !wantY8);
        ok = rctool::LoadRaw(opt.input, {opt.width, opt.height, opt.stride}, rc::FormatOf(yuv), frame, &error);
        if (ok && !opt.format.empty()) {
            rctool::ConvertFormat(frame, wanted);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "rotate-crop: %s\n", error.c_str());
        *exitCode = rctool::kExitFailed;
    }
    return ok;
}

void PrintTimes(std::vector<double> ms)
{
    if (ms.size() == 1) {
        std::printf("time per frame: %.2f ms\n", ms[0]);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 == 1 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("%zu frames, ms per frame: min %.2f, median %.2f, max %.2f\n", n, ms.front(), median, ms.back());
}

int WriteOutputs(const CliOptions& opt, const rctool::Frame& input, const rctool::RunResult& r)
{
    std::string error;
    if (!opt.out.empty() && !rctool::WriteFrameFile(opt.out, r.output.View(), &error)) {
        std::fprintf(stderr, "rotate-crop: %s\n", error.c_str());
        return rctool::kExitFailed;
    }
    if (!opt.compare.empty() &&
        !rctool::WriteComparison(opt.compare, input.View(), r.rotated.View(), r.rect, r.output.View(), &error)) {
        std::fprintf(stderr, "rotate-crop: %s\n", error.c_str());
        return rctool::kExitFailed;
    }
    for (const std::string& path : {opt.out, opt.compare}) {
        if (!path.empty()) {
            std::printf("wrote %s\n", path.c_str());
        }
    }
    return rctool::kExitOk;
}

int Run(const CliOptions& opt, const std::string& kernelDir, const std::string& root)
{
    int exitCode = rctool::kExitOk;
    rctool::Frame input;
    if (!CheckOutputs(opt)) {
        return rctool::kExitUsage;
    }
    if (!LoadInput(opt, &input, &exitCode)) {
        return exitCode;
    }
    rctool::SyspropOverlay props;
    std::string error;
    if (!props.Apply(opt.props, &error)) {
        std::fprintf(stderr, "rotate-crop: %s\n", error.c_str());
        return rctool::kExitFailed;
    }
    std::printf("%s: %dx%d %s, stride %d, angle %g degrees\n", opt.input.empty() ? "test chart" : opt.input.c_str(),
                input.width, input.height, input.Yuv() ? "NV12" : "Y8", input.stride, opt.angle);
    rctool::RunRequest request;
    request.input = &input;
    request.angle = opt.angle;
    request.repeat = opt.repeat;
    request.wantRotated = !opt.compare.empty();
    request.kernelDir = kernelDir;
    rctool::RunResult result;
    if (!rctool::RunComponent(request, &result, &error)) {
        std::fprintf(stderr, "rotate-crop: %s\n", error.c_str());
        return rctool::kExitFailed;
    }
    if (result.code != 0) {
        std::fprintf(stderr, "rotate-crop: %s returned %d: %s%s\n", result.failedCall.c_str(), result.code,
                     rctool::CodeMeaning(result.code), opt.verbose ? "" : " (--verbose shows the library's log)");
        if (result.failedCall == "InitRotateComponent" && result.code == ROTATE_CROP_ERR_NO_GPU) {
            for (const std::string& cause : rctool::ExplainNoGpu(root, result.kernelDir)) {
                std::fprintf(stderr, "rotate-crop: %s\n", cause.c_str());
            }
        }
        return rctool::kExitRejected;
    }
    std::printf("crop rectangle: left %d, top %d, width %d, height %d (of %dx%d)\n", result.rect.left,
                result.rect.top, result.rect.width, result.rect.height, input.width, input.height);
    PrintTimes(result.msPerFrame);
    if (rctool::SyspropOverlay::Value("vendor.torva.rotatecrop.dump").compare(0, 1, "1") == 0) {
        const std::string dumps = root + "/data/vendor/camera/img/";
        if (access(dumps.c_str(), W_OK | X_OK) == 0) {
            std::printf("debug dumps in %s\n", dumps.c_str());
        } else {
            std::fprintf(stderr, "rotate-crop: warning: debug dumps are on, but %s is missing or not writable: "
                                 "nothing was dumped\n", dumps.c_str());
        }
    }
    if (!opt.verbose && rctool::SyspropOverlay::Value(kProfilerProperty).compare(0, 1, "1") == 0) {
        std::printf("kernel timings are log lines: add --verbose to see them\n");
    }
    return WriteOutputs(opt, input, result);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // in order with the progress lines on standard error
    CliOptions opt;
    int exitCode = 0;
    if (!rctool::ParseCliOptions(argc, argv, &opt, &exitCode)) {
        return exitCode;
    }
    if (opt.verbose) {
        setenv("ROTATE_CROP_HILOG", "stderr", 1);
    }
    const std::string exeDir = ExecutableDir();
    const std::string root = Locate("ROTATE_CROP_ROOT", {exeDir + "/../root", exeDir + "/../share/rotate_crop/root"});
    if (!root.empty()) {
        setenv("ROTATE_CROP_ROOT", root.c_str(), 1);
    }
    const std::string kernelDir =
        Locate("ROTATE_CROP_KERNEL_DIR", {exeDir + "/../kernels", exeDir + "/../share/rotate_crop/kernels"}) + "/";
    return Run(opt, kernelDir, root);
}

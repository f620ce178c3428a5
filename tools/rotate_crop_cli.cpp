// rotate-crop: rotates the built-in test chart (or, later, the caller's frames) through the component's
// three entry points, on the emulated device platform with the host DMA allocator, and writes the input
// and the result as PNG and raw NV12.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/crop_geometry.h"
#include "png_output.h"
#include "program_binary.h"
#include "rotate_crop/rotate_crop.h"
#include "test_chart.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace {

struct Options {
    double angle = 5.0;
    std::string outDir;
    int32_t frames = 3;
};

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int32_t kStride = 4096;

void Usage(const char* argv0)
{
    std::printf(
        "usage: %s [--angle DEGREES] [--out DIR] [--frames N] [--help]\n"
        "\n"
        "Rotates a built-in %dx%d NV12 test chart (stride %d) by DEGREES (default 5; positive turns the\n"
        "picture counter-clockwise), crops the largest picture-only rectangle and rescales it back to the\n"
        "full frame, in place, on OpenCL through InitRotateComponent, AlgoRotateCrop and\n"
        "DestoryRotateComponent. Runs N frames (default 3) and prints the time of each.\n"
        "Writes input.png, output.png, side_by_side.png, input.nv12 and output.nv12 (raw rows without\n"
        "padding) to DIR (default: demo/ of the build tree, else ./rotate-crop-out).\n",
        argv0, kWidth, kHeight, kStride);
}

bool ParseArgs(int argc, char** argv, Options* opt, int* exitCode)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            Usage(argv[0]);
            *exitCode = 0;
            return false;
        }
        if ((a == "--angle" || a == "--out" || a == "--frames") && hasValue) {
            const char* v = argv[++i];
            char* end = nullptr;
            if (a == "--out") {
                opt->outDir = v;
            } else if (a == "--angle") {
                opt->angle = std::strtod(v, &end);
            } else {
                opt->frames = static_cast<int32_t>(std::strtol(v, &end, 10));
            }
            if (end != nullptr && (*end != '\0' || end == v)) {
                std::fprintf(stderr, "%s: %s needs a number, got '%s'\n", argv[0], a.c_str(), v);
                *exitCode = 2;
                return false;
            }
            continue;
        }
        std::fprintf(stderr, "%s: unknown or incomplete option '%s' (try --help)\n", argv[0], a.c_str());
        *exitCode = 2;
        return false;
    }
    if (opt->frames < 1) {
        std::fprintf(stderr, "%s: --frames must be at least 1\n", argv[0]);
        *exitCode = 2;
        return false;
    }
    return true;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ExecutableDir()
{
    char buf[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(".");
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The first candidate that exists: the build tree's layout, then the install tree's.
std::string Locate(const char* env, const std::vector<std::string>& candidates)
{
    const char* set = std::getenv(env);
    if (set != nullptr && *set != '\0') {
        return set;
    }
    for (const std::string& c : candidates) {
        if (Exists(c)) {
            return c;
        }
    }
    return std::string();
}

bool MakeDirs(const std::string& dir)
{
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = dir.find('/', pos + 1);
        const std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

bool WriteRaw(const std::string& path, const uint8_t* frame, int32_t width, int32_t rows, int32_t stride)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = true;
    for (int32_t y = 0; y < rows && ok; ++y) {
        ok = std::fwrite(frame + static_cast<int64_t>(y) * stride, 1, width, f) == static_cast<size_t>(width);
    }
    return std::fclose(f) == 0 && ok;
}

// The frame in a host DMA buffer, given back at the end.
class DmaFrame {
public:
    explicit DmaFrame(int32_t bytes) : allocator_(vxa_dmabuf_allocator())
    {
        const vxa_mem_attr_t attr{{0, 1}};
        data_ = static_cast<uint8_t*>(allocator_->alloc(bytes, "ROTATE_CROP_CLI", &attr));
        ibuf_ = data_ != nullptr ? allocator_->getIbuf(data_) : nullptr;
    }
    ~DmaFrame()
    {
        if (data_ != nullptr) {
            allocator_->free(data_, "ROTATE_CROP_CLI", nullptr);
        }
    }
    DmaFrame(const DmaFrame&) = delete;
    DmaFrame& operator=(const DmaFrame&) = delete;
    uint8_t* data_ = nullptr;
    vxa_ibuf* ibuf_ = nullptr;

private:
    vxa_algo_mem_allocator_t* allocator_;
};

// Starts the component; when the program binary is missing or this device rejects it, makes one from the
// kernel source into DIR/kernels/ and tries again.
bool StartComponent(TagAlgoRotateCropInfo* info, std::string* kernelDir, const std::string& outDir)
{
    if (InitRotateComponent(info, sizeof(*info)) == 0) {
        return true;
    }
    const std::string source = *kernelDir + "rotate_crop.cl";
    if (!Exists(source)) {
        std::fprintf(stderr, "rotate-crop: no usable %srotate_crop.bin and no kernel source beside it\n",
                     kernelDir->c_str());
        return false;
    }
    const std::string ownDir = outDir + "/kernels/";
    std::string error;
    std::printf("rebuilding the program binary for this device into %s\n", ownDir.c_str());
    if (!MakeDirs(ownDir) || !rctool::MakeProgramBinary(source, ownDir + "rotate_crop.bin", &error)) {
        std::fprintf(stderr, "rotate-crop: %s\n", error.empty() ? "cannot create the kernel directory" : error.c_str());
        return false;
    }
    *kernelDir = ownDir;
    info->clFilePath = kernelDir->c_str();
    return InitRotateComponent(info, sizeof(*info)) == 0;
}

int Run(const Options& opt)
{
    const int32_t rows = kHeight * 3 / 2;
    const int32_t bytes = kStride * rows;
    DmaFrame frame(bytes);
    if (frame.data_ == nullptr || frame.ibuf_ == nullptr) {
        std::fprintf(stderr, "rotate-crop: the host allocator has no %d-byte buffer\n", bytes);
        return 1;
    }
    std::vector<uint8_t> input(static_cast<size_t>(bytes), 0);
    rctool::DrawTestChart(input.data(), kWidth, kHeight, kStride);

    const std::string exeDir = ExecutableDir();
    std::string kernelDir = Locate("ROTATE_CROP_KERNEL_DIR", {exeDir + "/../kernels", exeDir + "/../share/rotate_crop/kernels"});
    kernelDir += "/";
    TagAlgoRotateCropInfo info;
    std::memset(&info, 0, sizeof(info));
    info.clFilePath = kernelDir.c_str();
    info.memAllocator = vxa_dmabuf_allocator();
    info.rotationA = opt.angle;
    info.isYUV = 1;
    info.srcYuv = frame.data_;
    info.ibufSrcYuv = frame.ibuf_;
    info.size = bytes;
    info.width = kWidth;
    info.height = kHeight;
    info.stride = kStride;
    if (!StartComponent(&info, &kernelDir, opt.outDir)) {
        std::fprintf(stderr, "rotate-crop: InitRotateComponent failed (set ROTATE_CROP_HILOG=stderr to see why)\n");
        return 1;
    }
    int32_t ret = 0;
    std::vector<double> times;
    for (int32_t i = 0; i < opt.frames && ret == 0; ++i) {
        std::memcpy(frame.data_, input.data(), input.size());
        const auto t0 = std::chrono::steady_clock::now();
        ret = AlgoRotateCrop(&info, sizeof(info));
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        std::printf("frame %d: %.2f ms%s\n", i + 1, times.back(), i == 0 ? " (first frame after start-up)" : "");
    }
    DestoryRotateComponent(&info, sizeof(info));
    if (ret != 0) {
        std::fprintf(stderr, "rotate-crop: AlgoRotateCrop returned %d (set ROTATE_CROP_HILOG=stderr to see why)\n", ret);
        return 1;
    }
    if (times.size() > 1) {
        std::vector<double> steady(times.begin() + 1, times.end());
        std::sort(steady.begin(), steady.end());
        std::printf("time per frame (steady, median of %zu): %.2f ms\n", steady.size(), steady[steady.size() / 2]);
    }
    TagRect rect{};
    rc::MinCropRect(rc::GeometryRotationFor(opt.angle, rc::KernelRotationFor(opt.angle)), kWidth, kHeight, &rect);
    std::printf("crop rectangle: left %d, top %d, width %d, height %d (of %dx%d)\n", rect.left, rect.top, rect.width,
                rect.height, kWidth, kHeight);

    const rctool::Nv12View in{input.data(), kWidth, kHeight, kStride};
    const rctool::Nv12View out{frame.data_, kWidth, kHeight, kStride};
    const std::string dir = opt.outDir + "/";
    const bool written = WriteRaw(dir + "input.nv12", input.data(), kWidth, rows, kStride) &&
                         WriteRaw(dir + "output.nv12", frame.data_, kWidth, rows, kStride) &&
                         rctool::WritePng(dir + "input.png", in, 1) && rctool::WritePng(dir + "output.png", out, 1) &&
                         rctool::WriteSideBySidePng(dir + "side_by_side.png", in, out, 2);
    if (!written) {
        std::fprintf(stderr, "rotate-crop: could not write the pictures to %s\n", opt.outDir.c_str());
        return 1;
    }
    std::printf("wrote %sinput.png, %soutput.png, %sside_by_side.png and the raw NV12 frames (%dx%d)\n", dir.c_str(),
                dir.c_str(), dir.c_str(), kWidth, kHeight);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options opt;
    int exitCode = 0;
    if (!ParseArgs(argc, argv, &opt, &exitCode)) {
        return exitCode;
    }
    const std::string exeDir = ExecutableDir();
    const std::string root = Locate("ROTATE_CROP_ROOT", {exeDir + "/../root", exeDir + "/../share/rotate_crop/root"});
    if (!root.empty()) {
        setenv("ROTATE_CROP_ROOT", root.c_str(), 1);
    }
    if (opt.outDir.empty()) {
        opt.outDir = Exists(exeDir + "/../CMakeCache.txt") ? exeDir + "/../demo" : "rotate-crop-out";
    }
    char resolved[PATH_MAX] = {};
    if (!MakeDirs(opt.outDir) || realpath(opt.outDir.c_str(), resolved) == nullptr) {
        std::fprintf(stderr, "%s: cannot create %s\n", argv[0], opt.outDir.c_str());
        return 1;
    }
    opt.outDir = resolved;
    return Run(opt);
}

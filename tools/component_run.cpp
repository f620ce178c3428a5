#include "component_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pipeline/crop_geometry.h"
#include "program_binary.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/rotate_crop.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace rctool {

namespace {

// A buffer from the host DMA allocator, given back at the end.
class DmaFrame {
public:
    explicit DmaFrame(size_t bytes) : allocator_(vxa_dmabuf_allocator())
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
    bool Ok() const { return data_ != nullptr && ibuf_ != nullptr; }
    uint8_t* data_ = nullptr;
    vxa_ibuf* ibuf_ = nullptr;

private:
    vxa_algo_mem_allocator_t* allocator_;
};

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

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

// FNV-1a of the file's bytes, in hex: a program binary is kept per kernel source, so that a changed source
// never runs with the binary of an older one.
std::string SourceDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    uint64_t h = 14695981039346656037ULL;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        h = (h ^ static_cast<uint8_t>(*it)) * 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Where program binaries built by the command are kept between runs, one directory per kernel source.
std::string CacheKernelDir(const std::string& source)
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base = "/tmp/rotate-crop-" + std::to_string(getuid());
    if (xdg != nullptr && *xdg == '/') {
        base = std::string(xdg) + "/rotate-crop";
    } else if (home != nullptr && *home == '/') {
        base = std::string(home) + "/.cache/rotate-crop";
    }
    return base + "/kernels/" + SourceDigest(source) + "/";
}

// Holds one reference on the component from a successful InitRotateComponent to its DestoryRotateComponent.
class ComponentSession {
public:
    ComponentSession(TagAlgoRotateCropInfo* info, const std::string& kernelDir) : info_(info), dir_(kernelDir) {}
    ~ComponentSession()
    {
        if (started_) {
            DestoryRotateComponent(info_, sizeof(*info_));
        }
    }
    ComponentSession(const ComponentSession&) = delete;
    ComponentSession& operator=(const ComponentSession&) = delete;

    int32_t Start();
    const std::string& Dir() const { return dir_; }

private:
    int32_t Init(const std::string& dir)
    {
        dir_ = dir;
        info_->clFilePath = dir_.c_str();
        const int32_t ret = InitRotateComponent(info_, sizeof(*info_));
        started_ = ret == 0;
        return ret;
    }

    TagAlgoRotateCropInfo* info_;
    std::string dir_;
    bool started_ = false;
};

int32_t ComponentSession::Start()
{
    const std::string source = dir_ + "rotate_crop.cl";
    int32_t ret = Init(dir_);
    if (ret != ROTATE_CROP_ERR_NO_GPU || !Exists(source)) {
        return ret;
    }
    const std::string cache = CacheKernelDir(source);
    if (Exists(cache + "rotate_crop.bin") && Init(cache) == 0) {
        return 0;
    }
    std::fprintf(stderr, "rotate-crop: building the kernel program for this device into %s\n", cache.c_str());
    std::string why;
    if (!MakeDirs(cache) || !MakeProgramBinary(source, cache + "rotate_crop.bin", &why)) {
        // The component's own -994 stands, with the causes found for it; this says why no program was made.
        std::fprintf(stderr, "rotate-crop: no program made: %s\n", why.empty() ? ("cannot create " + cache).c_str()
                                                                               : why.c_str());
        return ret;
    }
    return Init(cache);
}

// The component's record check counts an NV12 buffer with the height tripled before halving: for an odd
// height that is half a row more than the frame's rows.
size_t BufferBytes(const Frame& in)
{
    const auto counted = static_cast<size_t>(in.Layout().RecordBytes());
    return std::max(in.bytes.size(), counted);
}

TagAlgoRotateCropInfo RecordFor(const Frame& in, double angle, const DmaFrame& frame)
{
    TagAlgoRotateCropInfo info;
    std::memset(&info, 0, sizeof(info));
    info.memAllocator = vxa_dmabuf_allocator();
    info.rotationA = angle;
    info.isYUV = rc::YuvFlag(in.format);
    info.srcYuv = frame.data_;
    info.ibufSrcYuv = frame.ibuf_;
    info.size = static_cast<int32_t>(BufferBytes(in));
    info.width = in.width;
    info.height = in.height;
    info.stride = in.stride;
    return info;
}

Frame CopyOut(const uint8_t* data, const Frame& like, int32_t stride)
{
    Frame f = like;
    f.stride = stride;
    f.bytes.assign(data, data + f.Layout().Bytes());
    return f;
}

void ShowProgress(int32_t done, int32_t total, double ms)
{
    const bool terminal = isatty(STDERR_FILENO) != 0;
    if (total < 2 || (!terminal && done % std::max(1, total / 10) != 0 && done != total)) {
        return;
    }
    std::fprintf(stderr, "%sframe %d/%d: %.2f ms%s", terminal ? "\r" : "", done, total, ms,
                 terminal && done < total ? "" : "\n");
    std::fflush(stderr);
}

// A working buffer from the component's buffer bridge (the host allocator InitRotateComponent was given),
// as the pipeline takes its temporary frame.
class BridgeBuffer {
public:
    explicit BridgeBuffer(uint64_t bytes) : data_(static_cast<uint8_t*>(MallocAlign(bytes))) {}
    ~BridgeBuffer() { FreeAlign(data_); }
    BridgeBuffer(const BridgeBuffer&) = delete;
    BridgeBuffer& operator=(const BridgeBuffer&) = delete;
    uint8_t* data_;
};

// The rotation stage alone, on a fresh copy of the input, into a buffer at pitch width.
bool RunRotationStage(const RunRequest& req, DmaFrame* frame, RunResult* result)
{
    const Frame& in = *req.input;
    const rc::FrameLayout packed = rc::FrameLayout::Packed(in.width, in.height, in.format);
    BridgeBuffer rotated(static_cast<uint64_t>(packed.Bytes()));
    if (rotated.data_ == nullptr) {
        return false;
    }
    std::memcpy(frame->data_, in.bytes.data(), in.bytes.size());
    const rc::KernelRotation k = rc::KernelRotationFor(req.angle);
    result->code = GetOutYuvGPU(frame->ibuf_, in.width, in.height, in.stride, rotated.data_, k.cosine, k.sine,
                                rc::YuvFlag(in.format));
    if (result->code != 0) {
        result->failedCall = "GetOutYuvGPU";
        return true;
    }
    result->rotated = CopyOut(rotated.data_, in, in.width);
    return true;
}

}  // namespace

bool RunComponent(const RunRequest& req, RunResult* result, std::string* error)
{
    const Frame& in = *req.input;
    DmaFrame frame(BufferBytes(in));
    if (!frame.Ok()) {
        *error = "the host allocator has no " + std::to_string(BufferBytes(in)) + "-byte DMA buffer";
        return false;
    }
    TagAlgoRotateCropInfo info = RecordFor(in, req.angle, frame);
    ComponentSession session(&info, req.kernelDir);
    result->code = session.Start();
    result->kernelDir = session.Dir();
    if (result->code != 0) {
        result->failedCall = "InitRotateComponent";
        return true;
    }
    for (int32_t i = 0; i < req.repeat; ++i) {
        std::memcpy(frame.data_, in.bytes.data(), in.bytes.size());
        const auto t0 = std::chrono::steady_clock::now();
        result->code = AlgoRotateCrop(&info, sizeof(info));
        const auto t1 = std::chrono::steady_clock::now();
        if (result->code != 0) {
            result->failedCall = "AlgoRotateCrop";
            return true;
        }
        result->msPerFrame.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        ShowProgress(i + 1, req.repeat, result->msPerFrame.back());
    }
    result->output = CopyOut(frame.data_, in, in.stride);
    rc::MinCropRect(rc::GeometryRotationFor(req.angle, rc::KernelRotationFor(req.angle)), in.width, in.height,
                    &result->rect);
    if (req.wantRotated && !RunRotationStage(req, &frame, result)) {
        *error = "the host allocator has no DMA buffer for the rotated frame";
        return false;
    }
    return true;
}

const char* CodeMeaning(int32_t code)
{
    switch (code) {
        case ROTATE_CROP_OK:
            return "success";
        case ROTATE_CROP_ERR_PARAM:
            return "invalid record, frame size, geometry or angle (an angle far from 0 leaves no crop rectangle)";
        case ROTATE_CROP_ERR_NO_GPU:
            return "no kernel program or no OpenCL GPU device";
        case ROTATE_CROP_ERR_GPU_RUN:
            return "a GPU step failed (cache maintenance, kernel run or completion)";
        case ROTATE_CROP_ERR_BOUNDS_CHECK:
            return "a bounds-checked copy or clear failed";
        case ROTATE_CROP_ERR_NO_MEMORY:
            return "a working buffer could not be allocated";
        default:
            return "unknown code";
    }
}

}  // namespace rctool

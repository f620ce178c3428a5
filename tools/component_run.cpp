/*
 * Runs frames of one layout through the rotate-crop component. State owns one DMA buffer and a
 * record that points to it; Start hands that record to InitRotateComponent and, if no program
 * loads, can build one into a cache directory. Process copies a frame into the buffer, lets the
 * component overwrite it and copies the result out, while RotationStage runs the rotation without
 * the crop. Both need a successful Start first. The rectangle and angle queries at the end use the
 * library's crop plan alone and need no session.
 */
#include "component_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "pipeline/crop_plan.h"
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

// Creates the levels in turn, taking the path up to each slash: "/a/b/" gives mkdir of "/a",
// "/a/b" and then the whole string. The search begins at index 2, so a leading slash never yields
// an empty name. A level that exists counts as done.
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
        // The cast keeps bytes from 0x80 up from being sign-extended into the high bits of h; the
        // product wraps modulo 2^64, as FNV-1a requires.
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
    // Stays in use when neither variable holds an absolute path; XDG_CACHE_HOME is preferred to
    // HOME.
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
    // Sets dir_ before taking its c_str(), because the record gets only a bare pointer into the
    // string. started_ follows the latest attempt, so the destructor releases only a session that
    // began.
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

// Tries the given directory, then a cached binary, then a fresh build. Only ROTATE_CROP_ERR_NO_GPU
// with rotate_crop.cl present leads past the first step; every other code, success included,
// returns at once. A cached binary that the component refuses is built again at the same path.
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
        // ret still holds the first attempt's code, even when a cached binary was refused in
        // between.
        return ret;
    }
    return Init(cache);
}

TagAlgoRotateCropInfo RecordFor(const rc::FrameLayout& layout, const DmaFrame& frame)
{
    TagAlgoRotateCropInfo info;
    std::memset(&info, 0, sizeof(info));
    info.memAllocator = vxa_dmabuf_allocator();
    info.isYUV = rc::YuvFlag(layout.format);
    info.srcYuv = frame.data_;
    info.ibufSrcYuv = frame.ibuf_;
    // The record check counts an NV12 buffer with the height tripled before halving: for an odd height that
    // is half a row more than the frame's rows, which the buffer holds.
    info.size = static_cast<int32_t>(layout.RecordBytes());
    info.width = layout.width;
    info.height = layout.height;
    info.stride = layout.stride;
    return info;
}

Frame CopyOut(const uint8_t* data, const rc::FrameLayout& layout)
{
    Frame f;
    f.width = layout.width;
    f.height = layout.height;
    f.stride = layout.stride;
    f.format = layout.format;
    f.bytes.assign(data, data + layout.Bytes());
    return f;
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

uint64_t DmaBytes(const rc::FrameLayout& layout)
{
    // An NV12 frame of stride 8 and height 5 has 5 + 2 rows, 56 bytes, but the record counts 8 * 5
    // * 3 / 2 = 60. Taking the larger figure keeps the buffer at least as long as the record says.
    return static_cast<uint64_t>(std::max(layout.Bytes(), layout.RecordBytes()));
}

}  // namespace

// Member order matters: frame must exist before RecordFor reads its pointers, and session,
// declared last, is destroyed first, so DestoryRotateComponent runs while the record and the
// buffer are still there.
struct ComponentRun::State {
    explicit State(const rc::FrameLayout& l) : layout(l), frame(DmaBytes(l)), info(RecordFor(l, frame)) {}
    rc::FrameLayout layout;
    DmaFrame frame;
    TagAlgoRotateCropInfo info;
    std::unique_ptr<ComponentSession> session;
};

ComponentRun::ComponentRun(const rc::FrameLayout& layout) : state_(new State(layout)) {}
// Defaulted here, where State is complete, because unique_ptr cannot delete a type that the header
// only declares.
ComponentRun::~ComponentRun() = default;

int32_t ComponentRun::Start(const std::string& kernelDir, std::string* error)
{
    if (!state_->frame.Ok()) {
        *error = "the host allocator has no " + std::to_string(DmaBytes(state_->layout)) + "-byte DMA buffer";
        return ROTATE_CROP_ERR_NO_MEMORY;
    }
    state_->session.reset(new ComponentSession(&state_->info, kernelDir));
    const int32_t code = state_->session->Start();
    kernelDir_ = state_->session->Dir();
    return code;
}

// Needs `in` to have the run's layout, because the copy length comes from in.bytes alone. The
// component works in place, so the input is copied in afresh for each call. *ms covers
// AlgoRotateCrop without the copies and is set on failure too; *out is written only on code 0.
int32_t ComponentRun::Process(const Frame& in, double angle, Frame* out, double* ms)
{
    std::memcpy(state_->frame.data_, in.bytes.data(), in.bytes.size());
    state_->info.rotationA = angle;
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t code = AlgoRotateCrop(&state_->info, sizeof(state_->info));
    const auto t1 = std::chrono::steady_clock::now();
    *ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (code == 0) {
        *out = CopyOut(state_->frame.data_, state_->layout);
    }
    return code;
}

// Calls GetOutYuvGPU directly with the cosine and sine of the reduced angle, reading the DMA
// buffer and writing a temporary one. The result's stride equals its width, whatever the input's
// stride. CopyOut makes its own copy before BridgeBuffer gives the memory back.
int32_t ComponentRun::RotationStage(const Frame& in, double angle, Frame* rotated)
{
    const rc::FrameLayout packed = rc::FrameLayout::Packed(in.width, in.height, in.format);
    BridgeBuffer buffer(static_cast<uint64_t>(packed.Bytes()));
    if (buffer.data_ == nullptr) {
        return ROTATE_CROP_ERR_NO_MEMORY;
    }
    std::memcpy(state_->frame.data_, in.bytes.data(), in.bytes.size());
    const rc::KernelRotation k = rc::KernelRotationFor(rc::ReduceAngle(angle));
    const int32_t code = GetOutYuvGPU(state_->frame.ibuf_, in.width, in.height, in.stride, buffer.data_, k.cosine,
                                      k.sine, rc::YuvFlag(in.format));
    if (code == 0) {
        *rotated = CopyOut(buffer.data_, packed);
    }
    return code;
}

// The rectangle the component crops (and --compare draws).
TagRect CropRectFor(double angle, const rc::FrameLayout& layout)
{
    rc::CropPlan plan{};
    rc::PlanCrop(angle, layout.width, layout.height, layout.Yuv(), &plan);
    return plan.used;
}

bool AngleAccepted(double angle, const rc::FrameLayout& layout)
{
    rc::CropPlan plan{};
    return rc::PlanCrop(angle, layout.width, layout.height, layout.Yuv(), &plan) == rc::CropPlanResult::kOk;
}

// Counting in whole hundredths avoids the drift of adding 0.01 repeatedly. If 12.34 is the limit,
// the first loop stops at 1200 because 1300 is refused, the second at 1234, and the result is
// 12.34. An angle counts only when both signs are accepted. The search ends at 90 degrees, and 0
// is returned untested when 0.01 is refused.
double LargestAngle(const rc::FrameLayout& layout)
{
    // Whole degrees up from 0 to the first one refused, then hundredths up from the last one taken: the
    // largest before the first refusal.
    const auto takes = [&layout](int32_t hundredths) {
        return AngleAccepted(hundredths / 100.0, layout) && AngleAccepted(-hundredths / 100.0, layout);
    };
    int32_t taken = 0;
    while (taken < 9000 && takes(taken + 100)) {
        taken += 100;
    }
    while (taken < 9000 && takes(taken + 1)) {
        ++taken;
    }
    return taken / 100.0;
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

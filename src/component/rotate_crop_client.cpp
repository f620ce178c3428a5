// The component's entry points and the record check.
#include <cstdint>
#include <exception>
#include <string>

#include "buffers/descriptor_check.h"
#include "log/log_prefix.h"
#include "platform/frame_layout.h"
#include "pipeline/phase_timer.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "rotate_crop/rotate_crop.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "rotate_crop/rotate_utils.h"
#include "rotate_crop/system_properties.h"

namespace {

// The infoSize a host passes must equal this exactly, so a host built against another layout of
// the record is turned away before a field is read.
constexpr uint64_t kRecordSize = sizeof(TagAlgoRotateCropInfo);
constexpr const char* kProgramFile = "rotate_crop.bin";
// A macro rather than a constant, because only adjacent string literals join at compile time;
// kVersion relies on that.
#define ROTATE_CROP_VERSION_BASE "ROTATE_1.0.003_1215_1941"
constexpr const char* kVersion = ROTATE_CROP_VERSION_BASE "_" "P001";
constexpr int32_t kLevelsOn = 30;   // D, I, W, E
constexpr int32_t kLevelsOff = 16;  // E only

// Decided once per process: user builds log everything, commercial and beta ones only when the open-log
// property asks for it.
bool LogSwitchOn()
{
    // The lambda runs on the first call and its answer is kept, so a later property change has no
    // effect until the process restarts. With a user type of 1 or 6 the open-log property must be
    // exactly 1 to get true; any other user type gives true without reading it.
    static const bool on = [] {
        const char* userType = "ro.logsystem.usertype";
        if (QoC::GetIntProperty(userType) == 1 || QoC::GetIntProperty(userType) == 6) {
            return QoC::GetIntProperty("vendor.debug.torva.openlog") == 1;
        }
        return true;
    }();
    return on;
}

// The record pointer and the size the host believes it has; Destory words the null case its own way.
bool RecordValid(const TagAlgoRotateCropInfo* info, uint64_t infoSize, bool destory)
{
    // Must run before any field is read: the entry points dereference info only after this has
    // returned true.
    if (info == nullptr) {
        if (destory) {
            RC_LOGE("Destory param is invalid. run_data:%p", static_cast<const void*>(info));
        } else {
            RC_LOGE("input param is invalid. run_data:%p", static_cast<const void*>(info));
        }
        return false;
    }
    // Equality, not a minimum: a larger record is refused just like a smaller one.
    if (infoSize == kRecordSize) {
        return true;
    }
    RC_LOGE("The size of AlgoParamInfo is not correct! size is %d, size of AlgoParamInfo is %lu",
            static_cast<int32_t>(infoSize), static_cast<unsigned long>(kRecordSize));
    return false;
}

rc::FrameLayout LayoutOf(const TagAlgoRotateCropInfo& info)
{
    // The format comes from FormatOf instead of a direct test of isYUV, so the size checks and the
    // processing agree on how the flag is read.
    return rc::FrameLayout{info.width, info.height, info.stride, rc::FormatOf(info.isYUV)};
}

// Fields that cannot describe a frame are refused before their products are formed.
bool FrameFieldsValid(const TagAlgoRotateCropInfo& info)
{
    if (info.srcYuv == nullptr || info.ibufSrcYuv == nullptr) {
        RC_LOGE("RotateCrop frame is missing. srcYuv: %p, ibufSrcYuv: %p", static_cast<void*>(info.srcYuv),
                static_cast<void*>(info.ibufSrcYuv));
        return false;
    }
    // A positive width and a stride no smaller than it make all three values positive. Width 100
    // with stride 96 is refused; width 100 with stride 128 passes, the extra 28 being row padding.
    if (info.width <= 0 || info.height <= 0 || info.stride < info.width) {
        RC_LOGE("RotateCrop invalid geometry. width: %d, height: %d, stride: %d", info.width, info.height,
                info.stride);
        return false;
    }
    // Both factors are below 2^31, so the plane's product cannot wrap; the NV12 count (tripled before halving)
    // must fit 32 bits as well, and the frame's byte count never exceeds it.
    if (!LayoutOf(info).CountFits()) {
        RC_LOGE("RotateCrop frame too large. stride: %d, height: %d", info.stride, info.height);
        return false;
    }
    return true;
}

// The record must describe the buffer its descriptor names (address, size, DMA buffer) before anything
// reads the frame: a record that claims more than its buffer would have the dumps and the kernels read and
// write the memory beside it.
bool FrameMatchesBuffer(const TagAlgoRotateCropInfo& info)
{
    vxa_ibuf* desc = info.ibufSrcYuv;
    // BufferMismatch goes first because it tests the descriptor's address and size functions
    // before calling them. DmaBufferMismatch dereferences desc without a null test, so it may run
    // only once the first check has passed.
    const char* why = rc::BufferMismatch(desc, info.srcYuv, info.size);
    if (why == nullptr) {
        why = rc::DmaBufferMismatch(desc);
    }
    if (why == nullptr) {
        return true;
    }
    RC_LOGE("RotateCrop record does not match its buffer: %s. srcYuv: %p, ibufSrcYuv: %p, size: %d", why,
            static_cast<void*>(info.srcYuv), static_cast<void*>(desc), info.size);
    return false;
}

}  // namespace

// Tests info for null itself, so it can also be called without RecordValid before it. It checks
// pointers and geometry, then the claimed size, but does not look inside the descriptor;
// FrameMatchesBuffer does that.
int32_t CheckArgParamSize(const TagAlgoRotateCropInfo* info)
{
    RC_LOGD("Enter %s", __FUNCTION__);
    if (info == nullptr) {
        RC_LOGE("input param is invalid. run_data:%p", static_cast<const void*>(info));
        return ROTATE_CROP_ERR_PARAM;
    }
    if (!FrameFieldsValid(*info)) {
        return ROTATE_CROP_ERR_PARAM;
    }
    // The byte count is formed only after FrameFieldsValid has bounded the geometry, and is held
    // in 64 bits. A record whose size equals it exactly is accepted.
    const int64_t need = LayoutOf(*info).RecordBytes();
    if (info->size >= need) {
        return ROTATE_CROP_OK;
    }
    RC_LOGE("RotateCrop initInfo size: %d less than totalSize: %d", info->size, static_cast<int32_t>(need));
    return ROTATE_CROP_ERR_PARAM;
}

namespace {

// Stores the host's allocator, builds the program path and starts OpenCL, in that order. It may
// throw while building strings; InitRotateComponent turns that into an error code.
int32_t InitComponent(const TagAlgoRotateCropInfo* info, uint64_t infoSize)
{
    const rc::PhaseTimer total;
    RC_LOGV("AlgoRotateCropInfo run_data: %p", static_cast<const void*>(info));
    if (!RecordValid(info, infoSize, false)) {
        return ROTATE_CROP_ERR_PARAM;
    }
    vxa_algo_mem_allocator_t* allocator = info->memAllocator;
    // Stored before the directory is checked, so the new allocator stays in place even when a
    // later step fails. A null allocator leaves the bridge's earlier one untouched.
    SetMemAllocator(allocator);
    const char* directory = info->clFilePath;
    if (directory == nullptr) {
        RC_LOGE("invalid opencl files directory!");
        return ROTATE_CROP_ERR_NO_GPU;
    }
    // Plain concatenation, so the directory must end with its separator: "/data/x/" gives
    // "/data/x/rotate_crop.bin", while "/data/x" would give "/data/xrotate_crop.bin".
    const std::string programPath = std::string(directory) + kProgramFile;
    const rc::PhaseTimer timer;
    const bool ok = InitOpencl(allocator, programPath, std::string());
    RC_LOG_PHASE(timer, "__retInitParalOpencl");
    int32_t ret = ROTATE_CROP_OK;
    if (ok) {
        RC_LOGV("InitRotateComponent Success");
    } else {
        // A failed InitOpencl took no reference, so there is none to drop here.
        RC_LOGE(" InitOpencl fail.");
        ret = ROTATE_CROP_ERR_NO_GPU;
        RC_LOGE("InitRotateComponent failed. ret:%d", ret);
    }
    RC_LOG_PHASE(total, "InitRotateComponent");
    return ret;
}

// The frame as the record describes it, copied out of the packed record.
struct Frame {
    double angle;
    uint8_t* data;
    vxa_ibuf* ibuf;
    rc::FrameLayout layout;
};

// Runs one frame through a scratch buffer of the same byte count. The record must already have
// passed every check in AlgoRotateCrop, since nothing is validated again here. Both dumps read the
// same frame memory, so the second shows what the rotation left in the host's own buffer.
int32_t ProcessFrame(const TagAlgoRotateCropInfo& info)
{
    const Frame f{info.rotationA, info.srcYuv, info.ibufSrcYuv, LayoutOf(info)};
    const rc::FrameLayout& l = f.layout;
    // Comes from the bridge, which registers it; FreeAlign finds it again through that list, so it
    // must not be freed any other way.
    auto* tmp = static_cast<uint8_t*>(MallocAlign(static_cast<uint64_t>(l.Bytes())));
    if (tmp == nullptr) {
        RC_LOGE("dataTmpBuf memcpy_s error");
        return ROTATE_CROP_ERR_NO_MEMORY;
    }
    // Only logged here and not checked on this path, so the log line has to replace a null with
    // text before it reaches %s.
    const char* directory = info.clFilePath;
    // The rotation gets the flag derived from the layout's format, while the log prints the raw
    // field.
    const int32_t isYUV = rc::YuvFlag(l.format);
    RC_LOGD("AlgoRotateCrop  clFilePath: %s, memAllocator: %p, rotationA: %f, isYUV: %d, srcYuv: %p, ibufSrcYuv: "
            "%p, size: %d, width: %d, height: %d, stride: %d, dataTmpBuf: %p",
            directory != nullptr ? directory : "(null)", static_cast<void*>(info.memAllocator), f.angle, info.isYUV,
            static_cast<void*>(f.data), static_cast<void*>(f.ibuf), info.size, l.width, l.height, l.stride,
            static_cast<void*>(tmp));
    DumpBufTofile(f.data, l.Yuv(), l.width, l.height, l.stride, "_raw_rotate_cropInput");
    const int32_t ret = RotateWarpLinearAlgo(f.angle, isYUV, f.data, f.ibuf, l.width, l.height, l.stride, tmp);
    if (ret != ROTATE_CROP_OK) {
        RC_LOGE("RotateWarpLinearAlgo failed. ret:%d", ret);
        // The scratch buffer goes back on this path too, and the output dump is skipped.
        FreeAlign(tmp);
        return ret;
    }
    DumpBufTofile(f.data, l.Yuv(), l.width, l.height, l.stride, "_raw_rotate_cropOuput");
    FreeAlign(tmp);
    return ROTATE_CROP_OK;
}

}  // namespace

int32_t InitRotateComponent(const TagAlgoRotateCropInfo* info, uint64_t infoSize)
{
    // Set before anything else so that even the messages of a refused call follow the chosen
    // level.
    QoC::Logger::SetLevel(static_cast<QoC::Logger::Level>(LogSwitchOn() ? kLevelsOn : kLevelsOff));
    RC_LOGD("Enter %s", "InitRotateComponent");
    try {
        // No exception derived from std::exception leaves this entry point; a failed string
        // allocation, for example, is reported as a missing GPU.
        return InitComponent(info, infoSize);
    } catch (const std::exception& e) {
        RC_LOGE("InitRotateComponent failed: %s", e.what());
        return ROTATE_CROP_ERR_NO_GPU;
    }
}

// The checks build on each other: first the record's pointer and size, then its fields, then the
// descriptor, and only then is the frame touched. Reordering them would dereference values that
// have not been checked yet.
int32_t AlgoRotateCrop(const TagAlgoRotateCropInfo* info, uint64_t infoSize)
{
    RC_LOGD("Enter %s.", "AlgoRotateCrop");
    RC_LOGD("RotateCrop Version : %s_%s_ \n", kVersion, "gcc");
    const rc::PhaseTimer total;
    RC_LOGV("AlgoRotateCropInfo run_data: %p", static_cast<const void*>(info));
    if (!RecordValid(info, infoSize, false)) {
        return ROTATE_CROP_ERR_PARAM;
    }
    int32_t ret = CheckArgParamSize(info);
    if (ret != ROTATE_CROP_OK) {
        RC_LOGE("InitRotateComponent Param size error. ret:%d", ret);
        return ret;
    }
    // Needs the preceding check, which guarantees a non-null srcYuv and ibufSrcYuv and a size that
    // covers the frame.
    if (!FrameMatchesBuffer(*info)) {
        return ROTATE_CROP_ERR_PARAM;
    }
    try {
        ret = ProcessFrame(*info);
    } catch (const std::exception& e) {
        RC_LOGE("AlgoRotateCrop failed: %s", e.what());
        // Exceptions count as a lack of memory here, whereas InitRotateComponent reports them as a
        // missing GPU.
        return ROTATE_CROP_ERR_NO_MEMORY;
    }
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    RC_LOGD("Exit %s, ret %d", "AlgoRotateCrop", ret);
    RC_LOG_PHASE(total, "__AlgoRotateCrop");
    return ROTATE_CROP_OK;
}

// Reads none of the record's fields, but still insists on a valid pointer and size: a refused call
// returns before DestroyOpencl, so the OpenCL state stays as it was.
int32_t DestoryRotateComponent(const TagAlgoRotateCropInfo* info, uint64_t infoSize)
{
    const rc::PhaseTimer total;
    RC_LOGD("Enter %s!", "DestoryRotateComponent");
    RC_LOGV("AlgoRotateCropInfo Destory run_data: %p", static_cast<const void*>(info));
    if (!RecordValid(info, infoSize, true)) {
        return ROTATE_CROP_ERR_PARAM;
    }
    const rc::PhaseTimer timer;
    DestroyOpencl();
    RC_LOG_PHASE(timer, "__DestoryOpencl");
    RC_LOGD("DestoryRotateComponent Success");
    RC_LOGD("Exit %s!", "DestoryRotateComponent");
    RC_LOG_PHASE(total, "__DestoryRotateComponent");
    return ROTATE_CROP_OK;
}

// GPU stages: each describes one kernel call (name, work sizes, arguments) and has the shared OpenCL
// instance run it between cache maintenance before and completion after.
#include <algorithm>
#include <array>
#include <new>

#include "gpu/allocator/import_failure.h"
#include "gpu/shared/shared_instance.h"
#include "log/log_prefix.h"
#include "pipeline/binary16.h"
#include "pipeline/kernel_contract.h"
#include "pipeline/phase_timer.h"
#include "pipeline/stage_chain.h"
#include "platform/frame_layout.h"
#include "rotate_crop/bounds_checked.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "rotate_crop/rotate_utils.h"
#include "rotate_crop/vxmat.h"

namespace {

using Arg = QoC::OpenCL::Arg;
using WorkGroup = QoC::OpenCL::WorkGroup;

constexpr cl_mem_flags kInput = CL_MEM_READ_ONLY;
constexpr cl_mem_flags kOutput = CL_MEM_WRITE_ONLY;

Arg MemArg(QoC::OpenCL::ArgType type, int64_t size, cl_mem_flags flags)
{
    Arg a;
    a.type = type;
    a.mem.size = size;
    a.mem.flags = flags;
    a.mem.importBuffer = true;
    a.mem.mat = nullptr;
    return a;
}

Arg PtrArg(uint8_t* p, int64_t size, cl_mem_flags flags, VXMat* mat = nullptr)
{
    Arg a = MemArg(QoC::OpenCL::ARG_MEM_PTR, size, flags);
    a.value.ptr = p;
    a.mem.mat = mat;
    return a;
}

Arg IbufArg(vxa_ibuf* buffer, int64_t size, cl_mem_flags flags)
{
    Arg a = MemArg(QoC::OpenCL::ARG_MEM_IBUF, size, flags);
    a.value.ibuf = buffer;
    return a;
}

Arg IntArg(int32_t v)
{
    Arg a;
    a.type = QoC::OpenCL::ARG_INT;
    a.value.i32 = v;
    return a;
}

Arg FloatArg(float v)
{
    Arg a;
    a.type = QoC::OpenCL::ARG_FLOAT;
    a.value.f32 = v;
    return a;
}

// One kernel call of a stage: the shared instance, then the work sizes, then Call and completion. The stage
// holds the instance until it returns, so a last DestroyOpencl meanwhile cannot take it away mid-call.
class StageCall {
public:
    explicit StageCall(const char* stage) : stage_(stage), cl_(rc::AcquireOpenCL()) {}

    // 0, or -994 without an instance.
    int32_t Open() const
    {
        if (cl_ == nullptr) {
            RC_LOGE_AS(stage_, "create param failed!");
            return ROTATE_CROP_ERR_NO_GPU;
        }
        return ROTATE_CROP_OK;
    }

    // The format's kernel of `contract` over columns x rows: its global sizes and the instance's local sizes
    // for them; failCode on failure.
    int32_t SetSizes(const rc::KernelContract& contract, bool yuv, int32_t columns, int32_t rows, int32_t failCode)
    {
        contract_ = &contract;
        yuv_ = yuv;
        const std::array<size_t, 2> global = contract.GlobalSize(columns, rows);
        wg_.workDim = 2;
        wg_.mainDim = 0;
        wg_.globalWorkSizes.reset(new (std::nothrow) size_t[2]{global[0], global[1]});
        wg_.localWorkSizes.reset(new (std::nothrow) size_t[2]{0, 0});
        if (wg_.globalWorkSizes == nullptr || wg_.localWorkSizes == nullptr ||
            !cl_->GetLocalWorkSizes(wg_.globalWorkSizes.get(), wg_.localWorkSizes.get(), wg_.workDim,
                                    wg_.mainDim)) {
            RC_LOGE_AS(stage_, "failed to set global work size");
            return failCode;
        }
        return ROTATE_CROP_OK;
    }

    QoC::OpenCL& Cl() const { return *cl_; }

    // Cache maintenance before the kernel, for a device that does not see the CPU's caches: what the CPU
    // wrote of the input and of the output reaches memory, and the CPU keeps no line of the output that
    // could hide the kernel's writes. 0, or -990 after the E line.
    template <typename Input, typename Output>
    int32_t PrepareCaches(Input& input, Output& output) const
    {
        if (!cl_->Flush(input) || !cl_->Flush(output) || !cl_->Invalidate(output)) {
            RC_LOGE_AS(stage_, "Flush cache is failed.");
            return ROTATE_CROP_ERR_GPU_RUN;
        }
        return ROTATE_CROP_OK;
    }

    // Enqueues the kernel of SetSizes: 0, or the code of a call that failed after its E line. A call that
    // failed because a buffer could not be imported for want of memory is -1000, as any allocation.
    int32_t Enqueue(Arg* args, uint64_t argCount)
    {
        const char* kernel = contract_->Name(yuv_);
        (void)rc::TakeImportOutOfMemory();
        if (argCount != contract_->ArgCount(yuv_)) {
            RC_LOGE_AS(stage_, "%s takes %zu arguments, not %llu", kernel, contract_->ArgCount(yuv_),
                       static_cast<unsigned long long>(argCount));
            return ROTATE_CROP_ERR_GPU_RUN;
        }
        if (!cl_->Call(kernel, wg_, args, argCount)) {
            RC_LOGE_AS(stage_, "run %s failed!", kernel);
            return rc::TakeImportOutOfMemory() ? ROTATE_CROP_ERR_NO_MEMORY : ROTATE_CROP_ERR_GPU_RUN;
        }
        return ROTATE_CROP_OK;
    }

    // Waits for the queue and makes the output's caches consistent, also after a failed call (ret); the
    // kernel an earlier stage left (covered) completes with this wait.
    template <typename Output>
    int32_t Wait(Output& output, int32_t ret, rc::PendingStage* covered)
    {
        const bool waited = cl_->FinishAndInvalidate(output);
        if (!waited) {
            RC_LOGE_AS(stage_, "FinishAndInvalidate is failed. kernelName: %s", contract_->Name(yuv_));
            ret = ROTATE_CROP_ERR_GPU_RUN;
        }
        if (covered != nullptr) {
            const int32_t earlier = covered->AfterWait(waited);
            ret = ret == ROTATE_CROP_OK ? earlier : ret;
        }
        return ret;
    }

    // Runs the kernel of SetSizes and waits for it (and for covered).
    template <typename Output>
    int32_t Run(Arg* args, uint64_t argCount, Output& output, rc::PendingStage* covered = nullptr)
    {
        return Wait(output, Enqueue(args, argCount), covered);
    }

    // Enqueues the kernel of SetSizes and leaves it to a later stage's wait; a failed call is waited for here.
    int32_t Leave(Arg* args, uint64_t argCount, const void* output, rc::PendingStage& pending)
    {
        const int32_t ret = Enqueue(args, argCount);
        if (ret != ROTATE_CROP_OK) {
            return Wait(output, ret, nullptr);
        }
        pending.Leave(cl_, stage_, contract_->Name(yuv_), output);
        return ROTATE_CROP_OK;
    }

private:
    const char* stage_;
    rc::SharedOpenCL cl_;
    WorkGroup wg_;
    const rc::KernelContract* contract_ = nullptr;
    bool yuv_ = false;
};

// The frame a descriptor holds must cover what a kernel reaches through it: pitch bytes per row, rows(height)
// rows, and stay below 2^31 bytes (the kernels address in 32 bits).
bool DescriptorCovers(vxa_ibuf* desc, const rc::FrameLayout& frame)
{
    const int64_t bytes = frame.Bytes();
    return desc->getAddr != nullptr && desc->getSize != nullptr && bytes <= INT32_MAX &&
           desc->getSize(desc) >= bytes;
}

// Whether [a, a + aBytes) and [b, b + bBytes) share a byte: a kernel whose input and output overlap reads
// bytes that other work items have already written, so its output is no defined frame.
bool RangesOverlap(const void* a, int64_t aBytes, const void* b, int64_t bBytes)
{
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return x < y + static_cast<uintptr_t>(bBytes) && y < x + static_cast<uintptr_t>(aBytes);
}

// Whether [p, p + bytes) shares a byte with the buffer desc describes.
bool OverlapsBuffer(const void* p, int64_t bytes, vxa_ibuf* desc)
{
    return RangesOverlap(p, bytes, desc->getAddr(desc), desc->getSize(desc));
}

// A pointer argument reaches the GPU as the bridge's host buffer that holds it: the memory object covers
// that buffer, so the buffer must hold the bytes a kernel reaches from p. Through an image matrix the
// kernel adds p's offset in the buffer; a bare pointer is addressed from the buffer's first byte, so it
// must start the buffer.
bool HostBufferCovers(const void* p, int64_t bytes, bool fromStart)
{
    vxa_ibuf* ib = p != nullptr ? getIBufByAddr(p) : nullptr;
    if (ib == nullptr || bytes > INT32_MAX) {
        return false;
    }
    const int64_t offset = static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(ib->getAddr(ib));
    return (offset == 0 || !fromStart) && offset + bytes <= static_cast<int64_t>(ib->getSize(ib));
}

// Buffers that are released on every path.
struct AlignedBuffer {
    explicit AlignedBuffer(uint64_t size) : p(static_cast<uint8_t*>(MallocAlign(size))) {}
    ~AlignedBuffer() { FreeAlign(p); }
    // Two copies would free the same block twice.
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    uint8_t* p;
};

}  // namespace

rc::PendingStage::~PendingStage()
{
    if (Pending()) {
        (void)Complete();
    }
}

void rc::PendingStage::Leave(SharedOpenCL cl, const char* stage, const char* kernel, const void* output)
{
    cl_ = std::move(cl);
    stage_ = stage;
    kernel_ = kernel;
    output_ = output;
}

int32_t rc::PendingStage::Settle(bool completed)
{
    cl_.reset();
    if (!completed) {
        RC_LOGE_AS(stage_, "FinishAndInvalidate is failed. kernelName: %s", kernel_);
        return ROTATE_CROP_ERR_GPU_RUN;
    }
    return ROTATE_CROP_OK;
}

// A failed wait has been reported by the stage that waited; the output is then left as after any failed wait.
int32_t rc::PendingStage::AfterWait(bool waited)
{
    return Pending() ? Settle(!waited || cl_->Invalidate(output_)) : ROTATE_CROP_OK;
}

int32_t rc::PendingStage::Complete()
{
    return Pending() ? Settle(cl_->FinishAndInvalidate(output_)) : ROTATE_CROP_OK;
}

namespace {

// The rotation stage; leave, when given, takes the enqueued kernel instead of a wait for it.
int32_t RotationStage(const char* name, void* desc, int32_t width, int32_t height, int32_t stride, uint8_t* tmp,
                      Binary16 cosine, Binary16 sine, int32_t isYUV, rc::PendingStage* leave)
{
    StageCall stage(name);
    int32_t ret = stage.Open();
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    const rc::FrameLayout frameLayout{width, height, stride, rc::FormatOf(isYUV)};
    const int64_t bytes = rc::FrameLayout::Packed(width, height, frameLayout.format).Bytes();
    if (desc == nullptr || tmp == nullptr || width <= 0 || height <= 0 || stride < width ||
        !DescriptorCovers(static_cast<vxa_ibuf*>(desc), frameLayout) || !HostBufferCovers(tmp, bytes, true) ||
        OverlapsBuffer(tmp, bytes, static_cast<vxa_ibuf*>(desc))) {
        RC_LOGE_AS(name, "invalid rotation input. desc: %p, tmp: %p, width: %d, height: %d, stride: %d", desc,
                   static_cast<void*>(tmp), width, height, stride);
        return ROTATE_CROP_ERR_PARAM;
    }
    const int32_t groups = (width + 3) / 4;
    ret = stage.SetSizes(rc::kRotationKernel, frameLayout.Yuv(), width, height, ROTATE_CROP_ERR_PARAM);
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    vxa_ibuf& frame = *static_cast<vxa_ibuf*>(desc);
    const void* const tmpBuffer = tmp;
    ret = stage.PrepareCaches(frame, tmpBuffer);
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    Arg args[] = {IbufArg(&frame, bytes, kInput),
                  PtrArg(tmp, bytes, kOutput),
                  IntArg(0),
                  IntArg(0),
                  IntArg(width),
                  IntArg(height),
                  IntArg(stride),
                  FloatArg(rc::ToFloat(cosine)),
                  FloatArg(rc::ToFloat(sine)),
                  IntArg(groups),
                  IntArg(height)};
    const void* out = tmp;
    const uint64_t argCount = sizeof(args) / sizeof(args[0]);
    return leave != nullptr ? stage.Leave(args, argCount, out, *leave) : stage.Run(args, argCount, out);
}

// The crop-and-rescale stage; its wait also completes covered, when given.
int32_t RescaleStage(const char* name, uint8_t* src, void* dstDesc, int32_t rw, int32_t rh, int32_t top, int32_t left,
                     int32_t dstW, int32_t dstH, int32_t dstStride, int32_t isYUV, rc::PendingStage* covered)
{
    StageCall stage(name);
    int32_t ret = stage.Open();
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    if (dstW == 0) {
        RC_LOGE_AS(name, "dstWidth is zero");
        return ROTATE_CROP_ERR_PARAM;
    }
    if (dstH == 0) {
        RC_LOGE_AS(name, "dstHeight is zero");
        return ROTATE_CROP_ERR_PARAM;
    }
    const rc::FrameFormat format = rc::FormatOf(isYUV);
    // The source is the rotated frame, packed at dstW.
    const int64_t srcBytes = rc::FrameLayout::Packed(dstW, dstH, format).Bytes();
    if (src == nullptr || dstDesc == nullptr || dstW < 0 || dstH < 0 || dstStride < dstW ||
        !DescriptorCovers(static_cast<vxa_ibuf*>(dstDesc), rc::FrameLayout{dstW, dstH, dstStride, format}) ||
        !HostBufferCovers(src, srcBytes, true) || OverlapsBuffer(src, srcBytes, static_cast<vxa_ibuf*>(dstDesc))) {
        RC_LOGE_AS(name, "invalid resize input. src: %p, dst: %p, dstWidth: %d, dstHeight: %d, dstStride: %d",
                   static_cast<void*>(src), dstDesc, dstW, dstH, dstStride);
        return ROTATE_CROP_ERR_PARAM;
    }
    const TagRect rect{left, top, rw, rh};
    if (rw <= 0 || rh <= 0 || left < 0 || top < 0 || static_cast<int64_t>(left) + rw > dstW ||
        static_cast<int64_t>(top) + rh > dstH) {
        RC_LOGE_AS(name, "crop rectangle outside the frame. top: %d, left: %d, width: %d, height: %d", rect.top,
                   rect.left, rect.width, rect.height);
        return ROTATE_CROP_ERR_PARAM;
    }
    vxa_ibuf& dst = *static_cast<vxa_ibuf*>(dstDesc);
    const void* const srcBuffer = src;
    ret = stage.PrepareCaches(srcBuffer, dst);
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    ret = stage.SetSizes(rc::kRescaleKernel, format == rc::FrameFormat::kNv12, dstW, dstH, ROTATE_CROP_ERR_GPU_RUN);
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    Arg args[] = {PtrArg(src, rc::FrameLayout::Packed(dstW, rh, format).Bytes(), kInput),
                  IbufArg(&dst, rc::FrameLayout::Packed(rw, dstH, format).Bytes(), kOutput),
                  IntArg(rw),
                  IntArg(rh),
                  IntArg(top),
                  IntArg(left),
                  IntArg(dstW),
                  IntArg(dstH),
                  IntArg(dstStride),
                  FloatArg(static_cast<float>(rw) / static_cast<float>(dstW)),
                  FloatArg(static_cast<float>(rh) / static_cast<float>(dstH))};
    return stage.Run(args, sizeof(args) / sizeof(args[0]), dst, covered);
}

// The crop-and-rescale of the main path; covered, when given, is the rotation that wrote tmp, complete when
// this returns whatever the rescale did.
int32_t CropAndResizeStage(const char* name, void* desc, uint8_t* tmp, int32_t width, int32_t height, int32_t stride,
                           TagRect rect, int32_t isYUV, rc::PendingStage* covered)
{
    const rc::PhaseTimer timer;
    int32_t ret = RescaleStage("ResizeImageSingleU8GPUNew", tmp, desc, rect.width, rect.height, rect.top, rect.left,
                               width, height, stride, isYUV, covered);
    if (covered != nullptr && covered->Pending()) {
        // The rescale refused before it waited: the rotation is waited for on its own.
        const int32_t rotation = covered->Complete();
        ret = ret == ROTATE_CROP_OK ? rotation : ret;
    }
    RC_LOG_PHASE_AS(name, timer, "__ResizeImageSingleU8GPUNew");
    if (ret != ROTATE_CROP_OK) {
        RC_LOGE_AS(name, "[CropYuvFinal]: ResizeImageSingleU8GPUNew error!");
        return ret;
    }
    // The rotated image that was rescaled: the temporary frame, packed at width.
    DumpBufTofile(tmp, isYUV != 0, width, height, width, "_ResizeImageSingleU8_output");
    return ROTATE_CROP_OK;
}

}  // namespace

int32_t GetOutYuvGPU(void* desc, int32_t width, int32_t height, int32_t stride, uint8_t* tmp, Binary16 cosine,
                     Binary16 sine, int32_t isYUV)
{
    return RotationStage(__FUNCTION__, desc, width, height, stride, tmp, cosine, sine, isYUV, nullptr);
}

int32_t rc::EnqueueRotationGPU(void* desc, int32_t width, int32_t height, int32_t stride, uint8_t* tmp,
                               Binary16 cosine, Binary16 sine, int32_t isYUV, PendingStage& pending)
{
    return RotationStage("GetOutYuvGPU", desc, width, height, stride, tmp, cosine, sine, isYUV, &pending);
}

int32_t ResizeImageSingleU8GPUNew(uint8_t* src, void* dstDesc, int32_t rw, int32_t rh, int32_t top, int32_t left,
                                  int32_t dstW, int32_t dstH, int32_t dstStride, int32_t isYUV)
{
    return RescaleStage(__FUNCTION__, src, dstDesc, rw, rh, top, left, dstW, dstH, dstStride, isYUV, nullptr);
}

int32_t CropAndResizeImageSingleU8GPU(void* desc, uint8_t* tmp, int32_t width, int32_t height, int32_t stride,
                                      TagRect rect, int32_t isYUV)
{
    return CropAndResizeStage(__FUNCTION__, desc, tmp, width, height, stride, rect, isYUV, nullptr);
}

int32_t rc::CropAndResizeAfterGPU(void* desc, uint8_t* tmp, int32_t width, int32_t height, int32_t stride,
                                  TagRect rect, int32_t isYUV, PendingStage& pending)
{
    return CropAndResizeStage("CropAndResizeImageSingleU8GPU", desc, tmp, width, height, stride, rect, isYUV,
                              &pending);
}

int32_t CropMonoFinalOpt(uint8_t* src, uint8_t* dst, int32_t height, int32_t width, TagRect rect, int32_t isYUV)
{
    const rc::FrameFormat format = rc::FormatOf(isYUV);
    const bool yuv = format == rc::FrameFormat::kNv12;
    VXMat srcMat(src, 1, rc::FrameRows(height, format), width, width, MAT_U8);
    VXMat dstMat(dst, 1, rc::FrameRows(rect.height, format), rect.width, rect.width, MAT_U8);
    StageCall stage(__FUNCTION__);
    int32_t ret = stage.Open();
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    // The kernel reads no byte outside the frame and writes the rectangle's bytes.
    const int64_t srcBytes = rc::FrameLayout::Packed(width, height, format).Bytes();
    const int64_t dstBytes = rc::FrameLayout::Packed(rect.width, rect.height, format).Bytes();
    if (width <= 0 || height <= 0 || rect.width <= 0 || rect.height <= 0 || !HostBufferCovers(src, srcBytes, false) ||
        !HostBufferCovers(dst, dstBytes, false) || RangesOverlap(src, srcBytes, dst, dstBytes)) {
        RC_LOGE_AS(__FUNCTION__,
                   "invalid crop input. src: %p, dst: %p, width: %d, height: %d, rect width: %d, rect height: %d",
                   static_cast<void*>(src), static_cast<void*>(dst), width, height, rect.width, rect.height);
        return ROTATE_CROP_ERR_PARAM;
    }
    const int32_t groups = (rect.width + 3) / 4;
    ret = stage.SetSizes(rc::kCropKernel, yuv, rect.width, rect.height, ROTATE_CROP_ERR_GPU_RUN);
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    ret = stage.PrepareCaches(srcMat, dstMat);
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    Arg args[12] = {PtrArg(static_cast<uint8_t*>(srcMat.Data()), srcMat.GetDataSize(), kInput, &srcMat),
                    PtrArg(static_cast<uint8_t*>(dstMat.Data()), dstMat.GetDataSize(), kOutput, &dstMat),
                    IntArg(srcMat.GetBufferOffset()),
                    IntArg(dstMat.GetBufferOffset()),
                    IntArg(width),
                    IntArg(height),
                    IntArg(rect.width),
                    IntArg(rect.height),
                    IntArg(rect.top * width + rect.left)};
    uint64_t count = 9;
    if (yuv) {
        args[count++] = IntArg(rect.left + (rect.top * width) / 2);
    }
    args[count++] = IntArg(groups);
    args[count++] = IntArg(rect.height);
    const void* out = dstMat.Data();
    return stage.Run(args, count, out);
}

int32_t CropMonoFinalGpu(uint8_t* src, uint8_t* dst, int32_t height, int32_t width, TagRect rect, int32_t isYUV)
{
    const int64_t bytes = rc::FrameLayout::Packed(rect.width, rect.height, rc::FormatOf(isYUV)).Bytes();
    if (src == nullptr || dst == nullptr || bytes <= 0) {
        RC_LOGE("invalid crop input. src: %p, dst: %p, rect width: %d, rect height: %d", static_cast<void*>(src),
                static_cast<void*>(dst), rect.width, rect.height);
        return ROTATE_CROP_ERR_PARAM;
    }
    const auto len = static_cast<size_t>(bytes);
    if (rect.width == width && rect.height == height) {
        return memcpy_s(dst, len, src, len) == 0 ? ROTATE_CROP_OK : ROTATE_CROP_ERR_BOUNDS_CHECK;
    }
    if (width % 2 != 0 || height % 2 != 0) {
        RC_LOGE("the plain crop takes even frame sizes only. width: %d, height: %d", width, height);
        return ROTATE_CROP_ERR_PARAM;
    }
    const AlignedBuffer staging(len);
    if (staging.p == nullptr) {
        RC_LOGE("MALLOC failed.");
        return ROTATE_CROP_ERR_NO_MEMORY;
    }
    if (memset_s(staging.p, len, 0, len) != 0) {
        return ROTATE_CROP_ERR_BOUNDS_CHECK;
    }
    const int32_t ret = CropMonoFinalOpt(src, staging.p, height, width, rect, isYUV);
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    return memcpy_s(dst, len, staging.p, len) == 0 ? ROTATE_CROP_OK : ROTATE_CROP_ERR_BOUNDS_CHECK;
}

// The rectangle is rescaled from the frame as it is (the rescale reads at pitch width from left, top) into
// the temporary frame before the frame is cropped in place, so the crop's packed result and the rescale do
// not depend on each other; the rescaled image then replaces the frame.
int32_t CropYuvFinalGPU(uint8_t* frame, int32_t width, int32_t height, TagRect rect, int32_t isYUV)
{
    // A negative count becomes a size no host can allocate.
    const auto frameBytes = static_cast<size_t>(rc::FrameLayout::Packed(width, height, rc::FormatOf(isYUV)).Bytes());
    const AlignedBuffer tmp(frameBytes);
    if (tmp.p == nullptr) {
        RC_LOGE("CropYuvFinal MALLOC Failed!");
        return ROTATE_CROP_ERR_NO_MEMORY;
    }
    rc::PhaseTimer resizeTimer;
    int32_t ret = ResizeImageSingleU8GPUNew(frame, getIBufByAddr(tmp.p), rect.width, rect.height, rect.top,
                                            rect.left, width, height, width, isYUV);
    RC_LOG_PHASE(resizeTimer, "__ResizeImageSingleU8GPUNew");
    if (ret != ROTATE_CROP_OK) {
        RC_LOGE("[CropYuvFinal]: ResizeImageSingleU8GPUNew error!");
        return ret;
    }
    const rc::PhaseTimer cropTimer;
    ret = CropMonoFinalGpu(frame, frame, height, width, rect, isYUV);
    RC_LOG_PHASE(cropTimer, "__CropMonoFinalGpu");
    if (ret != ROTATE_CROP_OK) {
        RC_LOGE("[CropYuvFinal]: CropMonoFinalGpu error!");
        return ret;
    }
    DumpBufTofile(frame, isYUV != 0, rect.width, rect.height, rect.width, "_ResizeImageSingleU8Input");
    DumpBufTofile(tmp.p, isYUV != 0, width, height, width, "_ResizeImageSingleU8_output");
    if (memcpy_s(frame, frameBytes, tmp.p, frameBytes) != 0) {
        RC_LOGE("memcpy_s error! ");
        return ROTATE_CROP_ERR_BOUNDS_CHECK;
    }
    return ROTATE_CROP_OK;
}

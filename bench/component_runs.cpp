/*
 * Drives the component through its entry points and, separately, through its two kernel stages. A
 * DmaFrame owns the host buffer, RecordFor wraps it in the record, StartedComponent starts the
 * component with that record, and TimeFrame or TimeKernels then runs frames. TimeKernels takes no
 * record, so a StartedComponent must be alive around it. The record holds borrowed pointers: the
 * frame and the directory string have to outlive every use of it.
 */
#include "component_runs.h"

#include <cstring>

#include "bench_stats.h"
#include "pipeline/crop_geometry.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace rcbench {

namespace {

constexpr const char* kOwner = "ROTATE_CROP_BENCH";

// The last profiled kernel's time in milliseconds.
double LastKernelMs()
{
    // The division by 1000 turns the duration into milliseconds; -1 stands for no instance.
    QoC::OpenCL* cl = GetOpenCL();
    return cl == nullptr ? -1.0 : static_cast<double>(cl->GetKernelDuration()) / 1000.0;
}

// A working frame of the pipeline's own kind, given back at the end.
struct PipelineBuffer {
    explicit PipelineBuffer(int64_t bytes) : p(static_cast<uint8_t*>(MallocAlign(static_cast<uint64_t>(bytes)))) {}
    ~PipelineBuffer() { FreeAlign(p); }
    PipelineBuffer(const PipelineBuffer&) = delete;
    PipelineBuffer& operator=(const PipelineBuffer&) = delete;
    uint8_t* p;
};

}  // namespace

DmaFrame::DmaFrame(const FrameShape& shape) : shape_(shape)
{
    const vxa_mem_attr_t attr{{0, 1}};
    data_ = static_cast<uint8_t*>(vxa_dmabuf_allocator()->alloc(static_cast<int32_t>(shape.Bytes()), kOwner, &attr));
    ibuf_ = data_ != nullptr ? vxa_dmabuf_allocator()->getIbuf(data_) : nullptr;
    if (data_ != nullptr) {
        DrawPicture(data_, shape);
    }
}

DmaFrame::~DmaFrame()
{
    if (data_ != nullptr) {
        vxa_dmabuf_allocator()->free(data_, kOwner, nullptr);
    }
}

TagAlgoRotateCropInfo RecordFor(const DmaFrame& frame, const std::string& kernelDir, double angle)
{
    TagAlgoRotateCropInfo info;
    // Zeroes whatever the assignments below leave unset.
    std::memset(&info, 0, sizeof(info));
    // Points into the caller's string, so a temporary passed here would leave the record dangling.
    info.clFilePath = kernelDir.c_str();
    info.memAllocator = vxa_dmabuf_allocator();
    info.rotationA = angle;
    info.isYUV = rc::YuvFlag(frame.Shape().format);
    info.srcYuv = frame.Data();
    info.ibufSrcYuv = frame.Ibuf();
    info.size = static_cast<int32_t>(frame.Shape().Bytes());
    info.width = frame.Shape().width;
    info.height = frame.Shape().height;
    info.stride = frame.Shape().stride;
    return info;
}

// info_ is declared before ok_, so the copy is complete when InitRotateComponent gets its address.
// Swapping the two members would start the component on an uninitialised record.
StartedComponent::StartedComponent(const TagAlgoRotateCropInfo& info)
    : info_(info), ok_(InitRotateComponent(&info_, sizeof(info_)) == ROTATE_CROP_OK)
{
}

StartedComponent::~StartedComponent()
{
    // A start that failed is not paired with a stop.
    if (ok_) {
        DestoryRotateComponent(&info_, sizeof(info_));
    }
}

double TimeFrame(const TagAlgoRotateCropInfo& info)
{
    int32_t ret = ROTATE_CROP_OK;
    const double ms = TimeMs([&] { ret = AlgoRotateCrop(&info, sizeof(info)); });
    // The status is folded into the time: MeasureFrames fails the row on a negative entry.
    return ret == ROTATE_CROP_OK ? ms : -1.0;
}

// The two stages AlgoRotateCrop runs, one at a time, so each kernel's own time can be read after it; the
// temporary frame is taken from the pool and given back per frame, as AlgoRotateCrop does.
bool TimeKernels(const DmaFrame& frame, double angle, int32_t runs, KernelTimes* out)
{
    const FrameShape& s = frame.Shape();
    const rc::KernelRotation k = rc::KernelRotationFor(angle);
    const TagRect rect = CropRectFor(s, angle);
    const int32_t yuv = rc::YuvFlag(s.format);
    for (int32_t i = 0; i < runs; ++i) {
        const PipelineBuffer tmp(s.Bytes());
        bool ok = tmp.p != nullptr &&
                  GetOutYuvGPU(frame.Ibuf(), s.width, s.height, s.stride, tmp.p, k.cosine, k.sine, yuv) == 0;
        // Has to be read before the second stage, whose kernel would replace the duration.
        const double rotate = LastKernelMs();
        ok = ok && CropAndResizeImageSingleU8GPU(frame.Ibuf(), tmp.p, s.width, s.height, s.stride, rect, yuv) == 0;
        const double resize = LastKernelMs();
        // Leaves before either push, so rotate and resize keep equal lengths; entries of earlier
        // runs stay in out.
        if (!ok) {
            return false;
        }
        out->rotate.push_back(rotate);
        out->resize.push_back(resize);
    }
    return true;
}

}  // namespace rcbench

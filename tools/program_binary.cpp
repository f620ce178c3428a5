#include "program_binary.h"

#include <cstring>

#include "platform/frame_layout.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace rctool {

namespace {

// A pipeline buffer, given back at the end.
struct PipelineBuffer {
    explicit PipelineBuffer(uint64_t bytes) : p(static_cast<uint8_t*>(MallocAlign(bytes))) {}
    ~PipelineBuffer() { FreeAlign(p); }
    PipelineBuffer(const PipelineBuffer&) = delete;
    PipelineBuffer& operator=(const PipelineBuffer&) = delete;
    uint8_t* p;
};

// Rotates one small frame of each kind, so the program holds the device code of the rotation and the
// crop-and-rescale kernels for the work-group sizes the pipeline uses on frames up to 4096 wide (the device
// compiles it at a kernel's first launch per work-group size; the saved binary then carries it).
bool RunPipelineKernels()
{
    constexpr int32_t kWidth = 64;
    constexpr int32_t kHeight = 48;
    for (const rc::FrameFormat format : {rc::FrameFormat::kNv12, rc::FrameFormat::kLuma}) {
        const auto bytes = static_cast<uint64_t>(rc::FrameLayout::Packed(kWidth, kHeight, format).Bytes());
        const PipelineBuffer frame(bytes);
        const PipelineBuffer tmp(bytes);
        vxa_ibuf* ibuf = frame.p != nullptr ? getIBufByAddr(frame.p) : nullptr;
        if (ibuf == nullptr || tmp.p == nullptr) {
            return false;
        }
        std::memset(frame.p, 128, bytes);
        if (RotateWarpLinearAlgo(5.0, rc::YuvFlag(format), frame.p, ibuf, kWidth, kHeight, kWidth, tmp.p) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool MakeProgramBinary(const std::string& source, const std::string& binary, std::string* error)
{
    if (!InitOpencl(vxa_dmabuf_allocator(), source, std::string())) {
        *error = "no OpenCL device, or " + source + " does not build (see the system log)";
        return false;
    }
    SetMemAllocator(vxa_dmabuf_allocator());
    QoC::OpenCL* cl = GetOpenCL();
    const bool built = cl != nullptr && cl->BuildCLFile(source);
    const bool ran = built && RunPipelineKernels();
    const bool ok = ran && cl->SaveBinary(source, binary);
    DestroyOpencl();
    if (!ok) {
        *error = !built ? source + " does not build" : !ran ? "the kernels did not run" : "could not save " + binary;
    }
    return ok;
}

}  // namespace rctool

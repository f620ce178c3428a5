#include "program_binary.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/frame_layout.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "rotate_crop_emu/device_info.h"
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

// Whether the device the component picks (the first platform's GPU) is really a CPU: the emulated driver
// says what stands behind its GPU; a device driver does not know the question and its CL_DEVICE_TYPE holds.
bool DeviceIsCpu()
{
    QoC::OpenCLLoader cl;
    cl_uint count = 0;
    if (!cl.Load() || cl.clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0) {
        return false;
    }
    std::vector<cl_platform_id> platforms(count);
    if (cl.clGetPlatformIDs(count, platforms.data(), nullptr) != CL_SUCCESS) {
        return false;
    }
    for (cl_platform_id platform : platforms) {
        cl_device_id device = nullptr;
        if (cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr) != CL_SUCCESS) {
            continue;
        }
        cl_device_type type = 0;
        if (cl.clGetDeviceInfo(device, CL_DEVICE_MACHINE_TYPE_RC_EMU, sizeof(type), &type, nullptr) != CL_SUCCESS &&
            cl.clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) {
            type = 0;
        }
        cl.clReleaseDevice(device);
        return (type & CL_DEVICE_TYPE_CPU) != 0;
    }
    return false;
}

// The program source with the CPU shape switched on (the program's ROTATE_CROP_CPU_VECTORISER option, as a
// definition ahead of the text: the library builds every program with the same options), written beside the
// binary; "" when it cannot be written.
std::string CpuShapedSource(const std::string& source, const std::string& binary)
{
    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string path = binary + ".cpu.cl";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "#define ROTATE_CROP_CPU_VECTORISER 1\n" << text.str();
    out.close();
    return in && out ? path : std::string();
}

// A file removed when the object goes (none for an empty path).
struct RemovedFile {
    ~RemovedFile()
    {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
    std::string path;
};

}  // namespace

bool MakeProgramBinary(const std::string& requested, const std::string& binary, std::string* error)
{
    // Several commands may make the same program at once (a first run of each of them from an install
    // tree): each writes files of its own and puts the binary in place with one rename, so that none reads
    // another's half-written source and no reader finds a half-written binary.
    const std::string own = binary + "." + std::to_string(getpid());
    RemovedFile cpuSource;
    RemovedFile partial{own + ".partial"};
    if (DeviceIsCpu()) {
        cpuSource.path = CpuShapedSource(requested, own);
        if (cpuSource.path.empty()) {
            *error = "could not write the CPU-shaped program beside " + binary;
            return false;
        }
    }
    const std::string& source = cpuSource.path.empty() ? requested : cpuSource.path;
    if (!InitOpencl(vxa_dmabuf_allocator(), source, std::string())) {
        *error = "no OpenCL device, or " + source + " does not build (see the system log)";
        return false;
    }
    SetMemAllocator(vxa_dmabuf_allocator());
    QoC::OpenCL* cl = GetOpenCL();
    const bool built = cl != nullptr && cl->BuildCLFile(source);
    const bool ran = built && RunPipelineKernels();
    const bool ok =
        ran && cl->SaveBinary(source, partial.path) && std::rename(partial.path.c_str(), binary.c_str()) == 0;
    DestroyOpencl();
    if (!ok) {
        *error = !built ? source + " does not build" : !ran ? "the kernels did not run" : "could not save " + binary;
    }
    return ok;
}

}  // namespace rctool

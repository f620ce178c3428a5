/*
 * Sets up an OpenCL context and queue for Qualcomm GPUs with the vendor's performance and priority
 * hints. Init prepares the device, then the context, then the queue, as each step needs the one
 * before, and a mutex with a flag lets this succeed only once. Sizing, program building and
 * profiling go straight to the base class, while the cache operations overridden here report
 * success without doing anything.
 */
#include "rotate_crop/qualcomm_opencl.h"

#include "gpu/opencl/opencl_log.h"
#include "rotate_crop/cl_qcom_hints.h"
#include "rotate_crop/opencl_loader.h"

namespace QoC {

QualCommOpenCL::QualCommOpenCL() = default;

QualCommOpenCL::~QualCommOpenCL() = default;

// Once set up, further calls return true and ignore both parameters. After a failure the flag is
// still false, so the next call starts again from PrepareDevice.
bool QualCommOpenCL::Init(OpenCLLoader* adopted, bool withProfiling)
{
    std::lock_guard<std::mutex> lock(initMutex);
    if (initialized) {
        return true;
    }
    cl_platform_id platform = nullptr;
    if (!PrepareDevice(adopted, "%s, failed to load QualCommOpenCL library", false, platform)) {
        return false;
    }
    // Pairs of a property and its value, which must end with a 0. The two hints are independent:
    // one asks for high performance, the other for low priority against other contexts.
    const cl_context_properties properties[] = {CL_CONTEXT_PERF_HINT_QCOM, CL_PERF_HINT_HIGH_QCOM,
                                                CL_CONTEXT_PRIORITY_HINT_QCOM, CL_PRIORITY_HINT_LOW_QCOM, 0};
    if (!CreateContext(properties)) {
        return false;
    }
    // The performance library's queue constructor is not consulted, and no import extension is needed.
    if (!CreateQueue(withProfiling, false)) {
        return false;
    }
    initialized = true;
    return true;
}

bool QualCommOpenCL::GetLocalWorkSizes(const size_t* globalWorkSizes, size_t* localWorkSizes, size_t workDim,
                                       size_t mainDim) const
{
    return OpenCL::GetLocalWorkSizes(globalWorkSizes, localWorkSizes, workDim, mainDim);
}

bool QualCommOpenCL::CheckLocalWorkSizes(const size_t* globalWorkSizes, const size_t* localWorkSizes,
                                         size_t workDim) const
{
    return OpenCL::CheckLocalWorkSizes(globalWorkSizes, localWorkSizes, workDim);
}

std::vector<size_t> QualCommOpenCL::GetAvailableLocalWorkSizes(const size_t* globalWorkSizes, size_t workDim) const
{
    return OpenCL::GetAvailableLocalWorkSizes(globalWorkSizes, workDim);
}

// Does not look at the pointer or need an allocator, unlike the base version. Code that relies on
// a real cache flush gets none through this override.
bool QualCommOpenCL::Flush(const void* /*ptr*/) const { return true; }

bool QualCommOpenCL::Invalidate(const void* /*ptr*/) const { return true; }

bool QualCommOpenCL::Invalidate(vxa_ibuf& /*buffer*/) const { return true; }

bool QualCommOpenCL::Flush(VXMat& /*mat*/) const { return true; }

bool QualCommOpenCL::Invalidate(VXMat& /*mat*/) const { return true; }

bool QualCommOpenCL::BuildProgram(cl_program program) { return OpenCL::BuildProgram(program); }

void QualCommOpenCL::Profiling(const std::string& kernelName, const WorkGroup& workGroup, const size_t* global,
                               const size_t* local, cl_event event)
{
    OpenCL::Profiling(kernelName, workGroup, global, local, event);
}

}  // namespace QoC

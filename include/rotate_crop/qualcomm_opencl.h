// The GPU runtime object for Qualcomm GPUs: the context carries the vendor's performance and priority hints,
// the queue is always the standard one, no import extension is looked up, and the CPU cache maintenance of
// plain pointers, image matrices and descriptor invalidation does nothing (the driver keeps memory coherent).
#ifndef ROTATE_CROP_QUALCOMM_OPENCL_H
#define ROTATE_CROP_QUALCOMM_OPENCL_H

#include "rotate_crop/export.h"
#include "rotate_crop/opencl.h"

namespace QoC {

class ROTATE_CROP_EXPORT QualCommOpenCL : public OpenCL {
public:
    QualCommOpenCL();
    ~QualCommOpenCL() override;

    bool Init(OpenCLLoader* loader, bool profiling) override;
    bool GetLocalWorkSizes(const size_t* globalWorkSizes, size_t* localWorkSizes, size_t workDim,
                           size_t mainDim) const override;
    bool CheckLocalWorkSizes(const size_t* globalWorkSizes, const size_t* localWorkSizes,
                             size_t workDim) const override;
    std::vector<size_t> GetAvailableLocalWorkSizes(const size_t* globalWorkSizes, size_t workDim) const override;

    // Flush(vxa_ibuf&) stays the base one: it still calls the descriptor's flushCache.
    using OpenCL::Flush;
    using OpenCL::Invalidate;
    bool Flush(const void* ptr) const override;
    bool Invalidate(const void* ptr) const override;
    bool Invalidate(vxa_ibuf& buffer) const override;
    bool Flush(VXMat& mat) const override;
    bool Invalidate(VXMat& mat) const override;

    bool BuildProgram(cl_program program) override;
    void Profiling(const std::string& kernelName, const WorkGroup& workGroup, const size_t* global,
                   const size_t* local, cl_event event) override;
};

}  // namespace QoC

#endif

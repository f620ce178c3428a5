// The frame's two GPU stages with one completion wait: the rotation's kernel is left on the in-order queue
// and the crop-and-rescale's wait covers it too. The exported stages keep waiting each for their own kernel.
#ifndef ROTATE_CROP_PIPELINE_STAGE_CHAIN_H
#define ROTATE_CROP_PIPELINE_STAGE_CHAIN_H

#include <cstdint>

#include "gpu/shared/shared_instance.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace rc {

// A stage's kernel that was enqueued and not yet waited for, with the output it writes. A later stage's
// wait completes it; whatever path that stage takes, the kernel has completed (and its output's caches are
// invalidated) once this object is gone, so the caller may free the buffers afterwards.
class PendingStage {
public:
    PendingStage() = default;
    ~PendingStage();
    PendingStage(const PendingStage&) = delete;
    PendingStage& operator=(const PendingStage&) = delete;

    void Leave(SharedOpenCL cl, const char* stage, const char* kernel, const void* output);
    bool Pending() const { return cl_ != nullptr; }
    // After a later wait on the same queue: invalidates the output when that wait succeeded. 0, or -990
    // after the stage's E line.
    int32_t AfterWait(bool waited);
    // Waits for the kernel on its own and invalidates its output (no later stage waited). 0, or -990 after
    // the stage's E line.
    int32_t Complete();

private:
    // Leaves nothing pending: 0, or -990 after the stage's E line when the kernel did not complete.
    int32_t Settle(bool completed);

    SharedOpenCL cl_;
    const char* stage_ = nullptr;
    const char* kernel_ = nullptr;
    const void* output_ = nullptr;
};

// GetOutYuvGPU that leaves its kernel in `pending` instead of waiting for it. A kernel call that fails is
// waited for as in GetOutYuvGPU, and nothing is left pending.
int32_t EnqueueRotationGPU(void* desc, int32_t width, int32_t height, int32_t stride, uint8_t* tmp, Binary16 cosine,
                           Binary16 sine, int32_t isYUV, PendingStage& pending);

// CropAndResizeImageSingleU8GPU whose wait also completes `pending` (the rotation that wrote tmp).
int32_t CropAndResizeAfterGPU(void* desc, uint8_t* tmp, int32_t width, int32_t height, int32_t stride, TagRect rect,
                              int32_t isYUV, PendingStage& pending);

}  // namespace rc

#endif

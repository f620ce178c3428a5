// The component as a camera pipeline drives it: frames in host DMA buffers, the three entry points, and
// the two kernels timed by the OpenCL instance's profiling.
#ifndef ROTATE_CROP_BENCH_COMPONENT_RUNS_H
#define ROTATE_CROP_BENCH_COMPONENT_RUNS_H

#include <string>
#include <vector>

#include "frame_shape.h"
#include "rotate_crop/rotate_crop.h"

struct vxa_ibuf;

namespace rcbench {

// One frame in a host DMA buffer, given back at the end.
class DmaFrame {
public:
    explicit DmaFrame(const FrameShape& shape);
    ~DmaFrame();
    DmaFrame(const DmaFrame&) = delete;
    DmaFrame& operator=(const DmaFrame&) = delete;

    bool Valid() const { return data_ != nullptr && ibuf_ != nullptr; }
    uint8_t* Data() const { return data_; }
    vxa_ibuf* Ibuf() const { return ibuf_; }
    const FrameShape& Shape() const { return shape_; }

private:
    FrameShape shape_;
    uint8_t* data_ = nullptr;
    vxa_ibuf* ibuf_ = nullptr;
};

// The record the host hands to the entry points for frame.
TagAlgoRotateCropInfo RecordFor(const DmaFrame& frame, const std::string& kernelDir, double angle);

// The component started with the record's program directory; stopped at the end.
class StartedComponent {
public:
    explicit StartedComponent(const TagAlgoRotateCropInfo& info);
    ~StartedComponent();
    StartedComponent(const StartedComponent&) = delete;
    StartedComponent& operator=(const StartedComponent&) = delete;
    bool Ok() const { return ok_; }

private:
    TagAlgoRotateCropInfo info_;
    bool ok_;
};

// Milliseconds of one AlgoRotateCrop, or a negative value when it failed.
double TimeFrame(const TagAlgoRotateCropInfo& info);

// Kernel times in milliseconds of the rotation and the crop-and-rescale on frame, one entry per run. Needs a
// component started with profiling on, under which each kernel call waits for its kernel.
struct KernelTimes {
    std::vector<double> rotate;
    std::vector<double> resize;
};
bool TimeKernels(const DmaFrame& frame, double angle, int32_t runs, KernelTimes* out);

}  // namespace rcbench

#endif

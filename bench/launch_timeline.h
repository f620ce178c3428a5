// Where a frame's time around its two kernels goes: the rotation and the crop-and-rescale launched as the
// component launches them, on a profiling queue of the component's own context, with one wait for the frame
// and with a wait after each kernel.
#ifndef ROTATE_CROP_BENCH_LAUNCH_TIMELINE_H
#define ROTATE_CROP_BENCH_LAUNCH_TIMELINE_H

#include <cstdint>
#include <string>

#include "frame_shape.h"

namespace rcbench {

// Prints the medians of `frames` frames of shape; false when the component or a launch failed.
bool ReportLaunchTimeline(const FrameShape& shape, double angle, int32_t frames, const std::string& kernelDir);

}  // namespace rcbench

#endif

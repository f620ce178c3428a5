// Running frames through the component's entry points, on a host DMA buffer: one InitRotateComponent for a
// sequence of frames of one layout, AlgoRotateCrop per frame, DestoryRotateComponent at the end.
#ifndef ROTATE_CROP_TOOLS_COMPONENT_RUN_H
#define ROTATE_CROP_TOOLS_COMPONENT_RUN_H

#include <cstdint>
#include <memory>
#include <string>

#include "frame.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace rctool {

class ComponentRun {
public:
    explicit ComponentRun(const rc::FrameLayout& layout);
    ~ComponentRun();
    ComponentRun(const ComponentRun&) = delete;
    ComponentRun& operator=(const ComponentRun&) = delete;

    // InitRotateComponent with kernelDir (ending with '/'). When the program binary is missing or this
    // device refuses it, builds one from rotate_crop.cl into a cache directory and starts again. The
    // component's code; a DMA buffer the host allocator could not give is -1000 with *error set.
    int32_t Start(const std::string& kernelDir, std::string* error);
    // The kernel directory InitRotateComponent was given last.
    const std::string& KernelDir() const { return kernelDir_; }
    // AlgoRotateCrop on a copy of `in` (of the run's layout) at `angle`; the result in *out on success.
    int32_t Process(const Frame& in, double angle, Frame* out, double* ms);
    // The rotation stage alone on a copy of `in`, into a frame at pitch width (for the comparison picture).
    int32_t RotationStage(const Frame& in, double angle, Frame* rotated);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string kernelDir_;
};

// The rectangle of the rotated frame that the component crops, from the library's own plan.
TagRect CropRectFor(double angle, const rc::FrameLayout& layout);

// Whether the library's geometry leaves a crop rectangle for the angle (else AlgoRotateCrop returns -995).
bool AngleAccepted(double angle, const rc::FrameLayout& layout);
// The largest angle (in hundredths of a degree, either sign) that the geometry accepts for the frame size.
double LargestAngle(const rc::FrameLayout& layout);

// What a component code means, in words.
const char* CodeMeaning(int32_t code);

}  // namespace rctool

#endif

// Running frames through the component's entry points, on host DMA buffers.
#ifndef ROTATE_CROP_TOOLS_COMPONENT_RUN_H
#define ROTATE_CROP_TOOLS_COMPONENT_RUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace rctool {

struct RunRequest {
    const Frame* input = nullptr;
    double angle = 0;
    int32_t repeat = 1;
    bool wantRotated = false;  // also run the rotation stage alone, for the comparison picture
    std::string kernelDir;     // directory of rotate_crop.bin and rotate_crop.cl, ending with '/'
};

struct RunResult {
    int32_t code = 0;           // the failing entry point's code, 0 on success
    std::string failedCall;     // the entry point that returned it
    std::string kernelDir;      // the kernel directory InitRotateComponent was given last
    Frame output;               // the last frame's result
    Frame rotated;              // the rotation stage's frame (pitch = width), when asked for
    TagRect rect{};             // the crop rectangle of the rotated frame
    std::vector<double> msPerFrame;
};

// InitRotateComponent, `repeat` times AlgoRotateCrop on a fresh copy of the input, DestoryRotateComponent.
// When the program binary is missing or this device refuses it, builds one from rotate_crop.cl into a
// cache directory and starts again. False (with a reason) only when the command itself could not run.
bool RunComponent(const RunRequest& request, RunResult* result, std::string* error);

// What a component code means, in words.
const char* CodeMeaning(int32_t code);

}  // namespace rctool

#endif

// Everything the pipeline decides about one frame before touching a pixel: the angle, the kernel's rotation,
// the logged rectangles and the rectangle that is cropped.
#ifndef ROTATE_CROP_PIPELINE_CROP_PLAN_H
#define ROTATE_CROP_PIPELINE_CROP_PLAN_H

#include <cstdint>

#include "pipeline/crop_geometry.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace rc {

// The same rotation in (-180, 180] degrees (355 is -5, -180 is 180); NaN and infinities stay as they are.
double ReduceAngle(double degrees);

struct CropPlan {
    double angle;           // reduced
    KernelRotation kernel;  // the rotation kernel's cosine and sine
    TagRect max;            // logged only
    TagRect min;            // the largest rectangle by the corner geometry, logged
    TagRect used;           // what is cropped and rescaled: only picture
    bool identity;          // the kernel's rotation is the identity: the frame is its own result
};

enum class CropPlanResult {
    kOk,
    kNoMinRect,      // the corner geometry gives no rectangle inside the frame (NaN, infinite or steep angles)
    kNoPictureRect,  // no rectangle inside MIN holds only picture
};

// The used rectangle is the largest one inside MIN, with even left, top, width and height, whose every pixel
// (and NV12 chroma pair) the rotation sampled from inside the source; among those of one area the most
// centred one. It is MIN itself or a few even steps inside it: MIN's corner arithmetic truncates, which can
// leave its corners a pixel or two in the fill. With the identity rotation it is the whole frame, odd sizes
// included.
CropPlanResult PlanCrop(double rotationA, int32_t width, int32_t height, bool yuv, CropPlan* plan);

bool SameRect(const TagRect& a, const TagRect& b);

}  // namespace rc

#endif

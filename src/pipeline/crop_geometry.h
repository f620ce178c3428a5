// The rotation's cosine and sine, and the crop rectangles of the rotated frame.
#ifndef ROTATE_CROP_PIPELINE_CROP_GEOMETRY_H
#define ROTATE_CROP_PIPELINE_CROP_GEOMETRY_H

#include <cstdint>

#include "rotate_crop/rotate_crop_pipeline.h"

namespace rc {

// What the kernel gets: cosine and sine of -rotationA (degrees), rounded to binary16.
struct KernelRotation {
    Binary16 cosine;
    Binary16 sine;
};
KernelRotation KernelRotationFor(double rotationA);

// cos|angle| and -sin|angle| (up to binary16 rounding) as the rectangles use them, widened to float.
struct GeometryRotation {
    float c;
    float s;
};
GeometryRotation GeometryRotationFor(double rotationA, const KernelRotation& kernel);

// The rectangle spanned by the rotated frame's top-left corner (logged only). False when a value does
// not convert to a 32-bit integer (non-finite cosine or sine).
bool MaxCropRect(const GeometryRotation& rot, int32_t width, int32_t height, TagRect* out);

// The largest picture-only rectangle, the one that is cropped. False when the computation leaves the range
// of 32-bit integers (non-finite values, angles near 45 degrees).
bool MinCropRect(const GeometryRotation& rot, int32_t width, int32_t height, TagRect* out);

// True when rect lies inside a width x height frame and has at least minSize columns and rows.
bool RectInsideFrame(const TagRect& rect, int32_t width, int32_t height, int32_t minSize);

}  // namespace rc

#endif

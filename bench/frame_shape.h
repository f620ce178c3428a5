// A benchmark frame: its geometry, the crop rectangle the component takes from it, and a test picture.
#ifndef ROTATE_CROP_BENCH_FRAME_SHAPE_H
#define ROTATE_CROP_BENCH_FRAME_SHAPE_H

#include <cstdint>
#include <string>

#include "platform/frame_layout.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace rcbench {

struct FrameShape : rc::FrameLayout {
    std::string Name() const;
};

// The cosine and sine the rotation kernel gets for angle (degrees), widened to float.
struct Rotation {
    float c;
    float s;
};
Rotation RotationFor(double angle);

// The rectangle the component crops for angle.
TagRect CropRectFor(const FrameShape& shape, double angle);

// Whether that rectangle lies inside the frame; the component refuses the frames of angles where it does not.
bool HasCropRect(const FrameShape& shape, double angle);

// A deterministic picture with edges and texture in every plane.
void DrawPicture(uint8_t* frame, const FrameShape& shape);

}  // namespace rcbench

#endif

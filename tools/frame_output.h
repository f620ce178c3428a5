// Pictures the command writes: a frame as PNG or JPEG, and the comparison picture.
#ifndef ROTATE_CROP_TOOLS_FRAME_OUTPUT_H
#define ROTATE_CROP_TOOLS_FRAME_OUTPUT_H

#include <string>

#include "frame.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace rctool {

enum class OutputKind { kPng, kJpeg, kUnsupported };
// .png; .jpg, .jpeg; anything else is not a picture.
OutputKind OutputKindOf(const std::string& path);

// "cannot write PATH", with errno's reason when it has one.
std::string CannotWrite(const std::string& path);

// Writes the frame as the picture its name says (.png or .jpg). False with a reason.
bool WriteFrameFile(const std::string& path, const FrameView& frame, std::string* error);

// One PNG: input | rotated frame with the crop rectangle | result, scaled to about 640 pixels a panel.
bool WriteComparison(const std::string& path, const FrameView& input, const FrameView& rotated, const TagRect& rect,
                     const FrameView& output, std::string* error);

}  // namespace rctool

#endif

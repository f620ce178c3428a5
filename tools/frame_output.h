// Files the command writes: the result as PNG or raw rows, and the comparison picture.
#ifndef ROTATE_CROP_TOOLS_FRAME_OUTPUT_H
#define ROTATE_CROP_TOOLS_FRAME_OUTPUT_H

#include <string>

#include "frame.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace rctool {

enum class OutputKind { kPng, kJpeg, kRaw, kRawLuma, kUnsupported };
// .png; .jpg, .jpeg; .nv12, .yuv, .raw (the frame's rows); .y8, .gray (its luma rows); anything else is unsupported.
OutputKind OutputKindOf(const std::string& path);

// Writes the frame; raw rows are written without their padding. False with a reason.
bool WriteFrameFile(const std::string& path, const FrameView& frame, std::string* error);

// One PNG: input | rotated frame with the crop rectangle | result, scaled to about 640 pixels a panel.
bool WriteComparison(const std::string& path, const FrameView& input, const FrameView& rotated, const TagRect& rect,
                     const FrameView& output, std::string* error);

}  // namespace rctool

#endif

// Where the command's frames come from: a picture, the built-in chart, a raw file of one or more frames in
// any of the pixel formats, or a Y4M stream; a file or standard input ("-"). Each frame is handed out as
// the working frame the component takes (NV12 or luma, full range), one at a time, so that a pipe of any
// length streams through.
#ifndef ROTATE_CROP_TOOLS_FRAME_SOURCE_H
#define ROTATE_CROP_TOOLS_FRAME_SOURCE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "frame.h"
#include "pixel_format.h"
#include "y4m.h"

namespace rctool {

struct SourceRequest {
    std::string path;              // "": the built-in chart; "-": standard input
    int32_t width = 0;             // --size (raw input, or the chart's size)
    int32_t height = 0;
    int32_t stride = 0;            // --stride (0: the width)
    PixFmt pixFmt = PixFmt::kNone; // --pix-fmt
    bool outputNeedsPixFmt = false;  // the raw output's name does not say its format (or it is "-")
    Range range = Range::kUnset;   // --range
    bool workingSet = false;       // --format given
    FrameFormat working = FrameFormat::kNv12;
    int32_t frames = 0;            // --frames (0: all there are)
};

enum class SourceKind { kChart, kPicture, kRaw, kY4m };

class FrameSource {
public:
    FrameSource() = default;
    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // False with a message and the exit code (bad options: 2; an input that cannot be read: 1).
    bool Open(const SourceRequest& request, std::string* error, int* exitCode);
    // The next frame; false at the end (error left empty) or when the input cannot be read (error set).
    bool Next(Frame* frame, std::string* error);

    SourceKind Kind() const { return kind_; }
    // Frames the input holds, -1 while a stream has not ended.
    int64_t Count() const { return count_; }
    const rc::FrameLayout& Layout() const { return layout_; }
    Range InputRange() const { return range_; }
    PixFmt RawFormat() const { return raw_.fmt; }
    const Y4mHeader& Header() const { return y4m_; }
    // What was read: "nv21", "Y4M 4:2:0", ... for the printout.
    std::string Describe() const;

private:
    bool OpenRaw(const SourceRequest& request, std::string* error, int* exitCode);
    bool OpenY4m(const SourceRequest& request, std::string* error, int* exitCode);
    bool ReadPayload(Frame* frame, std::string* error);

    SourceKind kind_ = SourceKind::kChart;
    std::string name_;
    FILE* file_ = nullptr;
    bool ownsFile_ = false;
    Frame single_;
    bool singleTaken_ = false;
    RawLayout raw_;
    Y4mHeader y4m_;
    Range range_ = Range::kFull;
    FrameFormat working_ = FrameFormat::kNv12;
    rc::FrameLayout layout_;
    int64_t count_ = -1;
    int64_t read_ = 0;
    int32_t limit_ = 0;
};

}  // namespace rctool

#endif

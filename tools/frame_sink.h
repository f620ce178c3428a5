// Where the command's results go: a picture (one frame), a raw file of the frames in a pixel format, or a
// Y4M stream; a file or standard output ("-"). A file is written under a temporary name and put in place
// when the run succeeds, so a refused or failed run leaves no output behind.
#ifndef ROTATE_CROP_TOOLS_FRAME_SINK_H
#define ROTATE_CROP_TOOLS_FRAME_SINK_H

#include <cstdio>
#include <string>

#include "frame.h"
#include "pixel_format.h"
#include "y4m.h"

namespace rctool {

enum class SinkKind { kPicture, kRaw, kY4m };

struct SinkRequest {
    std::string path;                // "-": standard output
    PixFmt pixFmt = PixFmt::kNone;   // --pix-fmt, or the raw input's format
    Range range = Range::kFull;      // of raw and Y4M output
    bool inputIsY4m = false;         // standard output then carries Y4M
    Y4mHeader like;                  // frame rate, interlacing and aspect to keep
};

class FrameSink {
public:
    FrameSink() = default;
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // Decides the kind and format; writes nothing yet. False with a message (a bad option).
    bool Open(const SinkRequest& request, std::string* error);
    bool Write(const Frame& frame, std::string* error);
    // Puts the file in place (or flushes standard output).
    bool Finish(std::string* error);
    SinkKind Kind() const { return kind_; }

private:
    bool Start(std::string* error);
    bool Put(const void* data, size_t bytes, std::string* error);

    SinkRequest request_;
    SinkKind kind_ = SinkKind::kRaw;
    std::string temp_;
    FILE* file_ = nullptr;
    int64_t written_ = 0;
};

// The output kind a file name stands for; false for a name the command cannot write.
bool SinkKindOf(const std::string& path, SinkKind* kind);

}  // namespace rctool

#endif

/*
 * Turns full-range working frames into one picture, raw file or Y4M stream. Open settles the kind
 * and pixel format without touching the disk. The first Write calls Start, which picks the
 * temporary name or standard output, and later calls append through Put. Finish must come last: it
 * closes or flushes and renames. A non-empty temp_ means a temporary name is still to be cleaned
 * up, which the destructor does.
 */
#include "frame_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_extension.h"
#include "frame_output.h"

namespace rctool {

// Leaves *kind untouched when it returns false. The names .yuv and .raw count as raw although they
// give no pixel format, so Open has to find one elsewhere.
bool SinkKindOf(const std::string& path, SinkKind* kind)
{
    const std::string ext = LowerExtension(path);
    const OutputKind picture = OutputKindOf(path);
    if (ext == ".y4m") {
        *kind = SinkKind::kY4m;
    } else if (picture == OutputKind::kPng || picture == OutputKind::kJpeg) {
        *kind = SinkKind::kPicture;
    } else if (PixFmtOfExtension(path) != PixFmt::kNone || ext == ".yuv" || ext == ".raw") {
        *kind = SinkKind::kRaw;
    } else {
        return false;
    }
    return true;
}

FrameSink::~FrameSink()
{
    // Standard output belongs to the process and stays open. The file is closed before its
    // temporary name is removed.
    if (file_ != nullptr && file_ != stdout) {
        std::fclose(file_);
    }
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
    }
}

bool FrameSink::Open(const SinkRequest& request, std::string* error)
{
    request_ = request;
    if (request.path == "-") {
        kind_ = request.inputIsY4m ? SinkKind::kY4m : SinkKind::kRaw;
    } else if (!SinkKindOf(request.path, &kind_)) {
        *error = "--out: unsupported format (use .png, .jpg, .y4m, or a raw .nv12, .nv21, .yuv420p, .gray, .y8, "
                 ".yuv or .raw)";
        return false;
    }
    // Pictures and Y4M need no pixel format here: Write derives the Y4M one from the frame itself.
    if (kind_ != SinkKind::kRaw) {
        return true;
    }
    // The file name wins over the requested format: out.nv21 with a request for nv12 writes nv21.
    const PixFmt named = request.path == "-" ? PixFmt::kNone : PixFmtOfExtension(request.path);
    if (named != PixFmt::kNone) {
        request_.pixFmt = named;
    }
    if (request_.pixFmt == PixFmt::kNone) {
        *error = (request.path == "-" ? std::string("standard output") : request.path) +
                 ": a raw file's name does not say its pixel format: give --pix-fmt " + PixFmtChoices();
        return false;
    }
    return true;
}

// Runs from the first Write, so a run that fails before its first frame creates no file.
bool FrameSink::Start(std::string* error)
{
    if (request_.path == "-") {
        file_ = stdout;
        return true;
    }
    // The temporary file sits in the target's directory so that the rename stays on one file
    // system. The extension is repeated at the end because WriteFrameFile gets only this name:
    // out/a.png under process 42 becomes out/.a.png.partial42.png.
    const size_t slash = request_.path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : request_.path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? request_.path : request_.path.substr(slash + 1);
    temp_ = dir + "." + base + ".partial" + std::to_string(getpid()) + LowerExtension(request_.path);
    // WriteFrameFile is given the name, not a stream, so file_ stays null for a picture.
    if (kind_ == SinkKind::kPicture) {
        return true;
    }
    file_ = std::fopen(temp_.c_str(), "wb");
    if (file_ == nullptr) {
        *error = "cannot write " + request_.path + ": " + std::strerror(errno);
        // Nothing was created, so the destructor must not try to remove it.
        temp_.clear();
        return false;
    }
    return true;
}

bool FrameSink::Put(const void* data, size_t bytes, std::string* error)
{
    if (std::fwrite(data, 1, bytes, file_) != bytes) {
        *error = "cannot write " + (request_.path == "-" ? std::string("standard output") : request_.path) + ": " +
                 std::strerror(errno);
        return false;
    }
    return true;
}

// After a false return the caller must drop the sink and not call Finish, which does not look at
// earlier failures.
bool FrameSink::Write(const Frame& frame, std::string* error)
{
    if (written_ == 0 && !Start(error)) {
        return false;
    }
    // Counted before the frame is converted, so a value of 1 below marks the first frame.
    ++written_;
    if (kind_ == SinkKind::kPicture) {
        if (written_ > 1) {
            *error = request_.path + " holds one picture: write a sequence to .y4m or to a raw file";
            return false;
        }
        if (!WriteFrameFile(temp_, frame.View(), error)) {
            *error = CannotWrite(request_.path);  // the name asked for, not the temporary one
            return false;
        }
        return true;
    }
    const bool y4m = kind_ == SinkKind::kY4m;
    const PixFmt fmt = y4m ? (frame.Yuv() ? PixFmt::kYuv420p : PixFmt::kGray) : request_.pixFmt;
    // The stride equals the width because WorkingToRaw drops row padding. The check comes before
    // any byte goes out: a 641 pixel wide frame is refused for yuv420p.
    const RawLayout layout{frame.width, frame.height, frame.width, fmt};
    if (!layout.Problem().empty()) {
        *error = "cannot write " + request_.path + ": " + layout.Problem();
        return false;
    }
    if (y4m && written_ == 1) {
        // Starts from the input's header to keep its parameters, then overwrites what this run may
        // have changed, such as a size altered by cropping.
        Y4mHeader header = request_.like;
        header.width = frame.width;
        header.height = frame.height;
        header.mono = !frame.Yuv();
        header.range = request_.range;
        if (header.params.empty()) {
            header.params = " F25:1 Ip A1:1";
        }
        const std::string line = Y4mHeaderLine(header);
        if (!Put(line.data(), line.size(), error)) {
            return false;
        }
    }
    static const char kFrameLine[] = "FRAME\n";
    // One buffer serves both kinds; only Y4M puts a FRAME line before it, without the string's
    // terminating zero.
    const std::vector<uint8_t> raw = WorkingToRaw(frame.View(), fmt, request_.range);
    return (!y4m || Put(kFrameLine, sizeof(kFrameLine) - 1, error)) && Put(raw.data(), raw.size(), error);
}

// Buffered data may fail only when flushed or closed, so both results are checked. With no frame
// written there is nothing to rename and the call succeeds.
bool FrameSink::Finish(std::string* error)
{
    if (file_ == stdout) {
        if (std::fflush(stdout) != 0) {
            *error = std::string("cannot write standard output: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (file_ != nullptr) {
        const bool closed = std::fclose(file_) == 0;
        // Cleared before the result is checked, since a stream must not be closed twice, even
        // after a failed close.
        file_ = nullptr;
        if (!closed) {
            *error = "cannot write " + request_.path + ": " + std::strerror(errno);
            return false;
        }
    }
    // On failure temp_ keeps its name, so the destructor still removes the temporary file.
    if (!temp_.empty() && std::rename(temp_.c_str(), request_.path.c_str()) != 0) {
        *error = "cannot write " + request_.path + ": " + std::strerror(errno);
        return false;
    }
    temp_.clear();
    return true;
}

}  // namespace rctool

/*
 * Opens one input and hands out its frames, converted to the working format, one per call. Open
 * sorts the request into chart, picture, raw or Y4M, rejects options that do not fit, and sets the
 * layout, the range and, where it can be known beforehand, the frame count. Next then returns the
 * single prepared frame once, or lets ReadPayload read and convert the next one from file_. For
 * streams, read_ counts the frames delivered, and limit_ and count_ bound it. Open must succeed
 * before Next is called.
 */
#include "frame_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli_options.h"
#include "file_extension.h"
#include "frame_input.h"

namespace rctool {

namespace {

constexpr int32_t kChartWidth = 4000;
constexpr int32_t kChartHeight = 3000;
// Used only when neither a width nor a stride is given; it leaves 96 bytes of padding after each
// 4000 byte row.
constexpr int32_t kChartStride = 4096;
// Bounds the memory taken by input that has no newline: a line may hold 1024 bytes, and one more
// makes ReadLine fail.
constexpr size_t kY4mLineMax = 1024;

bool IsRawName(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    return PixFmtOfExtension(path) != PixFmt::kNone || ext == ".yuv" || ext == ".raw";
}

// Reads one line up to its newline (not kept). False at the end of the input or past kY4mLineMax bytes.
bool ReadLine(FILE* file, std::string* line)
{
    line->clear();
    // The int type keeps EOF apart from a byte of value 255.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\n') {
            return true;
        }
        if (line->size() == kY4mLineMax) {
            return false;
        }
        line->push_back(static_cast<char>(c));
    }
    // A last line without a newline also ends here, with its text left in *line. ReadPayload uses
    // that to tell a clean end from a broken line.
    return false;
}

// Only a count of 1 stays singular, so zero gives "0 frames".
std::string Plural(int64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

}  // namespace

FrameSource::~FrameSource()
{
    // Standard input is never owned. ownsFile_ is also set when fopen fails, hence the null test.
    if (ownsFile_ && file_ != nullptr) {
        std::fclose(file_);
    }
}

std::string FrameSource::Describe() const
{
    if (kind_ == SourceKind::kY4m) {
        return y4m_.mono ? "Y4M mono" : "Y4M 4:2:0";
    }
    return kind_ == SourceKind::kRaw ? PixFmtName(raw_.fmt) : "picture";
}

// The exit code starts as a usage error and becomes kExitFailed once the input's content, not the
// options, is at fault. It has a meaning only when the result is false.
bool FrameSource::Open(const SourceRequest& request, std::string* error, int* exitCode)
{
    *exitCode = kExitUsage;
    name_ = request.path == "-" ? "standard input" : request.path;
    limit_ = request.frames;
    working_ = request.working;
    const std::string ext = LowerExtension(request.path);
    if (request.path.empty() || (request.path != "-" && ext != ".y4m" && !IsRawName(request.path))) {
        // --pix-fmt still names the format of a raw output that could not be written without it.
        const bool outputFormat = request.pixFmt != PixFmt::kNone && request.outputNeedsPixFmt;
        // Reached for the chart and for pictures only. A pixel format is let through when the raw
        // output needs it, but a range or frame count has nothing to apply to.
        if ((request.pixFmt != PixFmt::kNone && !outputFormat) || request.frames > 0 ||
            request.range != Range::kUnset) {
            *error = "--pix-fmt, --range and --frames are for raw and Y4M input";
            return false;
        }
    }
    if (request.path.empty()) {
        kind_ = SourceKind::kChart;
        const int32_t w = request.width > 0 ? request.width : kChartWidth;
        const int32_t h = request.height > 0 ? request.height : kChartHeight;
        // An explicit stride wins; a chart with a given width is otherwise packed, and the padded
        // default serves the rest.
        const int32_t stride = request.stride > 0 ? request.stride : (request.width > 0 ? w : kChartStride);
        if (stride < w) {
            *error = "--stride " + std::to_string(stride) + " is less than the width " + std::to_string(w);
            return false;
        }
        single_ = MakeChart(w, h, stride, request.working);
    } else if (request.path != "-" && ext != ".y4m" && !IsRawName(request.path)) {
        kind_ = SourceKind::kPicture;
        if (request.width > 0 || request.stride > 0) {
            *error = "--size and --stride are for raw frames; " + request.path + " is read as a picture";
            return false;
        }
        if (!LoadPicture(request.path, request.working, &single_, error)) {
            *exitCode = kExitFailed;
            return false;
        }
    } else {
        if (request.path == "-") {
            file_ = stdin;
        } else {
            file_ = std::fopen(request.path.c_str(), "rb");
            ownsFile_ = true;
            if (file_ == nullptr) {
                *error = "cannot read " + request.path + ": " + std::strerror(errno);
                *exitCode = kExitFailed;
                return false;
            }
        }
        // Standard input is raw when the options describe raw frames, else Y4M (whose header says the rest).
        const bool y4m = request.path == "-" ? request.pixFmt == PixFmt::kNone && request.width == 0 : ext == ".y4m";
        // For standard input, a width or a pixel format is enough to choose raw. With a width
        // alone, OpenRaw then asks for the pixel format.
        kind_ = y4m ? SourceKind::kY4m : SourceKind::kRaw;
        if (!(y4m ? OpenY4m(request, error, exitCode) : OpenRaw(request, error, exitCode))) {
            return false;
        }
    }
    // Both kinds already hold a finished working frame in single_, so there is no range left to
    // convert.
    if (kind_ == SourceKind::kChart || kind_ == SourceKind::kPicture) {
        layout_ = single_.Layout();
        count_ = 1;
        range_ = Range::kFull;
    }
    return true;
}

// Checks the options first, then the file's size. Standard input has no size to check, so there a
// short input shows up only in ReadPayload.
bool FrameSource::OpenRaw(const SourceRequest& request, std::string* error, int* exitCode)
{
    const PixFmt named = request.path == "-" ? PixFmt::kNone : PixFmtOfExtension(request.path);
    // Giving the format twice is fine as long as the name and the option agree.
    if (named != PixFmt::kNone && request.pixFmt != PixFmt::kNone && named != request.pixFmt) {
        *error = request.path + " is " + PixFmtName(named) + " by its name, not " + PixFmtName(request.pixFmt);
        return false;
    }
    raw_.fmt = named != PixFmt::kNone ? named : request.pixFmt;
    if (raw_.fmt == PixFmt::kNone) {
        *error = name_ + ": a raw file's name does not say its pixel format: give --pix-fmt " + PixFmtChoices();
        return false;
    }
    if (request.width == 0) {
        *error = "raw frame " + name_ + " needs --size WxH";
        return false;
    }
    raw_.width = request.width;
    raw_.height = request.height;
    raw_.stride = request.stride > 0 ? request.stride : request.width;
    // Must pass before Bytes() is used below and before frames are converted.
    if (!raw_.Problem().empty()) {
        *error = name_ + ": " + raw_.Problem();
        return false;
    }
    range_ = request.range != Range::kUnset ? request.range : Range::kFull;
    // Without an explicit working format, gray stays a single luma plane and gets no filler
    // chroma.
    if (!request.workingSet) {
        working_ = raw_.fmt == PixFmt::kGray ? FrameFormat::kLuma : FrameFormat::kNv12;
    }
    // Has to match the stride RawToWorking gives its frames, which is the width for yuv420p.
    layout_ = rc::FrameLayout{raw_.width, raw_.height,
                              raw_.fmt == PixFmt::kYuv420p ? raw_.width : raw_.stride, working_};
    // count_ stays -1 here until ReadPayload meets the end of the input.
    if (file_ == stdin) {
        return true;
    }
    struct stat st {};
    // A failed fstat gives -1, which both size checks below refuse.
    const int64_t bytes = fstat(fileno(file_), &st) == 0 ? st.st_size : -1;
    // A packed 640x480 nv12 frame takes 460800 bytes. With --frames 3 the file needs at least
    // 1382400, and bytes beyond that are left unread.
    const int64_t each = raw_.Bytes();
    const std::string what = std::to_string(raw_.width) + "x" + std::to_string(raw_.height) + " " +
                             PixFmtName(raw_.fmt) + " frame";
    const std::string at = " at stride " + std::to_string(raw_.stride);
    *exitCode = kExitFailed;
    // --frames takes the first frames of a longer file, as of a Y4M file.
    if (request.frames > 0) {
        if (bytes < each * request.frames) {
            *error = request.path + " has " + std::to_string(bytes) + " bytes, but " +
                     Plural(request.frames, what.c_str()) + at + (request.frames == 1 ? " has " : " have ") +
                     std::to_string(each * request.frames);
            return false;
        }
        count_ = request.frames;
        return true;
    }
    // Without --frames the size must be an exact multiple: 921600 bytes make two such frames, one
    // byte more is refused, and so is an empty file.
    if (bytes <= 0 || bytes % each != 0) {
        *error = request.path + " has " + std::to_string(bytes) + " bytes, but a " + what + at + " has " +
                 std::to_string(each) + (bytes > each ? " (the file is not a whole number of frames)" : "");
        return false;
    }
    count_ = bytes / each;
    return true;
}

bool FrameSource::OpenY4m(const SourceRequest& request, std::string* error, int* exitCode)
{
    if (request.width > 0 || request.stride > 0 || request.pixFmt != PixFmt::kNone) {
        *error = "a Y4M stream gives its own size and format: no --size, --stride or --pix-fmt";
        return false;
    }
    *exitCode = kExitFailed;
    std::string line;
    // ReadLine sets no message, so an empty *error gets the general text, while a message from the
    // header parser is kept.
    if (!ReadLine(file_, &line) || !ParseY4mHeader(line, &y4m_, error)) {
        *error = name_ + ": " + (error->empty() ? std::string("not a YUV4MPEG2 stream") : *error);
        return false;
    }
    // Y4M payloads are packed, so they go through the same raw conversion as gray or yuv420p
    // files.
    raw_ = RawLayout{y4m_.width, y4m_.height, y4m_.width, y4m_.mono ? PixFmt::kGray : PixFmt::kYuv420p};
    if (!raw_.Problem().empty()) {
        *error = name_ + ": " + raw_.Problem();
        return false;
    }
    // The stream's own range comes first, then --range, then limited.
    range_ = y4m_.range != Range::kUnset ? y4m_.range : (request.range != Range::kUnset ? request.range : Range::kLimited);
    if (!request.workingSet) {
        working_ = y4m_.mono ? FrameFormat::kLuma : FrameFormat::kNv12;
    }
    layout_ = rc::FrameLayout{raw_.width, raw_.height, raw_.width, working_};
    // A file whose frames all start with a bare FRAME line holds a whole number of them after the header.
    struct stat st {};
    // The position just after the header line, where the frames begin. On a pipe ftell fails with
    // -1, which the test below filters out.
    const long headerEnd = std::ftell(file_);
    // The extra 6 bytes are "FRAME" and its newline: a 640x480 4:2:0 frame takes 460800 + 6 =
    // 460806 bytes.
    const int64_t framed = raw_.Bytes() + 6;
    // If the rest does not divide evenly, for instance because FRAME lines carry parameters,
    // count_ stays -1 and the end is found while reading.
    if (file_ != stdin && fstat(fileno(file_), &st) == 0 && headerEnd > 0 && (st.st_size - headerEnd) % framed == 0) {
        count_ = (st.st_size - headerEnd) / framed;
        // Reports a file that is too short before any frame is processed.
        if (limit_ > 0 && count_ < limit_) {
            *error = name_ + " holds " + Plural(count_, "frame") + " (--frames " + std::to_string(limit_) + ")";
            return false;
        }
        count_ = limit_ > 0 ? limit_ : count_;
    }
    return true;
}

bool FrameSource::Next(Frame* frame, std::string* error)
{
    // Cleared first, because false with an empty message means the normal end.
    error->clear();
    if (kind_ == SourceKind::kChart || kind_ == SourceKind::kPicture) {
        if (singleTaken_) {
            return false;
        }
        singleTaken_ = true;
        *frame = single_;
        return true;
    }
    // A limit_ of 0 and a count_ of -1 both mean no bound.
    if ((limit_ > 0 && read_ == limit_) || (count_ >= 0 && read_ == count_)) {
        return false;
    }
    return ReadPayload(frame, error);
}

bool FrameSource::ReadPayload(Frame* frame, std::string* error)
{
    const std::string where = name_ + ", frame " + std::to_string(read_ + 1);
    if (kind_ == SourceKind::kY4m) {
        std::string line;
        const bool got = ReadLine(file_, &line);
        // Only an end of input before the first byte of a line is a clean end. Part of a line
        // falls through to the error below.
        if (!got && line.empty() && std::feof(file_) != 0) {
            // Ending early is an error only if --frames asked for more.
            if (limit_ > 0 && read_ < limit_) {
                *error = name_ + " ends after " + Plural(read_, "frame") + " (--frames " + std::to_string(limit_) + ")";
            }
            // Now the total is known: Count() reports it and further calls to Next stop without
            // reading.
            count_ = read_;
            return false;
        }
        // Only the first five characters are compared, so parameters after FRAME are accepted and
        // ignored.
        if (!got || line.compare(0, 5, "FRAME") != 0) {
            *error = where + ": no FRAME line";
            return false;
        }
    }
    std::vector<uint8_t> raw(static_cast<size_t>(raw_.Bytes()));
    const size_t n = std::fread(raw.data(), 1, raw.size(), file_);
    // No bytes at all is a normal end for raw input only. In Y4M a FRAME line has already promised
    // a payload, so it counts as cut short.
    if (n == 0 && kind_ == SourceKind::kRaw && std::feof(file_) != 0) {
        if (limit_ > 0 && read_ < limit_) {
            *error = name_ + " ends after " + Plural(read_, "frame") + " (--frames " + std::to_string(limit_) + ")";
        }
        count_ = read_;
        return false;
    }
    if (n != raw.size()) {
        *error = where + " is cut short: " + std::to_string(n) + " of " + std::to_string(raw.size()) + " bytes";
        return false;
    }
    *frame = RawToWorking(raw.data(), raw_, range_, working_);
    // Advanced only after a whole frame, so read_ stays the number of frames delivered.
    ++read_;
    return true;
}

}  // namespace rctool

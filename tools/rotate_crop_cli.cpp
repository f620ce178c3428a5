// rotate-crop: runs the caller's frames (PNG, JPEG, raw NV12 or Y8) or the built-in chart through the
// component's entry points, on the emulated device platform with the host DMA allocator, and writes the
// result, a comparison picture and the time per frame.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_options.h"
#include "component_run.h"
#include "frame_output.h"
#include "frame_sink.h"
#include "frame_source.h"
#include "init_diagnosis.h"
#include "rotate_crop/rotate_crop.h"
#include "sysprop_overlay.h"

namespace {

using rctool::CliOptions;

// Read back once the frames are done: a value starting with 1 makes Run mention --verbose, unless
// that is already on.
constexpr const char* kProfilerProperty = "persist.vendor.debug.torva.opencl_profiler_switch";

std::string ExecutableDir()
{
    // readlink adds no terminating zero, so the path is built from the returned length; if the
    // link cannot be read, the current directory stands in.
    char buf[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    const std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(".");
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The variable's value when set, else the first candidate that exists: build tree, then install tree.
std::string Locate(const char* env, const std::vector<std::string>& candidates)
{
    // A value from the environment wins without a check that the path exists, while a variable set
    // to the empty string counts as unset.
    const char* set = std::getenv(env);
    if (set != nullptr && *set != '\0') {
        return set;
    }
    for (const std::string& c : candidates) {
        if (access(c.c_str(), F_OK) == 0) {
            return c;
        }
    }
    return std::string();
}

// Compares device and inode, so links and different spellings of one path match. A path that does
// not exist yet, an empty one, or "-" (a standard stream) matches nothing.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return a != "-" && b != "-" && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The comparison picture can be written, and no output is the input.
bool CheckOutputs(const CliOptions& opt)
{
    // The first problem found is the one reported. Run calls this before it opens the source or
    // the sink, so a refusal here comes before either has touched a file.
    const char* problem = nullptr;
    if (!opt.compare.empty() && rctool::OutputKindOf(opt.compare) != rctool::OutputKind::kPng) {
        problem = "--compare writes a .png file";
    } else if (!opt.input.empty() && (SameFile(opt.input, opt.out) || SameFile(opt.input, opt.compare))) {
        // The names are compared as text as well, because two outputs that do not exist yet have
        // no inode for SameFile to compare.
        problem = "refusing to write over the input";
    } else if (!opt.out.empty() && (opt.out == opt.compare || SameFile(opt.out, opt.compare))) {
        problem = "--out and --compare name the same file";
    } else if (opt.input == "-" && opt.anglesFile == "-") {
        problem = "standard input cannot carry both the frames and the angles";
    }
    if (problem != nullptr) {
        std::fprintf(stderr, "rotate-crop: %s\n", problem);
    }
    return problem == nullptr;
}

// Translates the options into what FrameSource::Open needs, including what the chosen output
// cannot tell about itself.
rctool::SourceRequest SourceSpecOf(const CliOptions& opt)
{
    rctool::SourceRequest request;
    request.path = opt.input;
    request.width = opt.width;
    request.height = opt.height;
    request.stride = opt.stride;
    request.pixFmt = opt.pixFmt;
    rctool::SinkKind sink = rctool::SinkKind::kPicture;
    // True when the output's name does not settle the pixel format: standard output, or a raw file
    // whose extension maps to no format. Other outputs, and names SinkKindOf does not accept,
    // leave it false.
    request.outputNeedsPixFmt =
        opt.out == "-" || (rctool::SinkKindOf(opt.out, &sink) && sink == rctool::SinkKind::kRaw &&
                           rctool::PixFmtOfExtension(opt.out) == rctool::PixFmt::kNone);
    request.range = opt.range;
    request.workingSet = !opt.format.empty();
    // Counts as a request only with workingSet; when no format was given, NV12 is filled in here
    // all the same.
    request.working = opt.format == "y8" ? rctool::FrameFormat::kLuma : rctool::FrameFormat::kNv12;
    request.frames = opt.frames;
    return request;
}

// Needs a source that is already open, since what the options leave unset is taken from the input.
rctool::SinkRequest SinkSpecOf(const CliOptions& opt, const rctool::FrameSource& source)
{
    rctool::SinkRequest request;
    request.path = opt.out;
    const bool raw = source.Kind() == rctool::SourceKind::kRaw;
    // An explicit format comes first, then that of a raw input, so raw frames go out as they came
    // in; for other inputs it stays kNone. The range below falls back in the same way.
    request.pixFmt = opt.pixFmt != rctool::PixFmt::kNone ? opt.pixFmt : (raw ? source.RawFormat() : rctool::PixFmt::kNone);
    request.range = opt.outRange != rctool::Range::kUnset ? opt.outRange : source.InputRange();
    request.inputIsY4m = source.Kind() == rctool::SourceKind::kY4m;
    request.like = source.Header();
    return request;
}

// Takes the times by value, so sorting does not disturb the caller's order. There must be at least
// one.
void PrintTimes(FILE* info, std::vector<double> ms)
{
    if (ms.size() == 1) {
        std::fprintf(info, "time per frame: %.2f ms\n", ms[0]);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // An even count averages the two middle times: 10, 12, 14 and 30 give (12 + 14) / 2 = 13.
    const double median = n % 2 == 1 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::fprintf(info, "%zu frames, ms per frame: min %.2f, median %.2f, max %.2f\n", n, ms.front(), median,
                 ms.back());
}

// Progress on standard error: on a terminal one line rewritten per run of AlgoRotateCrop, elsewhere about
// every tenth run of a sequence of known length (every run of one of unknown length) and always the last.
class Progress {
public:
    // A total of -1 stands for a sequence of unknown length.
    explicit Progress(int64_t total) : total_(total), terminal_(isatty(STDERR_FILENO) != 0) {}
    ~Progress() { End(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Show(int64_t done, double ms)
    {
        // A single run shows nothing, as PrintTimes reports it anyway. Away from a terminal, 25
        // runs give a stride of 25 / 10 = 2, so runs 2, 4 and so on to 24 are shown, then 25;
        // below 10 runs the stride is held at 1, which also avoids a division by zero.
        if (total_ == 1 || (!terminal_ && total_ > 0 && done % std::max<int64_t>(1, total_ / 10) != 0 && done != total_)) {
            return;
        }
        const std::string of = total_ > 0 ? "/" + std::to_string(total_) : std::string();
        // With an unknown total no run is recognised as the last, so on a terminal the line stays
        // open until End.
        open_ = terminal_ && done != total_;
        std::fprintf(stderr, "%sframe %lld%s: %.2f ms%s", terminal_ ? "\r" : "", static_cast<long long>(done),
                     of.c_str(), ms, open_ ? "" : "\n");
        std::fflush(stderr);
    }

    // Ends a line left open on a terminal.
    void End()
    {
        // Clearing the flag makes a second call harmless: Run ends the line before it prints an
        // error, and the destructor calls End again.
        if (open_) {
            std::fputc('\n', stderr);
            open_ = false;
        }
    }

private:
    int64_t total_;
    bool terminal_;
    bool open_ = false;
};

// Hands back the exit code so that a caller can report and leave in one return statement.
int Fail(const std::string& message, int exitCode)
{
    std::fprintf(stderr, "rotate-crop: %s\n", message.c_str());
    return exitCode;
}

// The component's refusal, with what it means and, where it can be told, why.
int Rejected(const char* call, int32_t code, const std::string& frame, const CliOptions& opt, const std::string& root,
             const rctool::ComponentRun& run, const rctool::FrameSource& source, double angle)
{
    std::fprintf(stderr, "rotate-crop: %s%s returned %d: %s%s\n", call, frame.c_str(), code, rctool::CodeMeaning(code),
                 opt.verbose ? "" : " (--verbose shows the library's log)");
    // The call name is compared by content, and the search for causes is made only when starting
    // the component failed for want of a GPU.
    if (std::string(call) == "InitRotateComponent" && code == ROTATE_CROP_ERR_NO_GPU) {
        for (const std::string& cause : rctool::ExplainNoGpu(root, run.KernelDir())) {
            std::fprintf(stderr, "rotate-crop: %s\n", cause.c_str());
        }
    }
    // Infinity and NaN are handled first, because the message below about the largest angle would
    // not explain them.
    if (code == ROTATE_CROP_ERR_PARAM && !std::isfinite(angle)) {
        std::fprintf(stderr, "rotate-crop: %g is not an angle the component turns by: it takes finite degrees\n",
                     angle);
    } else if (code == ROTATE_CROP_ERR_PARAM && !rctool::AngleAccepted(angle, source.Layout())) {
        // A half turn keeps the whole frame, so it is taken however far it lies from the small angles.
        const bool halfTurn = rctool::AngleAccepted(180.0, source.Layout());
        std::fprintf(stderr, "rotate-crop: %g degrees leaves no crop rectangle: a %dx%d frame takes at most %.2f "
                             "degrees either way%s\n",
                     angle, source.Layout().width, source.Layout().height, rctool::LargestAngle(source.Layout()),
                     halfTurn ? ", or a half turn (180)" : "");
    }
    return rctool::kExitRejected;
}

void ReportDumps(FILE* info, const std::string& root)
{
    // Only the first character counts; an empty value compares unequal, so an unset property ends
    // here.
    if (rctool::SyspropOverlay::Value("vendor.torva.rotatecrop.dump").compare(0, 1, "1") != 0) {
        return;
    }
    const std::string dumps = root + "/data/vendor/camera/img/";
    // Creating files in a directory takes both write and search permission, so both are asked for.
    if (access(dumps.c_str(), W_OK | X_OK) == 0) {
        std::fprintf(info, "debug dumps in %s\n", dumps.c_str());
    } else {
        std::fprintf(stderr, "rotate-crop: warning: debug dumps are on, but %s is missing or not writable: "
                             "nothing was dumped\n", dumps.c_str());
    }
}

// What the run is given: the input described, and its angle or angles.
void PrintInput(FILE* info, const CliOptions& opt, const rctool::FrameSource& source)
{
    const rc::FrameLayout& l = source.Layout();
    const std::string name = opt.input.empty() ? "test chart" : opt.input == "-" ? "standard input" : opt.input;
    char degrees[64];
    std::snprintf(degrees, sizeof(degrees), "angle %g degrees", opt.angle);
    const std::string angle = opt.anglesFile.empty() ? std::string(degrees) : "angles from " + opt.anglesFile;
    std::fprintf(info, "%s: %dx%d %s, stride %d, %s", name.c_str(), l.width, l.height, l.Yuv() ? "NV12" : "Y8",
                 l.stride, angle.c_str());
    // Raw and Y4M input is described further because its layout and range come from options or a
    // header, and a wrong reading shows up here.
    if (source.Kind() == rctool::SourceKind::kRaw || source.Kind() == rctool::SourceKind::kY4m) {
        std::fprintf(info, "; read as %s, %s range", source.Describe().c_str(), rctool::RangeName(source.InputRange()));
    }
    if (source.Count() > 1) {
        std::fprintf(info, "; %lld frames", static_cast<long long>(source.Count()));
    }
    std::fprintf(info, "\n");
}

// What the comparison picture needs from the first frame, kept because the loop in Run reuses its
// input and output frames. Without --compare only the angle is filled in.
struct FirstFrame {
    rctool::Frame input;
    rctool::Frame output;
    double angle = 0;
};

// Checks options, source, angles and sink before the component is started, so that wrong usage
// fails early. Then each frame goes through read, process and write, and the comparison and the
// sink's Finish come last. Each failure returns at once and leaves cleaning up to the destructors.
int Run(const CliOptions& opt, const std::string& kernelDir, const std::string& root)
{
    FILE* info = opt.out == "-" ? stderr : stdout;  // standard output may carry the frames
    if (!CheckOutputs(opt)) {
        return rctool::kExitUsage;
    }
    rctool::FrameSource source;
    std::string error;
    int exitCode = rctool::kExitOk;
    if (!source.Open(SourceSpecOf(opt), &error, &exitCode)) {
        return Fail(error, exitCode);
    }
    std::vector<double> angles;
    if (!opt.anglesFile.empty() && !rctool::ReadAngles(opt.anglesFile, &angles, &error)) {
        return Fail(error, rctool::kExitFailed);
    }
    // A negative Count means the length is not known in advance; such input is checked against the
    // angles inside the loop and once more after it.
    if (!angles.empty() && source.Count() >= 0 && static_cast<int64_t>(angles.size()) != source.Count()) {
        return Fail(opt.anglesFile + " holds " + std::to_string(angles.size()) + " angles for " +
                        std::to_string(source.Count()) + " frames",
                    rctool::kExitUsage);
    }
    rctool::FrameSink sink;
    if (!opt.out.empty()) {
        if (!sink.Open(SinkSpecOf(opt, source), &error)) {
            return Fail(error, rctool::kExitUsage);
        }
        // A count other than 1 also covers input of unknown length, which might turn out to be a
        // sequence.
        if (sink.Kind() == rctool::SinkKind::kPicture && source.Count() != 1) {
            return Fail(opt.out + " holds one picture: write a sequence to .y4m or to a raw file", rctool::kExitUsage);
        }
    }
    // Declared ahead of run, so it is destroyed after it and the private property file outlasts
    // the component.
    rctool::SyspropOverlay props;
    if (!props.Apply(opt.props, &error)) {
        return Fail(error, rctool::kExitFailed);
    }
    PrintInput(info, opt, source);

    rctool::ComponentRun run(source.Layout());
    const int32_t started = run.Start(kernelDir, &error);
    // Two kinds of failure are told apart: a text in error ends as a plain failure, a non-zero
    // code as the component's refusal.
    if (!error.empty()) {
        return Fail(error, rctool::kExitFailed);
    }
    if (started != 0) {
        return Rejected("InitRotateComponent", started, "", opt, root, run, source, opt.angle);
    }
    std::vector<double> ms;
    FirstFrame first;
    rctool::Frame in;
    rctool::Frame out;
    int64_t index = 0;
    // Counts runs, not frames: 10 frames with a repeat of 3 make 30.
    Progress progress(source.Count() > 0 ? source.Count() * opt.repeat : -1);
    // Next returns false both at the end of the input and on an error, so error is looked at after
    // the loop.
    for (; source.Next(&in, &error); ++index) {
        if (!angles.empty() && index >= static_cast<int64_t>(angles.size())) {
            progress.End();
            return Fail(opt.anglesFile + " holds " + std::to_string(angles.size()) + " angles, and the input more frames",
                        rctool::kExitUsage);
        }
        const double angle = angles.empty() ? opt.angle : angles[static_cast<size_t>(index)];
        // Each repeat processes the same input and adds a time of its own, but the frame is
        // written only once, after the last repeat.
        for (int32_t r = 0; r < opt.repeat; ++r) {
            double frameMs = 0;
            const int32_t code = run.Process(in, angle, &out, &frameMs);
            if (code != 0) {
                const std::string which = source.Count() == 1 ? "" : " (frame " + std::to_string(index + 1) + ")";
                progress.End();
                return Rejected("AlgoRotateCrop", code, which, opt, root, run, source, angle);
            }
            ms.push_back(frameMs);
            progress.Show(static_cast<int64_t>(ms.size()), frameMs);
        }
        if (index == 0) {
            first = FirstFrame{opt.compare.empty() ? rctool::Frame() : in, opt.compare.empty() ? rctool::Frame() : out,
                               angle};
        }
        if (!opt.out.empty() && !sink.Write(out, &error)) {
            progress.End();
            return Fail(error, rctool::kExitFailed);
        }
    }
    progress.End();
    if (!error.empty()) {
        return Fail(error, rctool::kExitFailed);
    }
    if (index == 0) {
        return Fail(source.Kind() == rctool::SourceKind::kY4m ? "the Y4M stream holds no frame" : "no frame to process",
                    rctool::kExitFailed);
    }
    // Catches a stream that ended before the angles ran out; the opposite case was stopped inside
    // the loop.
    if (!angles.empty() && static_cast<int64_t>(angles.size()) != index) {
        return Fail(opt.anglesFile + " holds " + std::to_string(angles.size()) + " angles for " + std::to_string(index) +
                        " frames",
                    rctool::kExitUsage);
    }
    // With an angles file the rectangle can differ from frame to frame, so none is printed.
    if (angles.empty()) {
        const TagRect rect = rctool::CropRectFor(opt.angle, source.Layout());
        std::fprintf(info, "crop rectangle: left %d, top %d, width %d, height %d (of %dx%d)\n", rect.left, rect.top,
                     rect.width, rect.height, source.Layout().width, source.Layout().height);
    }
    PrintTimes(info, ms);
    ReportDumps(info, root);
    if (!opt.verbose && rctool::SyspropOverlay::Value(kProfilerProperty).compare(0, 1, "1") == 0) {
        std::fprintf(info, "kernel timings are log lines: add --verbose to see them\n");
    }
    // The comparison first: a run whose comparison cannot be written leaves no result either.
    if (!opt.compare.empty()) {
        // The rotated picture before cropping is not kept by the loop, so the rotation is run
        // again on the saved first frame at its own angle.
        rctool::Frame rotated;
        const int32_t code = run.RotationStage(first.input, first.angle, &rotated);
        if (code != 0) {
            return Rejected("GetOutYuvGPU", code, "", opt, root, run, source, first.angle);
        }
        if (!rctool::WriteComparison(opt.compare, first.input.View(), rotated.View(),
                                     rctool::CropRectFor(first.angle, source.Layout()), first.output.View(), &error)) {
            return Fail(error, rctool::kExitFailed);
        }
    }
    // If the result cannot be completed, the comparison already written is removed, so a failed
    // run does not leave it behind alone.
    if (!opt.out.empty() && !sink.Finish(&error)) {
        if (!opt.compare.empty()) {
            std::remove(opt.compare.c_str());
        }
        return Fail(error, rctool::kExitFailed);
    }
    for (const std::string& path : {opt.out, opt.compare}) {
        if (!path.empty() && path != "-") {
            std::fprintf(info, "wrote %s\n", path.c_str());
        }
    }
    return rctool::kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // in order with the progress lines on standard error
    CliOptions opt;
    int exitCode = 0;
    if (!rctool::ParseCliOptions(argc, argv, &opt, &exitCode)) {
        return exitCode;
    }
    // Set before Run starts the component; the final 1 replaces a value already in the
    // environment.
    if (opt.verbose) {
        setenv("ROTATE_CROP_HILOG", "stderr", 1);
    }
    const std::string exeDir = ExecutableDir();
    const std::string root = Locate("ROTATE_CROP_ROOT", {exeDir + "/../root", exeDir + "/../share/rotate_crop/root"});
    // When no root is found the variable is left unset instead of being set to an empty path.
    if (!root.empty()) {
        setenv("ROTATE_CROP_ROOT", root.c_str(), 1);
    }
    const std::string kernelDir =
        Locate("ROTATE_CROP_KERNEL_DIR", {exeDir + "/../kernels", exeDir + "/../share/rotate_crop/kernels"}) + "/";
    return Run(opt, kernelDir, root);
}

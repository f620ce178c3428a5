// rotate-crop-bench [--quick] [--frames N] [--angle DEGREES]: the component's time per frame, its two
// kernels, start-up and memory, against the CPU peers on the same frames in the same run.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "bench_stats.h"
#include "component_runs.h"
#include "cpu_peers.h"
#include "launch_timeline.h"
#include "probes.h"
#include "rotate_crop/system_properties.h"

namespace {

using rcbench::FrameShape;
using rcbench::Summary;

const FrameShape kTwelveMegapixel{{4000, 3000, 4096, rc::FrameFormat::kNv12}};

struct Options {
    bool quick = false;
    int32_t frames = 30;
    // Frames every contender runs before a row is kept: after a change of frame size the first frames of both
    // run slower, the component's for longest when OpenCV's turns come between them (docs/kernel-measurements.md);
    // what a row keeps is the steady state.
    int32_t warmup = 15;
    double angle = 5.0;
};

bool ParseOptions(int argc, char** argv, Options* opt)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            opt->quick = true;
            opt->frames = 3;
            opt->warmup = 1;
        } else if (a == "--frames" && i + 1 < argc) {
            opt->frames = std::atoi(argv[++i]);
        } else if (a == "--angle" && i + 1 < argc) {
            opt->angle = std::strtod(argv[++i], nullptr);
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--frames N] [--angle DEGREES]\n", argv[0]);
            return false;
        }
    }
    return opt->frames > 0;
}

std::string ExecutableDir()
{
    char buf[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(".");
    return path.substr(0, path.rfind('/'));
}

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

// A scratch directory for the property file, the system log and the cold PoCL cache.
std::string MakeWorkDir()
{
    std::string pattern = EnvOr("TMPDIR", "/tmp") + "/rotate-crop-bench.XXXXXX";
    return mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
}

// The kernel profiler switch. The log level's properties are read by an integer reader that consults no
// store, so the component logs its D, I, W and E lines as on any build; they go to a file in the work directory.
void WriteProperties(const std::string& path, bool profiler)
{
    std::ofstream out(path, std::ios::trunc);
    out << g_openclProfilerProp << "=" << (profiler ? 1 : 0) << "\n";
}

std::string LoadText()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

struct Row {
    std::vector<double> ours, twoPass, fused, floor;
    rcbench::KernelTimes kernels;
    bool ok = true;
};

// Each round runs every contender for a few frames in a row, so a change of load touches all of them alike,
// while each runs after itself: a turn starts with a frame that is not kept, since the thread pool of the
// contender before (OpenCV's TBB workers spin for a while after their work) would take cores from it.
constexpr int32_t kFramesPerTurn = 5;

template <typename Fn>
void TimeTurn(Fn&& fn, int32_t frames, bool keep, std::vector<double>* out)
{
    fn();
    for (int32_t i = 0; i < frames; ++i) {
        const double ms = fn();
        if (keep) {
            out->push_back(ms);
        }
    }
}

void MeasureFrames(const FrameShape& shape, const Options& opt, const std::string& kernelDir, Row* row)
{
    rcbench::DmaFrame frame(shape);
    if (!frame.Valid()) {
        row->ok = false;
        return;
    }
    rcbench::CpuPeers peers(shape, opt.angle);
    const TagAlgoRotateCropInfo info = rcbench::RecordFor(frame, kernelDir, opt.angle);
    for (int32_t done = -opt.warmup; done < opt.frames;) {
        const bool keep = done >= 0;
        const int32_t n = keep ? std::min(kFramesPerTurn, opt.frames - done) : opt.warmup;
        TimeTurn([&] { return rcbench::TimeFrame(info); }, n, keep, &row->ours);
        TimeTurn([&] { return rcbench::TimeMs([&] { peers.TwoPass(frame.Data()); }); }, n, keep, &row->twoPass);
        TimeTurn([&] { return rcbench::TimeMs([&] { peers.Fused(frame.Data()); }); }, n, keep, &row->fused);
        TimeTurn([&] { return rcbench::TimeMs([&] { peers.MemoryFloor(frame.Data()); }); }, n, keep, &row->floor);
        done += n;
    }
    for (double ms : row->ours) {
        row->ok = row->ok && ms >= 0;
    }
}

void MeasureKernels(const FrameShape& shape, const Options& opt, Row* row)
{
    rcbench::DmaFrame frame(shape);
    rcbench::KernelTimes warm;
    row->ok = row->ok && frame.Valid() && rcbench::TimeKernels(frame, opt.angle, opt.warmup, &warm) &&
              rcbench::TimeKernels(frame, opt.angle, opt.frames, &row->kernels);
}

void PrintLine(const char* label, const Summary& s, const Summary* ours)
{
    std::printf("  %-34s %8.2f  [%7.2f .. %7.2f]", label, s.median, s.p10, s.p90);
    if (ours != nullptr && s.median > 0) {
        std::printf("   ours/peer %5.2f", ours->median / s.median);
    }
    std::printf("\n");
}

// What the component's frames cost beyond the two kernels' own run: each frame of the row's first pass (no
// profiling, so the frame waits as a camera host's does) less the kernels' medians of its second pass (whose
// kernel calls each wait for their kernel: their frames' times would count those waits as well).
std::vector<double> OutsideTheKernels(const std::vector<double>& frames, const Summary& rotate, const Summary& resize)
{
    std::vector<double> outside;
    for (double ms : frames) {
        outside.push_back(ms - rotate.median - resize.median);
    }
    return outside;
}

void PrintRow(const FrameShape& shape, const Row& row)
{
    const Summary ours = rcbench::Summarise(row.ours);
    const Summary rotate = rcbench::Summarise(row.kernels.rotate);
    const Summary resize = rcbench::Summarise(row.kernels.resize);
    std::printf("\n%s%s\n", shape.Name().c_str(), row.ok ? "" : "  (FAILED)");
    std::printf("  %-34s %8s  [%7s .. %7s]\n", "ms per frame", "median", "p10", "p90");
    PrintLine("rotate-crop (AlgoRotateCrop)", ours, nullptr);
    PrintLine("  rotation kernel", rotate, nullptr);
    PrintLine("  crop-and-rescale kernel", resize, nullptr);
    PrintLine("  outside the kernels", rcbench::Summarise(OutsideTheKernels(row.ours, rotate, resize)), nullptr);
    PrintLine("OpenCV two passes", rcbench::Summarise(row.twoPass), &ours);
    PrintLine("OpenCV fused warp + copy back", rcbench::Summarise(row.fused), &ours);
    PrintLine("memory floor (two parallel copies)", rcbench::Summarise(row.floor), &ours);
}

bool ReportStartup(const FrameShape& shape, const Options& opt, const std::string& workDir)
{
    const std::string cache = workDir + "/pocl-cache";
    rcbench::StartupTimes cold, warm;
    const bool ok = rcbench::ProbeStartup(shape, opt.angle, cache, &cold) &&
                    rcbench::ProbeStartup(shape, opt.angle, cache, &warm);
    std::printf("\nStart-up, %s, each in a new process (ms)%s\n", shape.Name().c_str(), ok ? "" : "  (FAILED)");
    std::printf("  %-44s %8s %12s %8s\n", "", "Init", "first frame", "sum");
    std::printf("  %-44s %8.1f %12.1f %8.1f\n", ".bin cold (empty PoCL cache)", cold.initMs, cold.firstFrameMs,
                cold.initMs + cold.firstFrameMs);
    std::printf("  %-44s %8.1f %12.1f %8.1f\n", ".bin warm (PoCL cache from the cold run)", warm.initMs,
                warm.firstFrameMs, warm.initMs + warm.firstFrameMs);
    return ok;
}

bool ReportMemory(const FrameShape& shape, const Options& opt)
{
    const int32_t frames = opt.quick ? 10 : 100;
    rcbench::MemoryUse use;
    const bool ok = rcbench::ProbeMemory(shape, opt.angle, frames, &use);
    const double frameMb = static_cast<double>(shape.Bytes()) / (1024.0 * 1024.0);
    std::printf("\nMemory, %d frames of %s, in a new process%s\n", frames, shape.Name().c_str(), ok ? "" : "  (FAILED)");
    std::printf("  idle %.1f MB, peak %.1f MB: %.1f MB above idle = %.2f frames of %.1f MB\n", use.idleMb,
                use.peakMb, use.peakMb - use.idleMb, (use.peakMb - use.idleMb) / frameMb, frameMb);
    return ok;
}

std::vector<FrameShape> Shapes(bool quick)
{
    if (quick) {
        return {{{1920, 1080, 1920, rc::FrameFormat::kNv12}}, {{1920, 1080, 1920, rc::FrameFormat::kLuma}}};
    }
    std::vector<FrameShape> shapes;
    for (const rc::FrameFormat format : {rc::FrameFormat::kNv12, rc::FrameFormat::kLuma}) {
        shapes.push_back({{1920, 1080, 1920, format}});
        shapes.push_back({{4000, 3000, 4096, format}});
        shapes.push_back({{4096, 3072, 4096, format}});
    }
    // An odd width beside the even one below it: the odd one should cost no more.
    shapes.push_back({{3594, 3722, 3594, rc::FrameFormat::kNv12}});
    shapes.push_back({{3595, 3722, 3595, rc::FrameFormat::kNv12}});
    return shapes;
}

bool RunAll(const Options& opt, const std::string& kernelDir, const std::string& workDir)
{
    const std::string props = workDir + "/properties";
    setenv("ROTATE_CROP_SYSPROP", props.c_str(), 1);
    setenv("ROTATE_CROP_HILOG", (workDir + "/hilog.txt").c_str(), 1);
    WriteProperties(props, false);
    std::printf("rotate-crop-bench: %.1f degrees, %d frames per row after %d warm-up; %u hardware threads, OpenCV "
                "%s on %d threads; load %s\n",
                opt.angle, opt.frames, opt.warmup, std::thread::hardware_concurrency(), CV_VERSION,
                cv::getNumThreads(), LoadText().c_str());
    const std::vector<FrameShape> shapes = Shapes(opt.quick);
    bool ok = ReportStartup(shapes.front().Yuv() && opt.quick ? shapes.front() : kTwelveMegapixel, opt,
                            workDir);
    ok = ReportMemory(opt.quick ? shapes.front() : kTwelveMegapixel, opt) && ok;
    std::vector<Row> rows(shapes.size());
    // Each row's frames and then its kernels, with the profiler off and then on (the switch is read when the
    // instance comes up): the two passes a row's split is made of run one after the other, under one load.
    bool started = true;
    for (size_t i = 0; i < shapes.size() && started; ++i) {
        for (const bool profiler : {false, true}) {
            WriteProperties(props, profiler);
            rcbench::DmaFrame first(shapes[i]);
            const rcbench::StartedComponent component(rcbench::RecordFor(first, kernelDir, opt.angle));
            started = started && component.Ok();
            if (started && profiler) {
                MeasureKernels(shapes[i], opt, &rows[i]);
            } else if (started) {
                MeasureFrames(shapes[i], opt, kernelDir, &rows[i]);
            }
        }
    }
    ok = ok && started;
    for (size_t i = 0; i < shapes.size(); ++i) {
        PrintRow(shapes[i], rows[i]);
        ok = ok && rows[i].ok;
    }
    // Where the 1080p frames' time outside the kernels goes.
    WriteProperties(props, false);
    for (const FrameShape& shape : shapes) {
        if (shape.width == 1920 && shape.height == 1080) {
            ok = rcbench::ReportLaunchTimeline(shape, opt.angle, opt.quick ? 4 : 200, kernelDir) && ok;
        }
    }
    std::printf("\nload at the end %s\n", LoadText().c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string exeDir = ExecutableDir();
    const std::string root = EnvOr("ROTATE_CROP_ROOT", exeDir + "/../root");
    setenv("ROTATE_CROP_ROOT", root.c_str(), 1);
    const std::string kernelDir = EnvOr("ROTATE_CROP_KERNEL_DIR", exeDir + "/../kernels") + "/";
    const int probe = rcbench::RunProbe(argc, argv, kernelDir);
    if (probe >= 0) {
        return probe;
    }
    Options opt;
    if (!ParseOptions(argc, argv, &opt)) {
        return 2;
    }
    for (const FrameShape& shape : Shapes(opt.quick)) {
        if (!rcbench::HasCropRect(shape, opt.angle)) {
            std::fprintf(stderr,
                         "rotate-crop-bench: at %.1f degrees a %s frame has no picture-only rectangle inside it (the "
                         "component refuses such frames); take a smaller angle\n",
                         opt.angle, shape.Name().c_str());
            return 2;
        }
    }
    const std::string workDir = MakeWorkDir();
    if (workDir.empty()) {
        std::fprintf(stderr, "rotate-crop-bench: cannot create a scratch directory\n");
        return 1;
    }
    const bool ok = RunAll(opt, kernelDir, workDir);
    std::system(("rm -rf '" + workDir + "'").c_str());
    if (!ok) {
        std::fprintf(stderr, "rotate-crop-bench: a run failed (its system log was in the scratch directory)\n");
    }
    return ok ? 0 : 1;
}

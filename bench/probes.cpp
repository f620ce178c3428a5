/*
 * Takes each measurement in a fresh copy of this program and reads the result back through a pipe.
 * ProbeStartup and ProbeMemory write the arguments with ShapeArgs and call RunChild; in the child,
 * RunProbe reads them with ParseShape, runs the probe and prints a tag with two numbers. The
 * argument order, the tags and the count of numbers must therefore change on both sides together.
 */
#include "probes.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "bench_stats.h"
#include "component_runs.h"

namespace rcbench {

namespace {

std::string SelfPath()
{
    char buf[4096] = {};
    // readlink adds no terminator, so the length it returns sets the string's end; a failure gives
    // an empty path.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
double StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            // strtod skips the blanks and stops at the unit: "VmRSS:   51200 kB" gives 51200.
            return std::strtod(line.c_str() + prefix.size(), nullptr);
        }
    }
    return -1.0;
}

// Starts the peak resident size afresh at the current one.
void ResetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    // The stream is flushed as it closes on return, so the write goes out before the caller's
    // first frame.
    out << "5";
}

bool ParseShape(char** argv, FrameShape* shape, double* angle)
{
    shape->width = std::atoi(argv[0]);
    shape->height = std::atoi(argv[1]);
    shape->stride = std::atoi(argv[2]);
    shape->format = rc::FormatOf(std::atoi(argv[3]) != 0);
    *angle = std::strtod(argv[4], nullptr);
    return shape->width > 0 && shape->height > 0 && shape->stride >= shape->width;
}

std::string ShapeArgs(const FrameShape& shape, double angle)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%d %d %d %d %.6f", shape.width, shape.height, shape.stride, rc::YuvFlag(shape.format),
                  angle);
    return text;
}

int ProbeStartupChild(const FrameShape& shape, double angle, const std::string& kernelDir)
{
    DmaFrame frame(shape);
    if (!frame.Valid()) {
        return 1;
    }
    const TagAlgoRotateCropInfo info = RecordFor(frame, kernelDir, angle);
    int32_t ret = -1;
    // The frame is allocated beforehand, so this time covers InitRotateComponent alone.
    const double initMs = TimeMs([&] { ret = InitRotateComponent(&info, sizeof(info)); });
    if (ret != ROTATE_CROP_OK) {
        return 1;
    }
    const double firstMs = TimeFrame(info);
    DestoryRotateComponent(&info, sizeof(info));
    std::printf("start %.3f %.3f\n", initMs, firstMs);
    return firstMs < 0 ? 1 : 0;
}

int ProbeMemoryChild(const FrameShape& shape, double angle, int32_t frames, const std::string& kernelDir)
{
    DmaFrame frame(shape);
    if (!frame.Valid()) {
        return 1;
    }
    const TagAlgoRotateCropInfo info = RecordFor(frame, kernelDir, angle);
    const StartedComponent component(info);
    if (!component.Ok()) {
        return 1;
    }
    // Read once the component is up; the reset that follows is there to keep start-up's own peak
    // out of the VmHWM printed at the end.
    const double idleKb = StatusKb("VmRSS");
    ResetPeak();
    for (int32_t i = 0; i < frames; ++i) {
        if (TimeFrame(info) < 0) {
            return 1;
        }
    }
    std::printf("memory %.0f %.0f\n", idleKb, StatusKb("VmHWM"));
    return 0;
}

// Runs this program with args and reads its result line "<tag> a b".
bool RunChild(const std::string& args, const char* tag, double* a, double* b)
{
    const std::string command = "'" + SelfPath() + "' " + args;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    char line[256] = {};
    bool found = false;
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        char word[32] = {};
        // Once found, sscanf is no longer called, so later lines cannot overwrite a and b.
        found = found || (std::sscanf(line, "%31s %lf %lf", word, a, b) == 3 && std::strcmp(word, tag) == 0);
    }
    // pclose comes first so that the child is waited for in either case; a result line counts only
    // with exit code 0.
    return pclose(pipe) == 0 && found;
}

}  // namespace

int RunProbe(int argc, char** argv, const std::string& kernelDir)
{
    FrameShape shape{};
    double angle = 0.0;
    const std::string probe = argc > 1 ? argv[1] : "";
    if (probe == "--probe-start" && argc == 7 && ParseShape(argv + 2, &shape, &angle)) {
        return ProbeStartupChild(shape, angle, kernelDir);
    }
    if (probe == "--probe-memory" && argc == 8 && ParseShape(argv + 2, &shape, &angle)) {
        return ProbeMemoryChild(shape, angle, std::atoi(argv[7]), kernelDir);
    }
    // 2 stands for an unknown probe or one with wrong arguments, so that a mistyped probe is not
    // taken for an ordinary run.
    return probe.compare(0, 8, "--probe-") == 0 ? 2 : -1;
}

bool ProbeStartup(const FrameShape& shape, double angle, const std::string& poclCache, StartupTimes* out)
{
    const char* previous = std::getenv("POCL_CACHE_DIR");
    // Copied, since the setenv below may invalidate the pointer from getenv. The child inherits
    // the changed variable, and the parent's is put back afterwards.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("POCL_CACHE_DIR", poclCache.c_str(), 1);
    const bool ok = RunChild("--probe-start " + ShapeArgs(shape, angle), "start", &out->initMs, &out->firstFrameMs);
    if (previous != nullptr) {
        setenv("POCL_CACHE_DIR", saved.c_str(), 1);
    } else {
        unsetenv("POCL_CACHE_DIR");
    }
    return ok;
}

bool ProbeMemory(const FrameShape& shape, double angle, int32_t frames, MemoryUse* out)
{
    double idleKb = 0.0;
    double peakKb = 0.0;
    if (!RunChild("--probe-memory " + ShapeArgs(shape, angle) + " " + std::to_string(frames), "memory", &idleKb,
                  &peakKb)) {
        return false;
    }
    // Reached only on success, so a failed probe leaves out as it was; 51200 kB gives 50.
    out->idleMb = idleKb / 1024.0;
    out->peakMb = peakKb / 1024.0;
    return true;
}

}  // namespace rcbench

// Measurements that need a process of their own: start-up with a given PoCL cache, and peak memory.
#ifndef ROTATE_CROP_BENCH_PROBES_H
#define ROTATE_CROP_BENCH_PROBES_H

#include <string>

#include "frame_shape.h"

namespace rcbench {

struct StartupTimes {
    double initMs = -1.0;
    double firstFrameMs = -1.0;
};

struct MemoryUse {
    double idleMb = -1.0;  // after InitRotateComponent, with the frame in place
    double peakMb = -1.0;  // highest resident size during the frames
};

// Child side: runs the probe named by argv[1] ("--probe-start" or "--probe-memory") and prints its result
// line; returns the exit code, or -1 when argv names no probe.
int RunProbe(int argc, char** argv, const std::string& kernelDir);

// Parent side: runs this program again as a probe, with POCL_CACHE_DIR set to pocl_cache.
bool ProbeStartup(const FrameShape& shape, double angle, const std::string& poclCache, StartupTimes* out);
bool ProbeMemory(const FrameShape& shape, double angle, int32_t frames, MemoryUse* out);

}  // namespace rcbench

#endif

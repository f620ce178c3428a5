// The machine's OpenCL runs kernels on a pool of worker threads that sleep between launches and are all
// woken for each one. Left free, the system scheduler places each woken worker afresh, and that placement is
// most of what a launch costs beyond its kernel; a launch is shorter with each worker kept on a core of its
// own, as a device GPU's compute units are (docs/kernel-measurements.md). The machine's
// OpenCL does that keeping when its POCL_AFFINITY is 1, pinning worker i to CPU i, and aborts the process
// when a pin is refused. So the driver asks for it only where every pin must succeed.
#ifndef ROTATE_CROP_EMU_OPENCL_WORKER_AFFINITY_H
#define ROTATE_CROP_EMU_OPENCL_WORKER_AFFINITY_H

#include <sched.h>

namespace emu {

// Whether pinning worker i to CPU i cannot fail or take a worker off the CPUs the process was given: the
// process may run on exactly the onlineCpus CPUs 0 .. onlineCpus - 1, and the caller has chosen none of the
// machine OpenCL's own thread settings (its worker count or its pinning).
bool WorkerPinningSafe(const cpu_set_t& allowed, long onlineCpus, bool threadSettingsChosen);

// Whether the environment sets any of the machine OpenCL's thread settings (POCL_AFFINITY,
// POCL_MAX_PTHREAD_COUNT, POCL_PTHREAD_MIN_THREADS).
bool ThreadSettingsChosen();

// Whether the calling thread is the only thread of the process.
bool OnlyThreadOfProcess();

// Held while the machine's OpenCL starts its workers (its first device query): asks it to pin them when
// WorkerPinningSafe holds for this process. The request is taken back at the end, so that no process this
// one starts, perhaps on fewer CPUs, inherits it. The request is an environment variable (the only way the
// machine's OpenCL takes it), and changing the environment while another thread reads it is a data race
// in the C library: so it is made only while the calling thread is the process's only one. The workers
// that the machine's OpenCL starts meanwhile read it before their start-up returns, and never again.
class WorkerPinning {
public:
    WorkerPinning();
    ~WorkerPinning();
    WorkerPinning(const WorkerPinning&) = delete;
    WorkerPinning& operator=(const WorkerPinning&) = delete;

private:
    bool asked_ = false;
};

}  // namespace emu

#endif

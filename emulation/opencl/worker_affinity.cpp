/*
 * Decides whether the machine's OpenCL may be asked to pin its workers, and keeps the request up
 * for the lifetime of a WorkerPinning object. The constructor checks for other threads first, then
 * the CPU mask and the thread settings. The destructor removes the variable only if the
 * constructor set it.
 */
#include "worker_affinity.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

namespace emu {

namespace {

constexpr const char* kPinning = "POCL_AFFINITY";

// The machine OpenCL's settings that decide how many workers it starts and where they run.
constexpr const char* kThreadSettings[] = {kPinning, "POCL_MAX_PTHREAD_COUNT", "POCL_PTHREAD_MIN_THREADS"};

}  // namespace

bool ThreadSettingsChosen()
{
    for (const char* name : kThreadSettings) {
        if (std::getenv(name) != nullptr) {
            return true;
        }
    }
    return false;
}

bool WorkerPinningSafe(const cpu_set_t& allowed, long onlineCpus, bool threadSettingsChosen)
{
    if (threadSettingsChosen || onlineCpus <= 0 || onlineCpus > CPU_SETSIZE ||
        CPU_COUNT(&allowed) != onlineCpus) {
        return false;
    }
    // An equal count is not enough: with 4 CPUs online, a mask of 0, 1, 2 and 5 also counts 4 but
    // lacks CPU 3.
    for (long cpu = 0; cpu < onlineCpus; ++cpu) {
        if (!CPU_ISSET(static_cast<size_t>(cpu), &allowed)) {
            return false;
        }
    }
    return true;
}

bool OnlyThreadOfProcess()
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return false;
    }
    int threads = 0;
    for (const dirent* entry = readdir(tasks); entry != nullptr; entry = readdir(tasks)) {
        // Skips "." and "..", which leaves one entry per thread.
        threads += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(tasks);
    return threads == 1;
}

WorkerPinning::WorkerPinning()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (OnlyThreadOfProcess() && sched_getaffinity(0, sizeof(allowed), &allowed) == 0 &&
        WorkerPinningSafe(allowed, sysconf(_SC_NPROCESSORS_ONLN), ThreadSettingsChosen())) {
        asked_ = setenv(kPinning, "1", 0) == 0;
    }
}

WorkerPinning::~WorkerPinning()
{
    if (asked_) {
        unsetenv(kPinning);
    }
}

}  // namespace emu

#include <gtest/gtest.h>

#include <initializer_list>

#include "worker_affinity.h"

namespace {

cpu_set_t CpusOf(std::initializer_list<int> cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    return set;
}

// The machine's OpenCL pins worker i to CPU i, one worker an online CPU, and aborts when a pin is refused:
// only a process given exactly CPUs 0 .. n - 1 of n online ones may have it pin.
TEST(EmulatedWorkerAffinityTest, PinsOnlyWhenEveryWorkerGetsACpuOfTheProcess)
{
    struct Case {
        const char* what;
        cpu_set_t allowed;
        long online;
        bool settingsChosen;
        bool safe;
    };
    const Case cases[] = {
        {"all four online CPUs", CpusOf({0, 1, 2, 3}), 4, false, true},
        {"a single CPU machine", CpusOf({0}), 1, false, true},
        {"the first two of four (taskset -c 0,1)", CpusOf({0, 1}), 4, false, false},
        {"two further up (a container's CPU set)", CpusOf({4, 5}), 8, false, false},
        {"as many CPUs as online, but not from 0", CpusOf({1, 2, 3, 4}), 4, false, false},
        {"all online, the caller chose the thread settings", CpusOf({0, 1, 2, 3}), 4, true, false},
        {"no online count", CpusOf({0}), -1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emu::WorkerPinningSafe(c.allowed, c.online, c.settingsChosen), c.safe) << c.what;
    }
}

}  // namespace

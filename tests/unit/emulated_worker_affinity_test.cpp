#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/named_cases.h"
#include "worker_affinity.h"

namespace {

cpu_set_t CpusOf(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(static_cast<size_t>(cpu), &set);
    }
    return set;
}

// The machine's OpenCL pins worker i to CPU i, one worker an online CPU, and aborts when a pin is refused:
// only a process given exactly CPUs 0 .. n - 1 of n online ones may have it pin.
struct PinningCase {
    const char* name;
    std::vector<int> allowed;
    long online;
    bool settingsChosen;
    bool safe;
};

class EmulatedWorkerPinning : public ::testing::TestWithParam<PinningCase> {};

TEST_P(EmulatedWorkerPinning, IsSafeOnlyWhereEveryPinSucceeds)
{
    const PinningCase& c = GetParam();
    EXPECT_EQ(emu::WorkerPinningSafe(CpusOf(c.allowed), c.online, c.settingsChosen), c.safe);
}

INSTANTIATE_TEST_SUITE_P(
    EmulatedWorkerAffinityTest, EmulatedWorkerPinning,
    ::testing::Values(PinningCase{"all_four_online_CPUs", {0, 1, 2, 3}, 4, false, true},
                      PinningCase{"a_single_CPU_machine", {0}, 1, false, true},
                      PinningCase{"the_first_two_of_four_as_taskset_0_1", {0, 1}, 4, false, false},
                      PinningCase{"two_further_up_as_a_container_CPU_set", {4, 5}, 8, false, false},
                      PinningCase{"as_many_as_online_but_not_from_0", {1, 2, 3, 4}, 4, false, false},
                      PinningCase{"all_online_but_the_caller_chose_the_thread_settings", {0, 1, 2, 3}, 4, true, false},
                      PinningCase{"no_online_count", {0}, -1, false, false}),
    rctest::CaseName());

// The request lasts while the workers start and is gone afterwards, so that no child process inherits it.
TEST(EmulatedWorkerAffinityTest, PinningIsAskedOnlyWhileHeld)
{
    if (emu::ThreadSettingsChosen()) {
        GTEST_SKIP() << "the caller chose the machine OpenCL's thread settings";
    }
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    const bool safe =
        emu::OnlyThreadOfProcess() && emu::WorkerPinningSafe(allowed, sysconf(_SC_NPROCESSORS_ONLN), false);
    {
        const emu::WorkerPinning pinning;
        const char* asked = std::getenv("POCL_AFFINITY");
        EXPECT_EQ(asked != nullptr && std::string(asked) == "1", safe);
    }
    EXPECT_EQ(std::getenv("POCL_AFFINITY"), nullptr);
}

// Other threads of a host may read the environment at any time (the system log, the property store): the
// request is not made while any exists, and the environment stays as it was.
TEST(EmulatedWorkerAffinityTest, NoRequestWhileOtherThreadsRunThreads)
{
    if (emu::ThreadSettingsChosen()) {
        GTEST_SKIP() << "the caller chose the machine OpenCL's thread settings";
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool done = false;
    std::thread reader([&] {
        std::unique_lock<std::mutex> lock(mutex);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return started; });
    }
    EXPECT_FALSE(emu::OnlyThreadOfProcess());
    {
        const emu::WorkerPinning pinning;
        EXPECT_EQ(std::getenv("POCL_AFFINITY"), nullptr);
    }
    EXPECT_EQ(std::getenv("POCL_AFFINITY"), nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    cv.notify_all();
    reader.join();
}

}  // namespace

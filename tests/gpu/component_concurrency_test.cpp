// The entry points called from several threads at once, as a camera process serving several streams does:
// every frame comes out exactly as it does when it runs alone, also while other threads start and stop
// their own use of the component.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gpu/component_fixture.h"
#include "guarded_frame.h"
#include "rotate_crop/opencl_parallel_interface.h"

namespace {

using rctest::Bytes;
using rctest::FrameGeometry;
using rctest::HostFrame;

struct Case {
    FrameGeometry geometry;
    double angle;
};

// Small frames of both formats, padded and unpadded, turned both ways.
const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {{64, 48, 64, rctest::kNv12}, 5.0},    {{96, 64, 128, rctest::kLuma}, -3.0},
        {{80, 60, 96, rctest::kNv12}, 12.0},   {{128, 72, 128, rctest::kLuma}, 0.0},
        {{72, 52, 80, rctest::kNv12}, -7.5},   {{48, 48, 64, rctest::kLuma}, 20.0},
        {{100, 76, 100, rctest::kNv12}, 1.25}, {{64, 96, 64, rctest::kLuma}, -15.0},
        {{88, 66, 96, rctest::kNv12}, 9.0},
        {{120, 90, 128, rctest::kLuma}, 2.0},
    };
    return cases;
}

// One frame of a case through AlgoRotateCrop; the frame's bytes afterwards, or a note of the failure.
std::string RunFrame(const Case& c, Bytes* result)
{
    HostFrame frame(c.geometry);
    if (frame.Data() == nullptr) {
        return "no host frame";
    }
    frame.Fill(rctest::TestPicture(c.geometry));
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), c.angle);
    const int32_t ret = AlgoRotateCrop(&info, sizeof(info));
    if (ret != 0) {
        return "AlgoRotateCrop returned " + std::to_string(ret);
    }
    *result = frame.Content();
    return "";
}

int32_t Start()
{
    const HostFrame frame(Cases()[0].geometry);
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 0.0);
    return InitRotateComponent(&info, sizeof(info));
}

int32_t Stop()
{
    TagAlgoRotateCropInfo info{};
    return DestoryRotateComponent(&info, sizeof(info));
}

class ComponentConcurrencyTest : public ::testing::Test {
protected:
    // Each case run alone, on this thread.
    void SetUp() override
    {
        ASSERT_EQ(Start(), 0);
        for (const Case& c : Cases()) {
            Bytes result;
            ASSERT_EQ(RunFrame(c, &result), "");
            alone_.push_back(result);
        }
        ASSERT_EQ(Stop(), 0);
    }
    void TearDown() override { vxa_dmabuf_release_pool(); }

    // Frames first..first+count of a thread's sequence; the first mismatch or failure, else "".
    std::string RunFrames(int thread, int first, int count) const
    {
        for (int k = first; k < first + count; ++k) {
            const size_t index = static_cast<size_t>(thread * 7 + k) % Cases().size();
            Bytes result;
            const std::string failure = RunFrame(Cases()[index], &result);
            if (!failure.empty()) {
                return "frame " + std::to_string(k) + ": " + failure;
            }
            if (result != alone_[index]) {
                return "frame " + std::to_string(k) + " (case " + std::to_string(index) + ") differs";
            }
        }
        return "";
    }

    // Threads 0..count-1 each run frames 0..frames-1 of their sequence; failures[t] is thread t's note.
    std::vector<std::thread> StartStreams(int count, int frames, std::vector<std::string>& failures) const
    {
        failures.assign(static_cast<size_t>(count), "");
        std::vector<std::thread> threads;
        for (int t = 0; t < count; ++t) {
            std::string& note = failures[static_cast<size_t>(t)];
            threads.emplace_back([this, t, frames, &note] { note = RunFrames(t, 0, frames); });
        }
        return threads;
    }

    static void JoinAndExpectExact(std::vector<std::thread>& threads, const std::vector<std::string>& failures)
    {
        for (std::thread& th : threads) {
            th.join();
        }
        for (size_t t = 0; t < failures.size(); ++t) {
            EXPECT_EQ(failures[t], "") << "thread " << t;
        }
    }

    std::vector<Bytes> alone_;
};

TEST_F(ComponentConcurrencyTest, EightThreadsOfFiftyFramesEachGetTheSingleThreadedResult)
{
    constexpr int kThreads = 8;
    constexpr int kFrames = 50;
    ASSERT_EQ(Start(), 0);
    std::vector<std::string> failures;
    std::vector<std::thread> threads = StartStreams(kThreads, kFrames, failures);
    JoinAndExpectExact(threads, failures);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(GetOpenCL(), nullptr);
}

// One stream whose frames all fail (its descriptor cannot be imported) beside streams that work: the failing
// caller's clean-up after each frame touches nothing of the others.
TEST_F(ComponentConcurrencyTest, AFailingStreamLeavesTheOthersExact)
{
    constexpr int kThreads = 4;
    constexpr int kFrames = 30;
    ASSERT_EQ(Start(), 0);
    std::vector<std::string> failures;
    std::vector<std::thread> threads = StartStreams(kThreads, kFrames, failures);
    const FrameGeometry g = Cases()[0].geometry;
    rctest::GuardedFrame bad(g.Bytes());
    bad.ReportShareFd(0);
    int refused = 0;
    for (int k = 0; k < kFrames; ++k) {
        const TagAlgoRotateCropInfo info = rctest::RecordFor(bad.Data(), bad.Ibuf(), g, rctest::KernelDir(), 5.0);
        refused += AlgoRotateCrop(&info, sizeof(info)) == -990 ? 1 : 0;
    }
    JoinAndExpectExact(threads, failures);
    EXPECT_EQ(refused, kFrames);
    EXPECT_TRUE(bad.FenceIntact());
    EXPECT_EQ(Stop(), 0);
}

// Threads that start and stop the component around their own frames, with no reference held for them by
// anyone else: the instance may go down and come up again between their rounds, never under a frame.
TEST_F(ComponentConcurrencyTest, ThreadsPairingTheirOwnStartAndStopStayCorrect)
{
    constexpr int kCyclers = 4;
    constexpr int kRounds = 3;
    constexpr int kFramesPerRound = 4;
    constexpr int kSteady = 2;
    std::vector<std::string> failures(kCyclers + kSteady);
    std::vector<std::thread> threads;
    for (int t = 0; t < kCyclers; ++t) {
        std::string& note = failures[static_cast<size_t>(t)];
        threads.emplace_back([this, t, &note] {
            for (int r = 0; r < kRounds && note.empty(); ++r) {
                if (Start() != 0) {
                    note = "start failed";
                    return;
                }
                note = RunFrames(t, r * kFramesPerRound, kFramesPerRound);
                Stop();
            }
        });
    }
    for (int t = kCyclers; t < kCyclers + kSteady; ++t) {
        std::string& note = failures[static_cast<size_t>(t)];
        threads.emplace_back([this, t, &note] {
            if (Start() != 0) {
                note = "start failed";
                return;
            }
            note = RunFrames(t, 0, kRounds * kFramesPerRound);
            Stop();
        });
    }
    JoinAndExpectExact(threads, failures);
    EXPECT_EQ(GetOpenCL(), nullptr) << "every reference was given back";
}

}  // namespace

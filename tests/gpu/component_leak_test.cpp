// A camera process starts and stops the component again and again for days: a thousand cycles of start,
// frame and stop leave its descriptors where they were, and its memory where the first cycles left it.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>

#include "gpu/component_fixture.h"
#include "gpu_runtime_fixture.h"
#include "rotate_crop/opencl_parallel_interface.h"

namespace {

using rctest::FrameGeometry;
using rctest::HostFrame;

// One full cycle on a fresh frame: the instance is built and destroyed every time.
void Cycle(int i)
{
    static const FrameGeometry kinds[] = {{64, 48, 64, rctest::kNv12}, {48, 32, 64, rctest::kLuma}};
    const FrameGeometry& g = kinds[i % 2];
    HostFrame frame(g);
    frame.Fill(rctest::TestPicture(g));
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 3.0 + i % 5);
    ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
    ASSERT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    ASSERT_EQ(DestoryRotateComponent(&info, sizeof(info)), 0);
    ASSERT_EQ(GetOpenCL(), nullptr);
}

struct Usage {
    int fds;
    long residentKiB;
    long heapBytes;  // allocated and not freed, every malloc arena
    static Usage Now()
    {
        vxa_dmabuf_release_pool();
        return Usage{rctest::OpenFds(), rctest::ResidentKiB(), static_cast<long>(mallinfo2().uordblks)};
    }
};

TEST(ComponentLeaks, ThousandStartFrameStopCyclesStayFlat)
{
    int i = 0;
    auto cycles = [&i](int n) {
        for (const int end = i + n; i < end && !::testing::Test::HasFatalFailure(); ++i) {
            Cycle(i);
        }
    };
    // What the OpenCL platform keeps for the process (compiled kernels, its threads, its caches) is made in
    // the first cycles; the heap settles over the first few hundred. A leak grows the heap in every stretch
    // after that; the free lists that each of the platform's threads keeps count as in use and move it by a
    // few hundred KiB at times on a busy machine, but not in two stretches running: so the smaller of the
    // last two stretches' growths is what must stay small.
    cycles(20);
    const Usage start = Usage::Now();
    cycles(340);
    const Usage first = Usage::Now();
    cycles(330);
    const Usage second = Usage::Now();
    cycles(330);
    const Usage end = Usage::Now();
    EXPECT_EQ(first.fds, start.fds);
    EXPECT_EQ(end.fds, start.fds);
    // Leaking one frame's memory objects, or one instance's handles, per cycle would be far above these.
    EXPECT_LT(std::min(second.heapBytes - first.heapBytes, end.heapBytes - second.heapBytes), 128 * 1024)
        << "heap " << start.heapBytes << " -> " << first.heapBytes << " -> " << second.heapBytes << " -> "
        << end.heapBytes;
    EXPECT_LT(std::min(second.residentKiB - first.residentKiB, end.residentKiB - second.residentKiB), 2048)
        << "resident KiB " << start.residentKiB << " -> " << first.residentKiB << " -> " << second.residentKiB
        << " -> " << end.residentKiB;
}

// Frames that are pieces of ever new DMA buffers while the component stays up: the whole buffers imported
// for them are not all kept, so the memory of buffers the host let go does not pile up.
TEST(ComponentLeaks, PiecesOfEverNewDmaBuffersKeepABoundedCache)
{
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    {
        const HostFrame starter(g);
        const TagAlgoRotateCropInfo info = rctest::RecordFor(starter, rctest::KernelDir(), 5.0);
        ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
    }
    vxa_dmabuf_set_arena_size(16 * 1024);
    for (int i = 0; i < 48; ++i) {
        {
            HostFrame frame(g);
            frame.Fill(rctest::TestPicture(g));
            const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
            ASSERT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
        }
        vxa_dmabuf_release_pool();  // the host unmaps and closes that DMA buffer
    }
    EXPECT_LE(rctest::DmaBufferMappings(), 32) << "DMA buffers still mapped for cached whole-buffer imports";
    TagAlgoRotateCropInfo info{};
    EXPECT_EQ(DestoryRotateComponent(&info, sizeof(info)), 0);
    vxa_dmabuf_set_arena_size(0);
    vxa_dmabuf_release_pool();
    EXPECT_EQ(rctest::SettledDmaBufferMappings(0), 0);
}

}  // namespace

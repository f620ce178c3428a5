// Hosts that are careless or written to break the library: records that lie about their buffer, descriptors
// of another buffer or of a closed or reused fd, an allocator that gives less than asked, two hosts with
// their own allocators, frames that overlap the last stop, dumps to a full file system. None of them may
// crash the library, make it read or write memory beside the host's buffers, or get a wrong frame with 0.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gpu/component_fixture.h"
#include "guarded_frame.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "support/named_cases.h"

namespace {

using rctest::Bytes;
using rctest::FrameGeometry;
using rctest::HostFrame;

const FrameGeometry kFrame{64, 48, 64, rctest::kNv12};

int32_t Start(vxa_algo_mem_allocator_t* allocator = vxa_dmabuf_allocator())
{
    const HostFrame frame(kFrame);
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 0.0, allocator);
    return InitRotateComponent(&info, sizeof(info));
}

int32_t Stop()
{
    TagAlgoRotateCropInfo info{};
    return DestoryRotateComponent(&info, sizeof(info));
}

uint32_t LiveHostBuffers()
{
    vxa_dmabuf_stats_t stats{};
    vxa_dmabuf_get_stats(&stats);
    return stats.live_buffers;
}

// A device root of its own with dumps switched on: the vendor libraries of the build's root, an empty dump
// directory, and a property file.
class DumpRoot {
public:
    DumpRoot()
    {
        const std::string vendor = rctest::EnvOr("ROTATE_CROP_ROOT", "") + "/vendor";
        ok_ = symlink(vendor.c_str(), dir_.File("vendor").c_str()) == 0;
        for (const char* d : {"/data", "/data/vendor", "/data/vendor/camera", "/data/vendor/camera/img"}) {
            ok_ = ok_ && mkdir((dir_.Path() + d).c_str(), 0755) == 0;
        }
        rctest::WriteFile(dir_.File("props.txt"), "vendor.torva.rotatecrop.dump=1\n");
    }
    bool Ok() const { return ok_; }
    const char* Path() const { return dir_.Path().c_str(); }
    std::string Props() const { return dir_.File("props.txt"); }
    std::string Img() const { return dir_.Path() + "/data/vendor/camera/img/"; }
    // Names in the dump directory.
    std::vector<std::string> Dumps() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(Img().c_str())) {
            for (const dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
                if (e->d_name[0] != '.') {
                    names.emplace_back(e->d_name);
                }
            }
            closedir(d);
        }
        return names;
    }

private:
    rctest::TempDir dir_;
    bool ok_ = false;
};

class ComponentHostileHostTest : public ::testing::Test {
protected:
    // One frame on this thread first: the machine's OpenCL compiles the kernels then, and its compiler gives
    // the thread that first uses it a signal stack of its own, which AddressSanitizer cannot take down when
    // a test's thread exits.
    void SetUp() override
    {
        ASSERT_TRUE(rctest::WarmUpComponent());
        log.Clear();
    }
    void TearDown() override
    {
        while (GetOpenCL() != nullptr) {
            Stop();
        }
        vxa_dmabuf_release_pool();
    }

    // One frame with `allocator` giving the temporary frame: the frame fails with code and the line, stays
    // as it was, and every temporary frame has gone back to the host.
    void ExpectTemporaryFrameFault(vxa_algo_mem_allocator_t* allocator, int32_t code, const std::string& line)
    {
        HostFrame frame(kFrame);
        frame.Fill(rctest::TestPicture(kFrame));
        const Bytes before = frame.Content();
        const uint32_t live = LiveHostBuffers();
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0, allocator);
        ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
        EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), code);
        EXPECT_TRUE(log.Contains(line)) << line;
        EXPECT_EQ(frame.Content(), before);
        EXPECT_EQ(LiveHostBuffers(), live) << "the temporary frame went back to the host";
        EXPECT_EQ(Stop(), 0);
    }

    rctest::LogCapture log;
};

constexpr size_t kLyingBytes = 230400;

bool AllBytes(const uint8_t* p, size_t n, uint8_t value)
{
    return std::all_of(p, p + n, [value](uint8_t b) { return b == value; });
}

// With dumps on, a record whose frame is not the buffer its descriptor names: refused before the input
// dump or any stage reads a byte. The guarded buffer faults on any read past it.
struct LyingRecord {
    const char* name;
    // Spoils a record that is honest as it starts: 320x480 NV12 is the frame buffer's 230,400 bytes.
    std::function<void(TagAlgoRotateCropInfo&, rctest::GuardedFrame& frame, rctest::GuardedFrame& other)> lie;
    const char* why;
};

class ComponentLyingRecord : public ComponentHostileHostTest, public ::testing::WithParamInterface<LyingRecord> {};

TEST_P(ComponentLyingRecord, IsRefusedUnread)
{
    DumpRoot root;
    ASSERT_TRUE(root.Ok());
    const rctest::ScopedEnv rootEnv("ROTATE_CROP_ROOT", root.Path());
    const rctest::ScopedEnv propEnv("ROTATE_CROP_SYSPROP", root.Props().c_str());
    ASSERT_EQ(Start(), 0);
    rctest::GuardedFrame frame(kLyingBytes);
    rctest::GuardedFrame other(kLyingBytes);
    ASSERT_NE(frame.Data(), nullptr);
    ASSERT_NE(other.Data(), nullptr);
    TagAlgoRotateCropInfo info =
        rctest::RecordFor(frame.Data(), frame.Ibuf(), {320, 480, 320, rctest::kNv12}, rctest::KernelDir(), 5.0);
    GetParam().lie(info, frame, other);
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), -995);
    EXPECT_TRUE(log.Contains(std::string("RotateCrop record does not match its buffer: ") + GetParam().why));
    EXPECT_TRUE(root.Dumps().empty()) << "nothing of the frame was dumped";
    EXPECT_TRUE(AllBytes(frame.Data(), kLyingBytes, rctest::GuardedFrame::kFence) && frame.FenceIntact());
    EXPECT_TRUE(AllBytes(other.Data(), kLyingBytes, rctest::GuardedFrame::kFence) && other.FenceIntact());
    EXPECT_EQ(Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ComponentHostileHostTest, ComponentLyingRecord,
    ::testing::Values(
        LyingRecord{"shorter_buffer_described_as_640x480",
                    [](TagAlgoRotateCropInfo& r, rctest::GuardedFrame&, rctest::GuardedFrame&) {
                        r.width = 640;
                        r.height = 480;
                        r.stride = 640;
                        r.size = 640 * 720;
                    },
                    "the descriptor's buffer is shorter"},
        LyingRecord{"frame_address_inside_the_buffer",
                    [](TagAlgoRotateCropInfo& r, rctest::GuardedFrame& frame, rctest::GuardedFrame&) {
                        r.srcYuv = frame.Data() + 4096;
                        r.height = 360;
                        r.size = static_cast<int32_t>(kLyingBytes - 4096);
                    },
                    "the descriptor's buffer starts elsewhere"},
        LyingRecord{"descriptor_of_another_buffer",
                    [](TagAlgoRotateCropInfo& r, rctest::GuardedFrame&, rctest::GuardedFrame& other) {
                        r.ibufSrcYuv = other.Ibuf();
                    },
                    "the descriptor's buffer starts elsewhere"},
        LyingRecord{"descriptor_without_its_fd",
                    [](TagAlgoRotateCropInfo&, rctest::GuardedFrame& frame, rctest::GuardedFrame&) {
                        frame.Ibuf()->getShareFD = nullptr;
                    },
                    "the descriptor lacks its DMA-buffer fd"},
        LyingRecord{"descriptor_without_cache_maintenance",
                    [](TagAlgoRotateCropInfo&, rctest::GuardedFrame& frame, rctest::GuardedFrame&) {
                        frame.Ibuf()->invalidateCache = nullptr;
                    },
                    "the descriptor lacks its cache maintenance"},
        LyingRecord{"descriptor_without_its_flush",
                    [](TagAlgoRotateCropInfo&, rctest::GuardedFrame& frame, rctest::GuardedFrame&) {
                        frame.Ibuf()->flushCache = nullptr;
                    },
                    "the descriptor lacks its cache maintenance"},
        LyingRecord{"piece_without_the_id_of_its_buffer",
                    [](TagAlgoRotateCropInfo&, rctest::GuardedFrame& frame, rctest::GuardedFrame&) {
                        frame.Ibuf()->getOffset = [](vxa_ibuf*) { return 4096U; };
                        frame.Ibuf()->getBufferId = nullptr;
                    },
                    "the descriptor lacks the id of its DMA buffer"}),
    rctest::CaseName());

// The host closed the frame's DMA-buffer fd, or closed it and another buffer got its number: the descriptor
// no longer names the frame's buffer, and the frame is refused. With the fd back, the frame runs.
struct LostFd {
    const char* name;
    std::function<void(int fd)> take;
    const char* why;
};

class ComponentLostFd : public ComponentHostileHostTest, public ::testing::WithParamInterface<LostFd> {};

TEST_P(ComponentLostFd, RefusesTheFrameUntilTheFdIsBack)
{
    ASSERT_EQ(Start(), 0);
    HostFrame frame(kFrame);
    frame.Fill(rctest::TestPicture(kFrame));
    const Bytes before = frame.Content();
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
    const int fd = frame.Ibuf()->getShareFD(frame.Ibuf());
    ASSERT_GT(fd, 0);
    const int saved = dup(fd);
    ASSERT_GE(saved, 0);
    GetParam().take(fd);
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), -995);
    ASSERT_EQ(dup2(saved, fd), fd);
    close(saved);
    EXPECT_TRUE(log.Contains(GetParam().why));
    EXPECT_EQ(frame.Content(), before);
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    EXPECT_NE(frame.Content(), before);
    EXPECT_EQ(Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ComponentHostileHostTest, ComponentLostFd,
    ::testing::Values(
        LostFd{"closed", [](int fd) { close(fd); },
               "RotateCrop record does not match its buffer: the descriptor's DMA-buffer fd"},
        LostFd{"reused_by_another_buffer",
               [](int fd) {
                   const int reuse = memfd_create("another-buffer", MFD_CLOEXEC);
                   ASSERT_GE(reuse, 0);
                   ASSERT_EQ(ftruncate(reuse, 3 * 4096), 0);
                   ASSERT_EQ(dup2(reuse, fd), fd);
                   close(reuse);
               },
               "RotateCrop record does not match its buffer: the descriptor's DMA-buffer fd names a buffer of "
               "another size"}),
    rctest::CaseName());

// A host allocator that hands out 4 KiB less than asked (its descriptor says so): the temporary frame is
// refused, nothing runs, and the short buffer goes back to the host.
TEST_F(ComponentHostileHostTest, ShortTemporaryBufferIsRefused)
{
    static vxa_algo_mem_allocator_t shortAllocator = *vxa_dmabuf_allocator();
    shortAllocator.alloc = [](int32_t size, const char* tag, const vxa_mem_attr_t* attr) {
        return vxa_dmabuf_allocator()->alloc(size > 8192 ? size - 4096 : size / 2, tag, attr);
    };
    ExpectTemporaryFrameFault(&shortAllocator, -1000,
                              "allocated buffer is not what was asked: the descriptor's buffer is shorter");
}

// A host allocator whose descriptors misreport the DMA buffer under the temporary frame: an import sized by
// the descriptor would be shorter than what the rotation writes. The buffer is refused and goes back to the
// host, and the frame is untouched.
struct MisreportedDmaBuffer {
    const char* name;
    uint32_t (*total)(uint32_t real);  // the total the descriptor reports
    uint32_t (*offset)(uint32_t real);
    const char* why;
};

class ComponentTemporaryBufferMisreporting : public ComponentHostileHostTest,
                                             public ::testing::WithParamInterface<MisreportedDmaBuffer> {};

TEST_P(ComponentTemporaryBufferMisreporting, IsRefusedAndGoesBack)
{
    static MisreportedDmaBuffer lie{};
    static uint32_t (*realTotal)(vxa_ibuf*) = nullptr;
    static uint32_t (*realOffset)(vxa_ibuf*) = nullptr;
    lie = GetParam();
    static vxa_algo_mem_allocator_t misreporting = *vxa_dmabuf_allocator();
    misreporting.getIbuf = [](void* p) {
        vxa_ibuf* ib = vxa_dmabuf_allocator()->getIbuf(p);
        if (ib != nullptr && realTotal == nullptr) {
            realTotal = ib->getTotalSize;
            realOffset = ib->getOffset;
        }
        if (ib != nullptr) {
            ib->getTotalSize = [](vxa_ibuf* self) { return lie.total(realTotal(self)); };
            ib->getOffset = [](vxa_ibuf* self) { return lie.offset(realOffset(self)); };
        }
        return ib;
    };
    ExpectTemporaryFrameFault(&misreporting, -1000,
                              std::string("allocated buffer is not what was asked: ") + GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    ComponentHostileHostTest, ComponentTemporaryBufferMisreporting,
    ::testing::Values(
        MisreportedDmaBuffer{"total_below_the_fds_buffer", [](uint32_t real) { return real - 4096; },
                             [](uint32_t real) { return real; },
                             "the descriptor's DMA-buffer fd names a buffer of another size"},
        MisreportedDmaBuffer{"piece_past_its_dma_buffer", [](uint32_t real) { return real; },
                             [](uint32_t real) { return real + 4096; },
                             "the descriptor's piece reaches past its DMA buffer"}),
    rctest::CaseName());

// A host allocator whose descriptors lack a function the GPU path calls on the temporary frame: the frame
// fails with the line that names it, untouched, and the temporary frame goes back to the host.
struct LackingSlot {
    const char* name;
    void (*spoil)(vxa_ibuf* ib);
    const char* line;
};

class ComponentTemporaryBufferLacking : public ComponentHostileHostTest,
                                        public ::testing::WithParamInterface<LackingSlot> {};

TEST_P(ComponentTemporaryBufferLacking, FailsTheFrameUntouched)
{
    static void (*spoil)(vxa_ibuf*) = nullptr;
    spoil = GetParam().spoil;
    static vxa_algo_mem_allocator_t lacking = *vxa_dmabuf_allocator();
    lacking.getIbuf = [](void* p) {
        vxa_ibuf* ib = vxa_dmabuf_allocator()->getIbuf(p);
        if (ib != nullptr) {
            spoil(ib);
        }
        return ib;
    };
    ExpectTemporaryFrameFault(&lacking, -990, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    ComponentHostileHostTest, ComponentTemporaryBufferLacking,
    ::testing::Values(LackingSlot{"cache_maintenance", [](vxa_ibuf* ib) { ib->invalidateCache = nullptr; },
                                  "Invalidate: the descriptor has no cache function"},
                      LackingSlot{"dma_buffer_fd", [](vxa_ibuf* ib) { ib->getShareFD = nullptr; },
                                  "GetMemObj: the descriptor lacks its DMA-buffer fd"},
                      LackingSlot{"dma_buffer_size", [](vxa_ibuf* ib) { ib->getTotalSize = nullptr; },
                                  "GetMemObj: the descriptor lacks its DMA buffer's size or offset"}),
    rctest::CaseName());

// Host allocators that count what they gave out and what came back to them.
template <int N>
struct CountingAllocator {
    static inline std::mutex mutex;
    static inline std::set<void*> live;
    static inline int given = 0;
    static inline int foreign = 0;  // frees of buffers this allocator never gave out

    static void* Alloc(int32_t size, const char* tag, const vxa_mem_attr_t* attr)
    {
        void* p = vxa_dmabuf_allocator()->alloc(size, tag, attr);
        std::lock_guard<std::mutex> lock(mutex);
        if (p != nullptr) {
            live.insert(p);
            ++given;
        }
        return p;
    }
    static int Free(void* p, const char* tag, const vxa_mem_attr_t* attr)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (live.erase(p) == 0) {
                ++foreign;
            }
        }
        return vxa_dmabuf_allocator()->free(p, tag, attr);
    }
    static vxa_algo_mem_allocator_t* Record()
    {
        static vxa_algo_mem_allocator_t record{Alloc, Free, vxa_dmabuf_allocator()->getIbuf, nullptr};
        return &record;
    }
};

// Two users in one process, each with its own allocator, each storing its record with its start-up while
// the other's frames run: every temporary frame goes back to the allocator that gave it.
TEST_F(ComponentHostileHostTest, ThreadsOfTwoHostsFreeThroughTheirOwnAllocators)
{
    using A = CountingAllocator<1>;
    using B = CountingAllocator<2>;
    constexpr int kRounds = 6;
    constexpr int kFrames = 6;
    std::atomic<int> failures{0};
    auto host = [&failures](vxa_algo_mem_allocator_t* allocator) {
        for (int r = 0; r < kRounds; ++r) {
            if (Start(allocator) != 0) {
                ++failures;
                return;
            }
            for (int k = 0; k < kFrames; ++k) {
                HostFrame frame(kFrame);
                frame.Fill(rctest::TestPicture(kFrame));
                const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0, allocator);
                failures += AlgoRotateCrop(&info, sizeof(info)) == 0 ? 0 : 1;
            }
            Stop();
        }
    };
    std::thread first(host, A::Record());
    std::thread second(host, B::Record());
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(A::given + B::given, 2 * kRounds * kFrames);
    EXPECT_EQ(A::foreign, 0);
    EXPECT_EQ(B::foreign, 0);
    EXPECT_TRUE(A::live.empty() && B::live.empty()) << "every buffer came back";
}

// The cases of the soak, small so that many frames run, with what each gives when it runs alone.
struct SoakCase {
    FrameGeometry geometry;
    double angle;
    Bytes input;
    Bytes alone;
};

std::vector<SoakCase> SoakCases()
{
    std::vector<SoakCase> cases = {
        {{64, 48, 64, rctest::kNv12}, 5.0, {}, {}},
        {{48, 32, 64, rctest::kLuma}, -7.0, {}, {}},
        {{32, 24, 32, rctest::kNv12}, 12.0, {}, {}}};
    for (SoakCase& c : cases) {
        c.input = rctest::TestPicture(c.geometry);
        HostFrame frame(c.geometry);
        frame.Fill(c.input);
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), c.angle);
        EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
        c.alone = frame.Content();
    }
    return cases;
}

// Eight threads run frames with no reference of their own while four threads start and stop the component
// in a loop, for ten seconds: the instance goes down and comes up under running frames. Every frame gives
// 0 with the frame it gives alone, or -994 with the frame untouched.
TEST_F(ComponentHostileHostTest, SoakThreadsRunFramesWhileOthersStartAndStop)
{
    ASSERT_EQ(Start(), 0);
    const std::vector<SoakCase> cases = SoakCases();
    ASSERT_EQ(Stop(), 0);
    constexpr int kFrameThreads = 8;
    constexpr int kCyclers = 4;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::atomic<int> done{0};
    std::atomic<int> refused{0};
    std::atomic<int> wrong{0};
    std::mutex noteMutex;
    std::string note;
    std::vector<std::thread> threads;
    for (int t = 0; t < kFrameThreads; ++t) {
        threads.emplace_back([&, t] {
            for (size_t k = static_cast<size_t>(t); std::chrono::steady_clock::now() < end; ++k) {
                const SoakCase& c = cases[k % cases.size()];
                HostFrame frame(c.geometry);
                frame.Fill(c.input);
                const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), c.angle);
                const int32_t ret = AlgoRotateCrop(&info, sizeof(info));
                const Bytes got = frame.Content();
                if ((ret == 0 && got == c.alone) || (ret == -994 && got == c.input)) {
                    (ret == 0 ? done : refused)++;
                    continue;
                }
                ++wrong;
                std::lock_guard<std::mutex> lock(noteMutex);
                note = "code " + std::to_string(ret) + (ret == 0 || ret == -994 ? " with a wrong frame" : "");
            }
        });
    }
    for (int t = 0; t < kCyclers; ++t) {
        threads.emplace_back([&] {
            while (std::chrono::steady_clock::now() < end) {
                if (Start() != 0) {
                    ++wrong;
                    return;
                }
                std::this_thread::yield();
                Stop();
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0) << note;
    EXPECT_GT(done.load(), 0);
    RecordProperty("frames_done", done.load());
    RecordProperty("frames_refused", refused.load());
    EXPECT_EQ(GetOpenCL(), nullptr);
    // A frame after the last reference: -994, untouched.
    const SoakCase& c = cases[0];
    HostFrame frame(c.geometry);
    frame.Fill(c.input);
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), c.angle);
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), -994);
    EXPECT_EQ(frame.Content(), c.input);
}

// Dumps on, and every dump file of the frame on a full file system (each name leads to /dev/full): one
// warning per file, and the frame itself comes out as it does without dumps.
TEST_F(ComponentHostileHostTest, DumpsOnAFullFileSystemWarnOncePerFile)
{
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    HostFrame frame(kFrame);
    frame.Fill(rctest::TestPicture(kFrame));
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    const Bytes want = frame.Content();

    DumpRoot root;
    ASSERT_TRUE(root.Ok());
    const char* names[] = {"_raw_rotate_cropInput", "_raw_rotate_cropOuput", "_GetOutYuvOutput", "_CropYuvFinalOnput",
                           "_ResizeImageSingleU8_output"};
    for (const char* suffix : names) {
        const std::string file = root.Img() + "isYUV1_w64_h48_s64_" + suffix + ".yuv";
        ASSERT_EQ(symlink("/dev/full", file.c_str()), 0) << file;
    }
    const rctest::ScopedEnv rootEnv("ROTATE_CROP_ROOT", root.Path());
    const rctest::ScopedEnv propEnv("ROTATE_CROP_SYSPROP", root.Props().c_str());
    frame.Fill(rctest::TestPicture(kFrame));
    log.Clear();
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    EXPECT_EQ(frame.Content(), want);
    for (const char* suffix : names) {
        const std::string file = root.Img() + "isYUV1_w64_h48_s64_" + suffix + ".yuv";
        EXPECT_EQ(log.Grep(file + " write error, the file is incomplete!").size(), 1u) << suffix;
    }
    EXPECT_EQ(log.Grep("write error, the file is incomplete!").size(), std::size(names));
    EXPECT_EQ(Stop(), 0);
}

}  // namespace

// Faults of the platform under the entry points: the host allocator, the DMA-buffer descriptors, the vendor
// driver failing one call, damaged program binaries, missing vendor libraries. Each gives its code and its
// lines, leaves the frame as it was where no GPU work reached it, and leaves nothing behind: descriptors,
// mappings of DMA buffers (held by every memory object made over them) and the host's buffers are back to
// what they were once the component is stopped.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gpu/component_fixture.h"
#include "gpu_runtime_fixture.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "support/named_cases.h"

namespace {

using rctest::Bytes;
using rctest::FrameGeometry;
using rctest::HostFrame;

const FrameGeometry kFrame{64, 48, 64, rctest::kNv12};

std::string FakeRoot(const char* name)
{
    return rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/" + name;
}

uint32_t LiveHostBuffers()
{
    vxa_dmabuf_stats_t stats{};
    vxa_dmabuf_get_stats(&stats);
    return stats.live_buffers;
}

struct Footprint {
    int fds;
    int mappings;
    uint32_t buffers;
    // With `like`, waits (a while) for the runtime's late releases to bring the mappings back to its count.
    static Footprint Now(const Footprint* like = nullptr)
    {
        vxa_dmabuf_release_pool();
        const int mappings = rctest::SettledDmaBufferMappings(like == nullptr ? -1 : like->mappings);
        return Footprint{rctest::OpenFds(), mappings, LiveHostBuffers()};
    }
    bool operator==(const Footprint& o) const
    {
        return fds == o.fds && mappings == o.mappings && buffers == o.buffers;
    }
};

std::ostream& operator<<(std::ostream& os, const Footprint& f)
{
    return os << "{fds " << f.fds << ", mappings " << f.mappings << ", host buffers " << f.buffers << "}";
}

int32_t Stop()
{
    TagAlgoRotateCropInfo info{};
    return DestoryRotateComponent(&info, sizeof(info));
}

class ComponentFaultsTest : public ::testing::Test {
protected:
    // One full start, frame and stop first, so that what the OpenCL platform keeps for the process is there
    // before the footprint is taken.
    void SetUp() override
    {
        ASSERT_TRUE(rctest::WarmUpComponent());
        before_ = Footprint::Now();
        log.Clear();
    }
    void TearDown() override
    {
        vxa_dmabuf_set_fault(VXA_DMABUF_FAULT_NONE, 0);
        vxa_dmabuf_set_arena_size(0);
        EXPECT_EQ(GetOpenCL(), nullptr) << "every start was paired with its stop";
        EXPECT_EQ(Footprint::Now(&before_), before_);
    }

    // Starts the component, runs one frame with the fault armed, stops. The frame must come back unchanged
    // unless the fault came after the kernel that writes it had run (untouched false).
    void ExpectFrameFault(const std::function<void()>& arm, int32_t code, const std::vector<std::string>& lines,
                          vxa_algo_mem_allocator_t* allocator = vxa_dmabuf_allocator(), bool untouched = true)
    {
        {
            HostFrame frame(kFrame);
            frame.Fill(rctest::TestPicture(kFrame));
            const Bytes before = frame.Content();
            const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0, allocator);
            ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
            arm();
            EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), code);
            vxa_dmabuf_set_fault(VXA_DMABUF_FAULT_NONE, 0);
            if (untouched) {
                EXPECT_EQ(frame.Content(), before) << "no GPU work reached the frame";
            }
            EXPECT_EQ(Stop(), 0);
        }
        for (const std::string& line : lines) {
            EXPECT_TRUE(log.Contains(line)) << line;
        }
    }

    rctest::LogCapture log;
    Footprint before_{};
};

// A fault armed for one frame, its code and the lines it gives.
struct FrameFault {
    const char* name;
    std::function<void()> arm;
    int32_t code;
    std::vector<std::string> lines;
    size_t arena = 0;  // pieces carved out of DMA buffers of this size; 0: one DMA buffer a frame
    bool untouched = true;  // false: the fault comes after the kernel that writes the frame has run
};

class ComponentFrameFault : public ComponentFaultsTest, public ::testing::WithParamInterface<FrameFault> {
protected:
    void Expect()
    {
        vxa_dmabuf_set_arena_size(GetParam().arena);
        ExpectFrameFault(GetParam().arm, GetParam().code, GetParam().lines, vxa_dmabuf_allocator(),
                         GetParam().untouched);
    }
};

class ComponentMisreportingDescriptor : public ComponentFrameFault {};

TEST_P(ComponentMisreportingDescriptor, IsRefusedAndLeavesNothing) { Expect(); }

const std::vector<std::string> kInvalidFdLines = {"GetMemObj, getShareFD: shared fd is invalid",
                                                  "Call: memory object 0 is null", "run GetOutYuvGPU failed!",
                                                  "RotateWarpLinearAlgo failed. ret:-990"};

INSTANTIATE_TEST_SUITE_P(
    ComponentFaultsTest, ComponentMisreportingDescriptor,
    ::testing::Values(
        FrameFault{"fd_0", [] { vxa_dmabuf_set_fault(VXA_DMABUF_FAULT_SHARE_FD, 0); }, -990, kInvalidFdLines},
        FrameFault{"fd_minus_1", [] { vxa_dmabuf_set_fault(VXA_DMABUF_FAULT_SHARE_FD, -1); }, -990,
                   kInvalidFdLines},
        // A DMA buffer larger than its fd's is refused before anything is imported.
        FrameFault{"total_size_beyond_the_fds_buffer",
                   [] { vxa_dmabuf_set_fault(VXA_DMABUF_FAULT_TOTAL_SIZE, 1 << 20); },
                   -995,
                   {"RotateCrop record does not match its buffer: the descriptor's DMA-buffer fd names a buffer "
                    "of another size."}},
        // A piece at an offset the device cannot start a sub-buffer at: its parent is imported, the piece
        // is not.
        FrameFault{"piece_at_an_offset_of_64",
                   [] { vxa_dmabuf_set_fault(VXA_DMABUF_FAULT_OFFSET, 64); },
                   -990,
                   {"GetMemObj, clCreateSubBuffer: ", "Call: memory object 0 is null"},
                   1 << 20}),
    rctest::CaseName());

// The temporary frame cannot be had: nothing runs, and the host's buffer goes back to it.
struct FailingAllocator {
    const char* name;
    void (*spoil)(vxa_algo_mem_allocator_t&);
    const char* line;
};

class ComponentFailingAllocator : public ComponentFaultsTest,
                                  public ::testing::WithParamInterface<FailingAllocator> {};

TEST_P(ComponentFailingAllocator, RefusesTheFrameForWantOfMemory)
{
    static vxa_algo_mem_allocator_t spoilt;  // the library may hold it until its next start
    spoilt = *vxa_dmabuf_allocator();
    GetParam().spoil(spoilt);
    ExpectFrameFault([] {}, -1000, {GetParam().line}, &spoilt);
}

INSTANTIATE_TEST_SUITE_P(
    ComponentFaultsTest, ComponentFailingAllocator,
    ::testing::Values(
        FailingAllocator{"no_descriptor_getter", [](vxa_algo_mem_allocator_t& a) { a.getIbuf = nullptr; },
                         "getIbuf is NULL , pls checkout your mem_allocator version."},
        FailingAllocator{"no_descriptor",
                         [](vxa_algo_mem_allocator_t& a) {
                             a.getIbuf = [](void*) -> vxa_ibuf* { return nullptr; };
                         },
                         "DriverMemMalloc get ibuf fail p:"},
        FailingAllocator{"no_memory",
                         [](vxa_algo_mem_allocator_t& a) {
                             a.alloc = [](int32_t, const char*, const vxa_mem_attr_t*) -> void* { return nullptr; };
                         },
                         "allocate buffer is failed for driver_mem_malloc."}),
    rctest::CaseName());

// The vendor driver fails one call while everything else works.
class ComponentFailingDriverCall : public ComponentFrameFault {
protected:
    void TearDown() override
    {
        unsetenv("ROTATE_CROP_FAKE_FAIL");
        ComponentFrameFault::TearDown();
    }
};

TEST_P(ComponentFailingDriverCall, FailsTheFrameAndLeavesNothing)
{
    const rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_failing").c_str());
    Expect();
}

FrameFault FailingCall(const char* name, const char* call, std::vector<std::string> lines, size_t arena = 0,
                       bool untouched = true)
{
    return FrameFault{name, [call] { setenv("ROTATE_CROP_FAKE_FAIL", call, 1); }, -990, std::move(lines), arena,
                      untouched};
}

INSTANTIATE_TEST_SUITE_P(
    ComponentFaultsTest, ComponentFailingDriverCall,
    ::testing::Values(
        FailingCall("import", "clImportMemoryARM",
                    {"GetMemObj, clImportMemoryARM: Out of resources", "Call: memory object 0 is null"}),
        FailingCall("rotation_launch", "clEnqueueNDRangeKernel=GetOutYuvGPU",
                    {"Call, clEnqueueNDRangeKernel: Out of resources", "run GetOutYuvGPU failed!"}),
        // The rotation, left on the queue, ran into the temporary frame and is waited for; the frame itself
        // is only written by the rescale.
        FailingCall("rescale_launch", "clEnqueueNDRangeKernel=ResizeImageSingleU8New",
                    {"Call, clEnqueueNDRangeKernel: Out of resources", "run ResizeImageSingleU8New failed!",
                     "[CropYuvFinal]: ResizeImageSingleU8GPUNew error!", "CropYUV failed,return -990"}),
        // The frame's one wait covers both kernels: the queue reports the failure after the rescale has run,
        // and it is the rescale's.
        FailingCall("finish", "clFinish",
                    {"Finish, clFinish: Out of resources", "FinishAndInvalidate: failed to finish",
                     "FinishAndInvalidate is failed. kernelName: ResizeImageSingleU8New",
                     "[CropYuvFinal]: ResizeImageSingleU8GPUNew error!", "CropYUV failed,return -990"},
                    0, false),
        // Pieces of one DMA buffer: the sub-buffer of the frame's piece is refused.
        FailingCall("sub_buffer_of_a_piece", "clCreateSubBuffer",
                    {"GetMemObj, clCreateSubBuffer: Out of resources", "Call: memory object 0 is null"}, 1 << 20)),
    rctest::CaseName());

// The driver has no memory for the frame's import: the frame is refused as any allocation that failed.
TEST_F(ComponentFaultsTest, ImportOutOfMemoryIsNoMemory)
{
    const rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_failing").c_str());
    ExpectFrameFault([] { setenv("ROTATE_CROP_FAKE_FAIL", "clImportMemoryARM=memory", 1); }, -1000,
                     {"GetMemObj, clImportMemoryARM: Out of host memory", "RotateWarpLinearAlgo failed. ret:-1000"});
    unsetenv("ROTATE_CROP_FAKE_FAIL");
}

// A frame whose completion failed, then a new frame where the old one was: the new frame's pixels are used,
// not those of an object kept over the old DMA buffer.
TEST_F(ComponentFaultsTest, FailedCompletionKeepsNothingForTheNextFrame)
{
    const rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_failing").c_str());
    rctest::Bytes other = rctest::TestPicture(kFrame);
    for (uint8_t& b : other) {
        b = static_cast<uint8_t>(255 - b);
    }
    auto rotated = [&other](uint8_t* where) {
        HostFrame frame(kFrame);
        frame.Fill(other);
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
        EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
        if (where != nullptr) {
            EXPECT_EQ(frame.Data(), where) << "the host placed the new frame elsewhere";
        }
        return frame.Content();
    };
    uint8_t* first = nullptr;
    {
        HostFrame frame(kFrame);
        frame.Fill(rctest::TestPicture(kFrame));
        first = frame.Data();
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
        ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
        const rctest::ScopedEnv fail("ROTATE_CROP_FAKE_FAIL", "clFinish");
        EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), -990);
    }
    vxa_dmabuf_release_pool();  // the first frame's DMA buffer goes back to the system
    const rctest::Bytes atTheOldPlace = rotated(first);
    const rctest::Bytes elsewhere = rotated(nullptr);
    EXPECT_EQ(atTheOldPlace, elsewhere);
    EXPECT_EQ(Stop(), 0);
}

// A host that gives a new DMA buffer the id of one it has let go: the new buffer's pieces are made from the
// new buffer, not from the whole buffer imported under that id before.
TEST_F(ComponentFaultsTest, ReusedBufferIdNamesAnotherDmaBuffer)
{
    vxa_dmabuf_set_arena_size(16 * 1024);  // every frame a piece of a small DMA buffer of its own
    rctest::Bytes second = rctest::TestPicture(kFrame);
    for (uint8_t& b : second) {
        b = static_cast<uint8_t>(255 - b);
    }
    auto run = [](const rctest::Bytes& picture) {
        HostFrame frame(kFrame);
        frame.Fill(picture);
        const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
        EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
        return frame.Content();
    };
    {
        const HostFrame starter(kFrame);
        const TagAlgoRotateCropInfo info = rctest::RecordFor(starter, rctest::KernelDir(), 5.0);
        ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
    }
    vxa_dmabuf_release_pool();
    const rctest::Bytes want = run(second);
    vxa_dmabuf_release_pool();
    vxa_dmabuf_set_fault(VXA_DMABUF_FAULT_BUFFER_ID, 7);
    run(rctest::TestPicture(kFrame));
    vxa_dmabuf_release_pool();  // that DMA buffer is gone; the next one gets its id
    EXPECT_EQ(run(second), want);
    vxa_dmabuf_set_fault(VXA_DMABUF_FAULT_NONE, 0);
    EXPECT_EQ(Stop(), 0);
}

// Start-up faults: -994, no instance, nothing kept.
TEST_F(ComponentFaultsTest, ProgramThatFailsToBuild)
{
    const rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_failing").c_str());
    const rctest::ScopedEnv fail("ROTATE_CROP_FAKE_FAIL", "clBuildProgram");
    const HostFrame frame(kFrame);
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
    EXPECT_EQ(InitRotateComponent(&info, sizeof(info)), -994);
    EXPECT_TRUE(log.Contains("BuildProgram, clBuildProgram: Build program failure"));
    EXPECT_TRUE(log.Contains("BuildCLFile fail."));
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), -994) << "no instance to run on";
}

// Damaged copies of the program binary in a directory of their own: refused by the driver, never run.
struct DamagedBinary {
    const char* name;
    std::function<std::string(const std::string& good)> damage;
    const char* line;
};

class ComponentDamagedBinary : public ComponentFaultsTest, public ::testing::WithParamInterface<DamagedBinary> {};

TEST_P(ComponentDamagedBinary, FailsStartUp)
{
    const std::string good = rctest::ReadFile(rctest::KernelDir() + "rotate_crop.bin");
    ASSERT_GT(good.size(), 64u);
    const HostFrame frame(kFrame);
    rctest::TempDir dir;
    rctest::WriteFile(dir.File("rotate_crop.bin"), GetParam().damage(good));
    const std::string directory = dir.Path() + "/";
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, directory, 5.0);
    EXPECT_EQ(InitRotateComponent(&info, sizeof(info)), -994);
    EXPECT_TRUE(log.Contains(GetParam().line));
    EXPECT_TRUE(log.Contains("BuildCLFile fail."));
    EXPECT_EQ(GetOpenCL(), nullptr);
}

std::string Flipped(std::string binary, size_t at)
{
    binary[at] = static_cast<char>(binary[at] ^ 0x40);
    return binary;
}

constexpr const char* kInvalidBinary = "clCreateProgramWithBinary: Invalid binary";

INSTANTIATE_TEST_SUITE_P(
    ComponentFaultsTest, ComponentDamagedBinary,
    ::testing::Values(
        DamagedBinary{"empty", [](const std::string&) { return std::string(); },
                      "BuildBinary: failed to seek, pos = 0"},
        DamagedBinary{"truncated_by_one_byte", [](const std::string& g) { return g.substr(0, g.size() - 1); },
                      kInvalidBinary},
        DamagedBinary{"half", [](const std::string& g) { return g.substr(0, g.size() / 2); }, kInvalidBinary},
        DamagedBinary{"header_only", [](const std::string& g) { return g.substr(0, 24); }, kInvalidBinary},
        DamagedBinary{"ten_bytes", [](const std::string& g) { return g.substr(0, 10); }, kInvalidBinary},
        DamagedBinary{"byte_flipped_in_the_header", [](const std::string& g) { return Flipped(g, 3); },
                      kInvalidBinary},
        DamagedBinary{"byte_flipped_in_the_body", [](const std::string& g) { return Flipped(g, g.size() / 2); },
                      kInvalidBinary},
        DamagedBinary{"longer_by_one_byte", [](const std::string& g) { return g + "x"; }, kInvalidBinary},
        DamagedBinary{"source_text",
                      [](const std::string&) { return std::string("__kernel void GetOutYuvGPU() {}"); },
                      kInvalidBinary}),
    rctest::CaseName());

// The binary the component finds was made by the device's driver before an update: the driver refuses it,
// and the start fails with its code instead of running a program of another driver.
TEST_F(ComponentFaultsTest, BinaryOfAnEarlierDriverFailsStartUp)
{
    const HostFrame frame(kFrame);
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
    const rctest::ScopedEnv updated("ROTATE_CROP_EMU_DRIVER_VERSION", "driver after an update");
    EXPECT_EQ(InitRotateComponent(&info, sizeof(info)), -994);
    EXPECT_TRUE(log.Contains(kInvalidBinary));
    EXPECT_TRUE(log.Contains("BuildCLFile fail."));
    EXPECT_EQ(GetOpenCL(), nullptr);
}

struct VendorRoot {
    const char* name;
    const char* root;  // a device root under the test build's fakes
};

class ComponentOpenCLLibrary : public ComponentFaultsTest, public ::testing::WithParamInterface<VendorRoot> {};

TEST_P(ComponentOpenCLLibrary, MissingOrIncompleteFailsStartUp)
{
    const HostFrame frame(kFrame);
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
    const rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot(GetParam().root).c_str());
    EXPECT_EQ(InitRotateComponent(&info, sizeof(info)), -994);
    EXPECT_TRUE(log.Contains("Load opencl.so fail."));
    EXPECT_TRUE(log.Contains("InitRotateComponent failed. ret:-994"));
}

INSTANTIATE_TEST_SUITE_P(ComponentFaultsTest, ComponentOpenCLLibrary,
                         ::testing::Values(VendorRoot{"missing", "root_no_opencl"},
                                           VendorRoot{"lacking_one_entry", "root_lacking_one"}),
                         rctest::CaseName());

// Without the vendor property library every switch reads as off; frames run as usual.
TEST(ComponentPropertyLibrary, MissingLibraryLeavesTheSwitchesOff)
{
    rctest::LogCapture log;
    const rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_no_properties").c_str());
    HostFrame frame(kFrame);
    frame.Fill(rctest::TestPicture(kFrame));
    const Bytes before = frame.Content();
    const TagAlgoRotateCropInfo info = rctest::RecordFor(frame, rctest::KernelDir(), 5.0);
    ASSERT_EQ(InitRotateComponent(&info, sizeof(info)), 0);
    EXPECT_EQ(AlgoRotateCrop(&info, sizeof(info)), 0);
    EXPECT_NE(frame.Content(), before);
    EXPECT_EQ(Stop(), 0);
    EXPECT_TRUE(log.Contains("Cannot dlopen /vendor/lib64/libkro_utils.so. reason: "));
    vxa_dmabuf_release_pool();
}

}  // namespace

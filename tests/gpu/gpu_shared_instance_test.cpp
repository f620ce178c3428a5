// The shared instance: reference counting, every start-up failure leaving nothing behind, and a long
// start-up / kernel / shut-down loop that keeps file descriptors and resident memory flat.
#include <atomic>
#include <cstring>
#include <thread>

#include "gpu_call_args.h"
#include "gpu_runtime_fixture.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "support/named_cases.h"

namespace {

// The result is meant for ROTATE_CROP_ROOT, under which the device libraries are then looked up.
std::string FakeRoot(const char* name) { return rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/" + name; }

// One kernel call with a result check, as a stage would make it.
bool RunOnce(unsigned char* in, unsigned char* out, size_t n)
{
    QoC::OpenCL* cl = GetOpenCL();
    // The input goes in by address and the output by its buffer handle, so one call exercises both
    // forms of memory argument.
    QoC::OpenCL::Arg args[] = {rctest::MemPtr(in, n, CL_MEM_READ_ONLY),
                               rctest::MemIbuf(getIBufByAddr(out), CL_MEM_WRITE_ONLY), rctest::Int(1)};
    QoC::OpenCL::WorkGroup wg;
    wg.workDim = 1;
    wg.globalWorkSizes.reset(new size_t[1]{n});
    wg.localWorkSizes.reset(new size_t[1]{0});
    // The order matters: the input is invalidated after the CPU wrote it and before the kernel
    // reads it, and the output is read only after the queue has finished. The chain stops at the
    // first failure, and the null test comes before any use of `cl`. The last byte is compared
    // because it belongs to the last work item; the cast makes 255 + 1 wrap to 0 as it does in a
    // byte.
    return cl != nullptr && cl->GetLocalWorkSizes(wg.globalWorkSizes.get(), wg.localWorkSizes.get(), 1, 0) &&
           cl->Invalidate(in) && cl->Call("add_bytes", wg, args, 3) && cl->FinishAndInvalidate(out) &&
           out[n - 1] == static_cast<unsigned char>(in[n - 1] + 1);
}

class GpuSharedInstance : public ::testing::Test {
protected:
    void SetUp() override { SetMemAllocator(vxa_dmabuf_allocator()); }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may still hold one or more references. Dropping
        // them all keeps the count from leaking into the next test, and the buffer pool is
        // released only once the instance is gone.
        while (GetOpenCL() != nullptr) {
            DestroyOpencl();
        }
        vxa_dmabuf_release_pool();
    }
};

TEST_F(GpuSharedInstance, ReferenceCounting)
{
    rctest::LogCapture log;
    // Destroying without a reference must leave the count at 0 rather than take it below.
    DestroyOpencl();
    EXPECT_TRUE(log.Contains("[DestroyOpencl] g_clCount: 0, g_paral_openclObj addr: (nil)."));
    log.Clear();
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), rctest::RuntimeKernels(), ""));
    EXPECT_TRUE(log.Contains("opencl_parallel_interface.cpp, InitOpencl, "));
    EXPECT_TRUE(log.Contains("[InitOpencl] success. g_clCount: 1"));
    // The empty tuned-file path: two warnings, default sizes.
    EXPECT_TRUE(log.Contains("Warning: Open optimized config file is failed, opencl will run slowly."));
    EXPECT_TRUE(log.Contains("ReadOptimizedLocalWorkSz is failed. Use default one, opencl kernels may run slowly."));
    QoC::OpenCL* first = GetOpenCL();
    ASSERT_NE(first, nullptr);
    // A second reference neither rebuilds nor looks at the paths.
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), "", ""));
    EXPECT_EQ(GetOpenCL(), first);
    // Two calls to InitOpencl need two to DestroyOpencl: this one takes the count from 2 to 1 and
    // the instance stays, the next takes it to 0 and frees it.
    DestroyOpencl();
    EXPECT_EQ(GetOpenCL(), first);
    EXPECT_TRUE(log.Contains("[DestroyOpencl] g_clCount: 1, g_paral_openclObj addr: 0x"));
    log.Clear();
    DestroyOpencl();
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_TRUE(log.Contains("[DestroyOpencl] g_clCount: 0, g_paral_openclObj addr: (nil)."));
}

// One way for the start-up to fail, with the log text it must leave. Null fields keep the normal
// setting, so each row disturbs a single thing.
struct StartFailure {
    const char* name;
    const char* root;        // fake device root, or null for the build's own
    const char* switchName;  // emulated-driver switch, or null
    bool nullAllocator;
    const char* program;     // null: the runtime kernels
    std::vector<const char*> lines;
};

class GpuSharedInstanceStart : public GpuSharedInstance, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(GpuSharedInstanceStart, FailureLeavesNothing)
{
    const StartFailure& c = GetParam();
    // Warm the platform up once, so that what the machine's OpenCL keeps for the process is already there;
    // the system log keeps the file of its destination open, so the count starts with one open too.
    const rctest::LogCapture warmUpLog;
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), rctest::RuntimeKernels(), ""));
    DestroyOpencl();
    // The count includes the directory handle used for counting and the entries for "." and "..",
    // but these are the same in every reading and cancel out in the comparison.
    const int fds = rctest::OpenFds();
    {
        // Without a fake root the present value is set again, so the guard below can be
        // constructed for every row.
        std::string root = c.root != nullptr ? FakeRoot(c.root) : rctest::EnvOr("ROTATE_CROP_ROOT", "");
        rctest::ScopedEnv rootEnv("ROTATE_CROP_ROOT", root.c_str());
        // Rows without a switch set a placeholder variable instead, for the same reason.
        rctest::ScopedEnv switchEnv(c.switchName != nullptr ? c.switchName : "ROTATE_CROP_TEST_UNUSED", "1");
        rctest::LogCapture log;
        EXPECT_FALSE(InitOpencl(c.nullAllocator ? nullptr : vxa_dmabuf_allocator(),
                                c.program != nullptr ? c.program : rctest::RuntimeKernels(), ""));
        EXPECT_EQ(GetOpenCL(), nullptr);
        for (const char* line : c.lines) {
            EXPECT_TRUE(log.Contains(line)) << line;
        }
        // A failed start-up must not have taken a reference, so this call finds the count already
        // at 0.
        DestroyOpencl();
        EXPECT_TRUE(log.Contains("[DestroyOpencl] g_clCount: 0, g_paral_openclObj addr: (nil)."));
        EXPECT_EQ(rctest::OpenFds(), fds);
    }
    // A later start-up is a first one again.
    rctest::LogCapture log;
    // The environment overrides ended with the block above, so this start-up sees the normal root
    // and driver again.
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), rctest::RuntimeKernels(), ""));
    EXPECT_TRUE(log.Contains("[InitOpencl] success. g_clCount: 1"));
}

// Where a row has several lines, the first names the step that failed and the last the start-up
// stage that gave up. A missing clCreateImage stops the library load, whereas a missing
// clImportMemoryARM is reported only from cl->Init.
INSTANTIATE_TEST_SUITE_P(
    GpuSharedInstance, GpuSharedInstanceStart,
    ::testing::Values(
        StartFailure{"null_allocator", nullptr, nullptr, true, nullptr, {"memAllocator is nullptr."}},
        StartFailure{"missing_program", nullptr, nullptr, false, "/nonexistent/rotate_crop.bin",
                     {"BuildBinary, failed to open file: /nonexistent/rotate_crop.bin", "BuildCLFile fail."}},
        StartFailure{"no_OpenCL_library", "root_no_opencl", nullptr, false, nullptr,
                     {"failed to init library: libOpenCL.so", "Load opencl.so fail."}},
        StartFailure{"library_lacking_one_entry", "root_lacking_one", nullptr, false, nullptr,
                     {"failed to load symbol: clCreateImage", "failed to load symbols", "Load opencl.so fail."}},
        StartFailure{"no_GPU_device", nullptr, "ROTATE_CROP_EMU_NO_GPU", false, nullptr,
                     {"Init, clGetDeviceIDs: Device not found", "cl->Init fail."}},
        StartFailure{"no_import_extension", nullptr, "ROTATE_CROP_EMU_NO_IMPORT", false, nullptr,
                     {"failed to load symbol: clImportMemoryARM", "cl->Init fail."}}),
    rctest::CaseName());

TEST_F(GpuSharedInstance, ConcurrentReferencesBalance)
{
    // One reference held throughout, so that the threads only count.
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), rctest::RuntimeKernels(), ""));
    QoC::OpenCL* shared = GetOpenCL();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // Four threads make 50 pairs each, 200 in all, while the count moves between 1 and 5. The
        // empty paths are accepted only because the outer reference keeps it from reaching 0.
        // Failures are summed in an atomic and checked after the joins.
        threads.emplace_back([&failures, shared] {
            for (int i = 0; i < 50; ++i) {
                if (!InitOpencl(vxa_dmabuf_allocator(), "", "") || GetOpenCL() != shared) {
                    ++failures;
                }
                DestroyOpencl();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(GetOpenCL(), shared);
    // A single call must be enough to free the instance; a reference left over from the threads
    // would keep it alive.
    DestroyOpencl();
    EXPECT_EQ(GetOpenCL(), nullptr);
}

TEST_F(GpuSharedInstance, ProfilerPropertyTurnsProfilingOn)
{
    rctest::TempDir dir;
    rctest::WriteFile(dir.File("props.txt"), "persist.vendor.debug.torva.opencl_profiler_switch=1\n");
    // The property has to be in place before InitOpencl, since profiling is chosen when the OpenCL
    // object is initialised.
    rctest::ScopedEnv props("ROTATE_CROP_SYSPROP", dir.File("props.txt").c_str());
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), rctest::RuntimeKernels(), ""));
    constexpr size_t n = 4096;
    auto* in = static_cast<unsigned char*>(MallocAlign(n));
    auto* out = static_cast<unsigned char*>(MallocAlign(n));
    std::memset(in, 1, n);
    rctest::LogCapture log;
    EXPECT_TRUE(RunOnce(in, out, n));
    // One kernel call gives exactly one profiling line.
    EXPECT_EQ(log.Grep("kernel add_bytes ").size(), 1u);
    FreeAlign(in);
    FreeAlign(out);
}

TEST_F(GpuSharedInstance, HundredRoundsStayFlat)
{
    rctest::TempDir dir;
    const std::string bin = dir.File("rotate_crop_runtime.bin");
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), rctest::RuntimeKernels(), ""));
    // The rounds below start from this saved binary, so they do not compile the source each time.
    ASSERT_TRUE(GetOpenCL()->SaveBinary(rctest::RuntimeKernels(), bin));
    DestroyOpencl();

    constexpr size_t n = 1 << 16;
    // The buffers are allocated while no instance exists and outlive all the rounds, so each new
    // instance has to take up memory it has not seen before.
    auto* in = static_cast<unsigned char*>(MallocAlign(n));
    auto* out = static_cast<unsigned char*>(MallocAlign(n));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    std::memset(in, 3, n);
    int fdsAfterWarmUp = 0;
    long rssAfterWarmUp = 0;
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), bin, "")) << round;
        ASSERT_TRUE(RunOnce(in, out, n)) << round;
        // The second call repeats the first on the same instance, when the kernel is already in
        // its cache by name.
        ASSERT_TRUE(RunOnce(in, out, n)) << round;
        DestroyOpencl();
        ASSERT_EQ(GetOpenCL(), nullptr);
        // Rounds 0 to 9 are the warm-up; the baseline is taken after the tenth shut-down and the
        // remaining 90 rounds are measured against it.
        if (round == 9) {
            fdsAfterWarmUp = rctest::OpenFds();
            rssAfterWarmUp = rctest::ResidentKiB();
        }
    }
    EXPECT_EQ(rctest::OpenFds(), fdsAfterWarmUp);
    // 8 MiB over 90 rounds allows about 91 KiB a round. Keeping both 64 KiB buffers resident each
    // time would add 128 * 90 = 11520 KiB and exceed the limit of 8192.
    EXPECT_LT(rctest::ResidentKiB() - rssAfterWarmUp, 8 * 1024) << "resident memory grew by more than 8 MiB";
    FreeAlign(in);
    FreeAlign(out);
}

}  // namespace

// Programs from source and from the binary the object saved, one build per path, the failure lines of
// bad program files, Init's own failures and the kernel cache.
#include <cstring>

#include "gpu_call_args.h"
#include "gpu_runtime_fixture.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "support/named_cases.h"

namespace {

// Runs add_bytes over 64 bytes on the shared instance and returns the output.
std::vector<unsigned char> RunAddBytes()
{
    // The inputs run from 0 to 63 and 11 is added to each, so the largest output is 74 and no byte
    // wraps.
    constexpr size_t n = 64;
    auto* in = static_cast<unsigned char*>(MallocAlign(n));
    auto* out = static_cast<unsigned char*>(MallocAlign(n));
    for (size_t i = 0; i < n; ++i) {
        in[i] = static_cast<unsigned char>(i);
    }
    QoC::OpenCL::Arg args[] = {rctest::MemPtr(in, n, CL_MEM_READ_ONLY),
                               rctest::MemPtr(out, n, CL_MEM_WRITE_ONLY), rctest::Int(11)};
    // No local sizes are given here, unlike in the shared-instance tests, which ask
    // GetLocalWorkSizes for them first.
    QoC::OpenCL::WorkGroup wg;
    wg.workDim = 1;
    wg.globalWorkSizes.reset(new size_t[1]{n});
    std::vector<unsigned char> result;
    // The output is copied only after the queue has finished and the CPU's view of it has been
    // invalidated. If either step fails the vector stays empty, so callers see a failure as a
    // wrong size.
    if (GetOpenCL()->Call("add_bytes", wg, args, 3) && GetOpenCL()->FinishAndInvalidate(out)) {
        result.assign(out, out + n);
    }
    FreeAlign(in);
    FreeAlign(out);
    return result;
}

TEST(GpuProgram, SavedBinaryRunsLikeTheSource)
{
    SetMemAllocator(vxa_dmabuf_allocator());
    rctest::TempDir dir;
    const std::string bin = dir.File("runtime_kernels.bin");
    // A source of its own: the platform's compiler cache is shared by the test processes, and the binary
    // of a program is gathered from that program's cache entry, which another process building the same
    // source may be writing at the time.
    const std::string source = dir.File("saved_binary_kernels.cl");
    // The extra comment line makes the program text unique without changing any kernel.
    rctest::WriteFile(source, rctest::ReadFile(rctest::RuntimeKernels()) + "\n// saved as a binary\n");
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), source, ""));
    std::vector<unsigned char> fromSource = RunAddBytes();
    ASSERT_EQ(fromSource.size(), 64u);
    // 5 + 11 = 16 shows that the kernel really computed something, so the later comparison is not
    // between two equally wrong outputs.
    EXPECT_EQ(fromSource[5], 16);
    // The program is looked up by the path it was built from, and this needs the instance that
    // built it, so saving comes before DestroyOpencl.
    ASSERT_TRUE(GetOpenCL()->SaveBinary(source, bin));
    DestroyOpencl();
    // The instance must be gone here: with a reference still held, the next InitOpencl would
    // ignore its path and the source build would be compared with itself.
    ASSERT_EQ(GetOpenCL(), nullptr);

    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), bin, ""));
    // A failed run returns an empty vector, which cannot equal the 64 bytes from the source build.
    EXPECT_EQ(RunAddBytes(), fromSource);
    DestroyOpencl();
    vxa_dmabuf_release_pool();
}

TEST(GpuProgram, OneBuildPerPath)
{
    rctest::TempDir dir;
    const std::string path = dir.File("once.cl");
    rctest::WriteFile(path, "__kernel void k(__global int* p) { p[0] = 1; }\n");
    // The constructor does the first build of the path, and the log capture below starts after it,
    // so an empty log speaks for the second request alone.
    rctest::DirectOpenCL gpu(false, path);
    ASSERT_TRUE(gpu.ok);
    // A second build of the path would now fail; the path is not built again.
    rctest::WriteFile(path, "this is not OpenCL C");
    rctest::LogCapture log;
    EXPECT_TRUE(gpu.cl.BuildCLFile(path));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_NE(gpu.cl.GetProgram(), nullptr);
}

// One program file that must be refused. The extension of `file` selects the route: .bin is loaded
// as a device binary, .cl is compiled as source, and .txt is rejected before either.
struct BadProgram {
    const char* name;
    const char* file;
    const char* content;  // null: no file
    // Expected pieces of log text. The list must not be empty, because the test reads its last
    // entry again after the second attempt.
    std::vector<const char*> lines;
};

class GpuBadProgram : public ::testing::TestWithParam<BadProgram> {};

TEST_P(GpuBadProgram, FailsWithItsLines)
{
    const BadProgram& c = GetParam();
    // An empty program name makes the fixture skip its own build, so the object is ready but holds
    // no program.
    rctest::DirectOpenCL gpu(false, "");
    ASSERT_TRUE(gpu.ok);
    rctest::TempDir dir;
    const std::string path = dir.File(c.file);
    // Null and "" differ: "" creates a file of zero length, which reaches the seek failure, while
    // null leaves the path absent and reaches the open failure.
    if (c.content != nullptr) {
        rctest::WriteFile(path, c.content);
    }
    rctest::LogCapture log;
    EXPECT_FALSE(gpu.cl.BuildCLFile(path));
    for (const char* line : c.lines) {
        EXPECT_TRUE(log.Contains(line)) << line;
    }
    // A path that failed is no program: asking again fails again, with its lines.
    log.Clear();
    EXPECT_FALSE(gpu.cl.BuildCLFile(path));
    // The log was cleared in between, so this line can only come from the second attempt.
    EXPECT_TRUE(log.Contains(c.lines.back())) << c.lines.back();
    EXPECT_EQ(gpu.cl.GetProgram(), nullptr);
}

// Entries ending in a colon and a space stop where the variable part of the message begins, such
// as a path or an error text.
INSTANTIATE_TEST_SUITE_P(
    GpuProgram, GpuBadProgram,
    ::testing::Values(
        BadProgram{"empty_binary", "empty.bin", "",
                   {"BuildBinary: failed to seek, pos = 0", "BuildCLFile: failed to build opencl kernel from binary"}},
        BadProgram{"foreign_binary", "junk.bin", "not a device binary",
                   {"BuildBinary, clCreateProgramWithBinary: ", "failed to build opencl kernel from binary"}},
        BadProgram{"unknown_extension", "kernels.txt", "__kernel void k() {}", {"BuildCLFile: invalid opencl file "}},
        BadProgram{"source_that_does_not_build", "broken.cl",
                   "__kernel void k(__global int* p) { p[0] = undefined_name; }\n",
                   {"BuildProgram, clBuildProgram: Build program failure", "undefined_name",
                    "BuildCLFile: failed to build opencl kernel from source"}},
        BadProgram{"missing_source", "absent.cl", nullptr,
                   {"BuildSource, failed to open file: ", "failed to build opencl kernel from source"}}),
    rctest::CaseName());

TEST(GpuProgram, EmptyPathsAndUnbuiltProgramsAreRefused)
{
    rctest::DirectOpenCL gpu(false, "");
    ASSERT_TRUE(gpu.ok);
    rctest::TempDir dir;
    rctest::LogCapture log;
    EXPECT_FALSE(gpu.cl.BuildCLFile(""));
    EXPECT_TRUE(log.Contains("BuildCLFile: opencl file path is null"));
    // With nothing built, GetProgram returns null and also logs, which the next line checks.
    EXPECT_EQ(gpu.cl.GetProgram(), nullptr);
    EXPECT_TRUE(log.Contains("GetProgram, program is empty."));
    // A source that failed to build leaves no program to save.
    rctest::WriteFile(dir.File("broken.cl"), "__kernel void k(__global int* p) { p[0] = undefined_name; }\n");
    EXPECT_FALSE(gpu.cl.BuildCLFile(dir.File("broken.cl")));
    EXPECT_FALSE(gpu.cl.SaveBinary(dir.File("broken.cl"), dir.File("out.bin")));
    EXPECT_TRUE(log.Contains("SaveBinary, program not found: "));
}

TEST(GpuProgram, InitOnceAndKernelCacheByName)
{
    rctest::LogCapture log;
    // A bare object without the fixture, so that Init meets a null loader while nothing has been
    // set up yet.
    QoC::OpenCL empty;
    EXPECT_FALSE(empty.Init(nullptr, false));
    EXPECT_TRUE(log.Contains("The input loader is nullptr."));
    EXPECT_EQ(empty.GetContext(), nullptr);

    rctest::DirectOpenCL gpu;
    ASSERT_TRUE(gpu.ok);
    EXPECT_TRUE(gpu.cl.Init(nullptr, false)) << "an initialised object does not look at the loader";
    int32_t status = 0;
    cl_kernel k = gpu.cl.GetKernelByName(gpu.cl.GetProgram(), "add_bytes", status);
    ASSERT_NE(k, nullptr);
    // An arbitrary marker. The next call passes a null program and still gets the same kernel with
    // the marker untouched, so a cached kernel is found by name alone and returned before `status`
    // is written.
    status = 12345;
    EXPECT_EQ(gpu.cl.GetKernelByName(nullptr, "add_bytes", status), k);
    EXPECT_EQ(status, 12345);
    EXPECT_EQ(gpu.cl.GetKernelByName(gpu.cl.GetProgram(), "", status), nullptr);
    EXPECT_TRUE(log.Contains("kernelName is empty"));
    EXPECT_GT(gpu.cl.GetMaxWorkItemSizes(0), 0u);
    EXPECT_TRUE(gpu.cl.IsKernelLocalMemSizeValid(1));
}

TEST(GpuProgram, PerformanceLibraryQueueIsPreferred)
{
    const std::string root = rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/root_qpx";
    // Set before `gpu` is constructed, because the libraries are looked up during its Init, and
    // declared first so that it is restored only after `gpu` is destroyed.
    rctest::ScopedEnv rootEnv("ROTATE_CROP_ROOT", root.c_str());
    rctest::DirectOpenCL gpu;
    ASSERT_TRUE(gpu.ok);
    // RTLD_NOLOAD never loads the library; it yields a handle only if it is already in the
    // process. A non-null result therefore shows that the set-up loaded it and still holds it.
    void* qpx = dlopen((root + "/vendor/lib64/libqpx_be.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(qpx, nullptr);
    auto count = reinterpret_cast<int (*)()>(dlsym(qpx, "QpxFakeCallCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    EXPECT_NE(gpu.cl.GetQueueGPU(), nullptr);
    // Gives back only the reference taken by the dlopen above.
    dlclose(qpx);
}

TEST(GpuProgram, SetAllocatorRefusals)
{
    rctest::DirectOpenCL gpu(false, "");
    ASSERT_TRUE(gpu.ok);
    rctest::LogCapture log;
    EXPECT_FALSE(gpu.cl.SetAllocator(nullptr, vxa_dmabuf_allocator()));
    EXPECT_TRUE(log.Contains("SetAllocator, memAllocator is null"));
    // A refused allocator stays with the caller, which is why this one can live on the stack and
    // why the fixture deletes its own after a refusal.
    rctest::InspectableAllocator refused;
    EXPECT_FALSE(gpu.cl.SetAllocator(&refused, nullptr));
    EXPECT_TRUE(log.Contains("SetAllocator, allocator->Init fail."));
}

// The allocator the object already holds, set again (as a second set-up does): still held once, and working.
TEST(GpuProgram, SetAllocatorAgainKeepsTheAllocator)
{
    rctest::DirectOpenCL gpu(false, "");
    ASSERT_TRUE(gpu.ok);
    ASSERT_TRUE(gpu.cl.SetAllocator(gpu.allocator, vxa_dmabuf_allocator()));
    auto* p = static_cast<unsigned char*>(MallocAlign(4096));
    ASSERT_NE(p, nullptr);
    // A fresh block must still get a memory object through the same allocator, which would fail if
    // setting it again had torn it down.
    EXPECT_NE(gpu.allocator->GetMemObj(gpu.cl.GetContext(), p, 4096, CL_MEM_READ_ONLY, true), nullptr);
    EXPECT_TRUE(gpu.cl.Finish());
    FreeAlign(p);
}

}  // namespace

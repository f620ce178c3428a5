// Kernel calls on real OpenCL through the emulated driver: every argument kind the stages use, images,
// null and matrix arguments, rejected arguments, sync and profiling modes, tuned local sizes.
#include <cstring>
#include <string>
#include <vector>

#include "gpu_call_args.h"
#include "gpu_runtime_fixture.h"
#include "rotate_crop/vxmat.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "support/named_cases.h"

namespace {

using Arg = QoC::OpenCL::Arg;
using WorkGroup = QoC::OpenCL::WorkGroup;

using rctest::Float;
using rctest::HostBuffer;
using rctest::Int;
using rctest::Linear;
using rctest::MemIbuf;
using rctest::MemPtr;

// TearDown runs after the test body's locals are destroyed, so the host buffers have gone back
// through FreeAlign before the pool is released.
class GpuCallTest : public ::testing::Test {
protected:
    void TearDown() override { vxa_dmabuf_release_pool(); }
};

TEST_F(GpuCallTest, PointerDescriptorIntAndFloatArguments)
{
    rctest::DirectOpenCL gpu;
    ASSERT_TRUE(gpu.ok);
    constexpr size_t n = 64;
    HostBuffer in(n);
    // The kernel writes one 32-bit integer per input byte, hence four times the input's size.
    HostBuffer out(n * 4);
    for (size_t i = 0; i < n; ++i) {
        in.data[i] = static_cast<unsigned char>(i * 3);
    }
    std::memset(out.data, 0, out.size);
    // The two buffers take different routes, one as a host pointer and one as a descriptor. The
    // float 2.75 contributes 2 to each sum, as the kernel truncates it.
    Arg args[] = {MemPtr(in.data, n, CL_MEM_READ_ONLY), MemIbuf(out.Ibuf(), CL_MEM_WRITE_ONLY), Int(5), Float(2.75f)};
    WorkGroup wg = Linear(n);
    ASSERT_TRUE(gpu.cl.Call("args_mix", wg, args, 4));
    // One import for each buffer argument stays with the batch until the finish, after which the
    // count is 0.
    EXPECT_EQ(gpu.allocator->Imports(), 2u);
    ASSERT_TRUE(gpu.cl.FinishAndInvalidate(*out.Ibuf()));
    EXPECT_EQ(gpu.allocator->Imports(), 0u);
    for (size_t i = 0; i < n; ++i) {
        // For i = 10 the input byte is 30, so the sum is 5 * 10 + 2 + 30 = 82.
        ASSERT_EQ(out.Ints()[i], static_cast<int32_t>(5 * i + 2 + i * 3)) << i;
    }
}

TEST_F(GpuCallTest, NullPointerArgumentAndMatrixWithMemoryObjectOnDemand)
{
    // This test goes through the process-wide OpenCL object rather than a local one, so it has to
    // pair InitOpencl with DestroyOpencl itself.
    SetMemAllocator(vxa_dmabuf_allocator());
    ASSERT_TRUE(InitOpencl(vxa_dmabuf_allocator(), rctest::RuntimeKernels(), ""));
    QoC::OpenCL* cl = GetOpenCL();
    constexpr size_t n = 32;
    {
        // One row of 128 bytes, room for 32 integers. The enclosing block ends the matrix's life
        // before DestroyOpencl, so its memory object is not left to outlive the runtime.
        VXMat mat(1, 1, n * 4, n * 4, MAT_U8);
        ASSERT_EQ(mat.Create(), 0);
        ASSERT_EQ(mat.GetClMem(), nullptr);
        // The null input adds nothing to the sum, which leaves 2 * i + 1: element 31 is 63.
        Arg args[] = {MemPtr(nullptr, 0, CL_MEM_READ_ONLY), MemPtr(mat.Data(), n * 4, CL_MEM_WRITE_ONLY, &mat),
                      Int(2), Float(1.0f)};
        WorkGroup wg = Linear(n);
        ASSERT_TRUE(cl->Call("args_mix", wg, args, 4));
        // There was no memory object before the call; Call made one and stored it in the matrix
        // passed with the pointer.
        cl_mem made = mat.GetClMem();
        EXPECT_NE(made, nullptr);
        ASSERT_TRUE(cl->FinishAndInvalidate(mat));
        EXPECT_EQ(mat.GetClMem(), made) << "the matrix keeps its own memory object across Finish";
        const int32_t* result = static_cast<const int32_t*>(mat.Data());
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(result[i], static_cast<int32_t>(2 * i + 1)) << i;
        }
    }
    DestroyOpencl();
}

TEST_F(GpuCallTest, RejectedCallsAndArguments)
{
    rctest::DirectOpenCL gpu;
    ASSERT_TRUE(gpu.ok);
    rctest::LogCapture log;
    HostBuffer buf(64);
    WorkGroup wg = Linear(16);
    Arg args[] = {MemPtr(buf.data, 64, CL_MEM_READ_ONLY), Int(0), Int(1)};
    // A call without arguments or without a kernel name is turned down before anything is logged.
    EXPECT_FALSE(gpu.cl.Call("add_bytes", wg, args, 0));
    EXPECT_FALSE(gpu.cl.Call("", wg, args, 3));
    EXPECT_TRUE(log.Lines().empty());

    // An argument type that Call does not handle. The message carries the argument's index, here
    // 1.
    args[1].type = static_cast<QoC::OpenCL::ArgType>(10);
    EXPECT_FALSE(gpu.cl.Call("add_bytes", wg, args, 3));
    EXPECT_TRUE(log.Contains("Call, clSetKernelArg: 1, Invalid arg value"));

    // args[1] still has the bad type, yet the error is about the name: the kernel is created
    // before its arguments are looked at.
    EXPECT_FALSE(gpu.cl.Call("no_such_kernel", wg, args, 3));
    EXPECT_TRUE(log.Contains("Error: clCreateKernel no_such_kernel status=-46"));
    EXPECT_TRUE(log.Contains("Call, clCreateKernel: no_such_kernel, Invalid kernel name"));

    // A stack array has no descriptor in the bridge, so no memory object can be made for argument
    // 0.
    int notFromBridge[16] = {};
    Arg foreign[] = {MemPtr(notFromBridge, sizeof(notFromBridge), CL_MEM_READ_ONLY)};
    EXPECT_FALSE(gpu.cl.Call("add_bytes", wg, foreign, 1));
    EXPECT_TRUE(log.Contains("GetMemObj, buf: "));
    EXPECT_TRUE(log.Contains("Call: memory object 0 is null"));

    Arg image{};
    image.type = QoC::OpenCL::ARG_IMAGE;
    EXPECT_FALSE(gpu.cl.Call("image_copy", wg, &image, 1));
    EXPECT_TRUE(log.Contains("Call: inputBuf is null"));
    // A rejected call may already have imported the arguments before the bad one, so the batch is
    // ended here, while buf still exists.
    gpu.cl.Finish();
}

TEST_F(GpuCallTest, ImageArgumentMadeFromBuffer)
{
    rctest::DirectOpenCL gpu;
    ASSERT_TRUE(gpu.ok);
    constexpr size_t n = 256;
    HostBuffer in(n);
    HostBuffer out(n);
    for (size_t i = 0; i < n; ++i) {
        in.data[i] = static_cast<unsigned char>(255 - i);
    }
    // This object comes from the allocator and belongs to the current batch, so the finish gives
    // it back and the test must not release it.
    cl_mem source = gpu.allocator->GetMemObj(gpu.cl.GetContext(), in.data, n, CL_MEM_READ_ONLY, true);
    ASSERT_NE(source, nullptr);
    Arg args[2] = {};
    args[0].type = QoC::OpenCL::ARG_IMAGE;
    args[0].image.inputBuf = source;
    args[0].image.imageFormat = {CL_R, CL_UNSIGNED_INT8};
    args[0].image.imageType = CL_MEM_OBJECT_IMAGE1D_BUFFER;
    // The width counts pixels. With one 8-bit channel a pixel is one byte, so 256 pixels cover the
    // source exactly.
    args[0].image.imageWidth = n;
    args[0].image.imageFlags = CL_MEM_READ_ONLY;
    args[1] = MemPtr(out.data, n, CL_MEM_WRITE_ONLY);
    WorkGroup wg = Linear(n);
    ASSERT_TRUE(gpu.cl.Call("image_copy", wg, args, 2));
    // The image made for the call is tracked apart from the imports and lasts until the finish.
    EXPECT_EQ(gpu.allocator->Images(), 1u);
    ASSERT_TRUE(gpu.cl.FinishAndInvalidate(out.data));
    EXPECT_EQ(gpu.allocator->Images(), 0u);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(out.data[i], static_cast<unsigned char>(255 - i)) << i;
    }
}

TEST_F(GpuCallTest, SyncModeReturnsAfterTheKernel)
{
    rctest::DirectOpenCL gpu;
    ASSERT_TRUE(gpu.ok);
    gpu.cl.SetSyncEnabled(true);
    constexpr size_t n = 16;
    HostBuffer in(n);
    HostBuffer out(n);
    std::memset(in.data, 40, n);
    // Clearing the output first means that a Call which returned too early would show 0 instead of
    // 40 + 2 = 42.
    std::memset(out.data, 0, n);
    Arg args[] = {MemPtr(in.data, n, CL_MEM_READ_ONLY), MemPtr(out.data, n, CL_MEM_WRITE_ONLY), Int(2)};
    WorkGroup wg = Linear(n);
    ASSERT_TRUE(gpu.cl.Call("add_bytes", wg, args, 3));
    // No finish: in sync mode the result is there when Call returns.
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(out.data[i], 42) << i;
    }
    // The result needed no finish, but the batch's memory objects do: they are given back before
    // the host buffers are freed.
    gpu.cl.Finish();
}

TEST_F(GpuCallTest, ProfilingModeReportsKernelTime)
{
    rctest::DirectOpenCL gpu(true);
    ASSERT_TRUE(gpu.ok);
    rctest::LogCapture log;
    HostBuffer out(64 * 4);
    Arg args[] = {MemPtr(out.data, out.size, CL_MEM_WRITE_ONLY), Int(200000)};
    WorkGroup wg;
    // 8 x 8 is 64 work items, matching the 64 integers of the output, in groups of 8 x 1 that
    // divide the launch evenly.
    wg.workDim = 2;
    wg.globalWorkSizes.reset(new size_t[2]{8, 8});
    wg.localWorkSizes.reset(new size_t[2]{8, 1});
    ASSERT_EQ(gpu.cl.GetKernelDuration(), 0u);
    ASSERT_TRUE(gpu.cl.Call("busy", wg, args, 2));
    // The duration is there without a finish, because a profiled Call waits for its kernel's
    // event.
    EXPECT_GT(gpu.cl.GetKernelDuration(), 0u);
    std::vector<std::string> lines = log.Grep("kernel busy ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("D "), std::string::npos);
    EXPECT_NE(lines[0].find("GWS[8,8]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("LWS[8,1]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" us submit:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" us submit to kernelStart:"), std::string::npos) << lines[0];
    gpu.cl.Finish();
}

// Runs launch_sizes over 1000 x 7 with the chooser's local sizes: every work item inside is marked; returns
// the global and local sizes the kernel saw (x, y each).
std::vector<int32_t> LaunchSizes(QoC::OpenCL& cl)
{
    constexpr int width = 1000;
    constexpr int height = 7;
    HostBuffer sizes(4 * 4);
    HostBuffer marks(width * height * 4);
    std::memset(sizes.data, 0, sizes.size);
    std::memset(marks.data, 0, marks.size);
    Arg args[] = {MemPtr(sizes.data, sizes.size, CL_MEM_WRITE_ONLY), MemPtr(marks.data, marks.size, CL_MEM_WRITE_ONLY),
                  Int(width), Int(height)};
    WorkGroup wg;
    wg.workDim = 2;
    wg.globalWorkSizes.reset(new size_t[2]{width, height});
    // Zeros are placeholders that GetLocalWorkSizes fills in, from a tuned entry for the kernel if
    // there is one.
    wg.localWorkSizes.reset(new size_t[2]{0, 0});
    // EXPECT rather than ASSERT: this function returns a value, and a fatal assertion can only be
    // used where the function returns void.
    EXPECT_TRUE(cl.GetLocalWorkSizes(wg.globalWorkSizes.get(), wg.localWorkSizes.get(), 2, 0));
    EXPECT_TRUE(cl.Call("launch_sizes", wg, args, 4));
    EXPECT_TRUE(cl.FinishAndInvalidate(marks.data));
    for (int i = 0; i < width * height; ++i) {
        if (marks.Ints()[i] != 1) {
            ADD_FAILURE() << "work item " << i << " did not run";
            // Stops at the first gap, so a launch that failed outright does not report 7000
            // errors.
            break;
        }
    }
    return std::vector<int32_t>(sizes.Ints(), sizes.Ints() + 4);
}

TEST_F(GpuCallTest, TunedEntryRoundsTheLaunchUp)
{
    rctest::DirectOpenCL gpu;
    ASSERT_TRUE(gpu.ok);
    ASSERT_TRUE(gpu.cl.InsertOpenCLProfiling2DInfo("launch_sizes", {16, 16}));
    // Each global size goes up to the next multiple of its local size: 1000 to 63 * 16 = 1008, and
    // 7 to 16. The marks buffer still covers 1000 x 7, which is why the kernel is given the real
    // width and height.
    EXPECT_EQ(LaunchSizes(gpu.cl), (std::vector<int32_t>{1008, 16, 16, 16}));
}

// Local sizes beyond what the device or the kernel takes are lowered to the largest that fits (the
// chooser's and the tuned file's alike), with one W line per kernel; sizes that fit stay.
struct LimitedCallCase {
    const char* name;
    const char* deviceSwitch;  // ROTATE_CROP_EMU_MAX_WORK_GROUP, or null
    const char* kernelSwitch;  // ROTATE_CROP_EMU_KERNEL_WORK_GROUP, or null
    std::vector<int> tuned;    // empty: the chooser's sizes
    std::vector<int32_t> launched;  // global x, global y, local x, local y
    // Whether a warning is expected. It stays false when the chooser itself picks a size within
    // the device's limit, as nothing had to be lowered.
    bool lowered;
};

class LimitedCallTest : public GpuCallTest, public ::testing::WithParamInterface<LimitedCallCase> {};

TEST_P(LimitedCallTest, LaunchesWithinTheLimits)
{
    const LimitedCallCase& c = GetParam();
    // Both switches are set before the OpenCL object is made and, as locals go in reverse order,
    // are destroyed after it.
    const rctest::ScopedEnv deviceSwitch("ROTATE_CROP_EMU_MAX_WORK_GROUP", c.deviceSwitch);
    const rctest::ScopedEnv kernelSwitch("ROTATE_CROP_EMU_KERNEL_WORK_GROUP", c.kernelSwitch);
    rctest::DirectOpenCL gpu;
    ASSERT_TRUE(gpu.ok);
    if (!c.tuned.empty()) {
        ASSERT_TRUE(gpu.cl.InsertOpenCLProfiling2DInfo("launch_sizes", c.tuned));
    }
    rctest::LogCapture log;
    EXPECT_EQ(LaunchSizes(gpu.cl), c.launched);
    // The second launch must use the same sizes as the first without adding a warning.
    EXPECT_EQ(LaunchSizes(gpu.cl), c.launched);
    const std::vector<std::string> warnings = log.Grep("kernel launch_sizes: ");
    ASSERT_EQ(warnings.size(), c.lowered ? 1u : 0u) << "one line per kernel, not per call";
    if (c.lowered) {
        EXPECT_NE(warnings[0].find("W "), std::string::npos) << warnings[0];
    }
}

// The chooser's sizes divide the launch: 125 is the largest divisor of 1000 within 128, and 250
// the largest within 256. The tuned 64 x 8 makes 512 items a group, over 256, so x is halved to 32
// and the launch becomes 1024 x 8. The tuned 16 x 8 is exactly 128, which still fits.
INSTANTIATE_TEST_SUITE_P(
    Limits, LimitedCallTest,
    ::testing::Values(LimitedCallCase{"ChooserWithinTheDevice", nullptr, nullptr, {}, {1000, 7, 1000, 1}, false},
                      LimitedCallCase{"ChooserOverTheKernelLimit", nullptr, "128", {}, {1000, 7, 125, 1}, true},
                      LimitedCallCase{"ChooserUnderTheDeviceLimit", "256", nullptr, {}, {1000, 7, 250, 1}, false},
                      LimitedCallCase{"TunedOverTheDeviceLimit", "256", nullptr, {64, 8}, {1024, 8, 32, 8}, true},
                      LimitedCallCase{"TunedWithinTheKernelLimit", nullptr, "128", {16, 8}, {1008, 8, 16, 8}, false}),
    rctest::CaseName());

}  // namespace

// The OpenCL object before Init: every operation that needs a device fails with its line instead of
// touching a missing handle.
#include <gtest/gtest.h>

#include "rotate_crop/opencl.h"
#include "support/test_env.h"

namespace {

TEST(GpuObjectUninitialised, OperationsFailCleanly)
{
    rctest::TempDir dir;
    // The source file really exists, so BuildCLFile below fails for want of a context and not
    // because the file cannot be read.
    rctest::WriteFile(dir.File("k.cl"), "__kernel void k() {}\n");
    rctest::LogCapture log;
    QoC::OpenCL cl;
    EXPECT_EQ(cl.GetContext(), nullptr);
    EXPECT_EQ(cl.GetQueueGPU(), nullptr);
    EXPECT_FALSE(cl.Finish());
    EXPECT_TRUE(log.Contains("Finish, clFinish: Invalid command queue"));
    // The log is not cleared between calls. Each expected text starts with its operation's name,
    // so the earlier Finish line cannot satisfy this check.
    EXPECT_FALSE(cl.FinishAndReadBuffer(nullptr, 0, nullptr));
    EXPECT_TRUE(log.Contains("FinishAndReadBuffer, clFinish: Invalid command queue"));
    EXPECT_FALSE(cl.BuildCLFile(dir.File("k.cl")));
    EXPECT_TRUE(log.Contains("BuildSource, clCreateProgramWithSource: Invalid context"));
    // 0 is CL_SUCCESS, so the error code checked below must have been written by the call.
    int32_t status = 0;
    EXPECT_EQ(cl.GetKernelByName(nullptr, "k", status), nullptr);
    EXPECT_EQ(status, CL_INVALID_PROGRAM);
    QoC::OpenCL::WorkGroup wg;
    QoC::OpenCL::Arg arg{};
    EXPECT_FALSE(cl.Call("k", wg, &arg, 1));
    EXPECT_TRUE(log.Contains("Call: failed to find program for "));
    EXPECT_EQ(cl.GetMemObj(static_cast<unsigned char*>(nullptr), 0, CL_MEM_READ_ONLY, true), nullptr);
    EXPECT_FALSE(cl.ReleaseMemObj(nullptr));
    cl.Release();
    // The duration can still be asked for after Release, and is 0.
    EXPECT_EQ(cl.GetKernelDuration(), 0u);
}

}  // namespace

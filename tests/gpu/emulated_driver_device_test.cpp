/*
 * Checks what the emulated driver reports and accepts as a device: a GPU with the import
 * extension, laid over the machine's own OpenCL device. Environment switches change its answers
 * while the driver is already loaded, so the tests set them for a scope, ask again and compare.
 * The parameterized tests do this for work-group limits, where reported values and accepted
 * enqueues must agree, and for vendor context properties. Another test reads the CPU sets of the
 * process's threads to see where the OpenCL workers may run.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emulated_driver_fixture.h"
#include "worker_affinity.h"
#include "rotate_crop/cl_qcom_hints.h"
#include "rotate_crop_emu/device_info.h"
#include "support/named_cases.h"
#include "support/test_env.h"

namespace {

using rctest::EmulatedDriverTest;

std::string DeviceExtensions(const QoC::OpenCLLoader& cl, cl_device_id device)
{
    // Asks for the length first, then for the text. The extra zero byte keeps the result
    // terminated, and a failed query gives an empty string.
    size_t size = 0;
    EXPECT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_EXTENSIONS, 0, nullptr, &size), CL_SUCCESS);
    std::vector<char> text(size + 1, '\0');
    EXPECT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_EXTENSIONS, size, text.data(), nullptr), CL_SUCCESS);
    return text.data();
}

TEST_F(EmulatedDriverTest, MachineDeviceAnswersAsGpuWithTheImportExtension)
{
    cl_device_type type = 0;
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr), CL_SUCCESS);
    EXPECT_EQ(type, static_cast<cl_device_type>(CL_DEVICE_TYPE_GPU));
    const std::string extensions = DeviceExtensions(cl, device);
    EXPECT_NE(extensions.find("cl_arm_import_memory_dma_buf"), std::string::npos) << extensions;
    // A too small answer buffer is refused as usual.
    char tiny[4];
    // The extension name found above has 28 characters, so the list cannot fit into 4 bytes.
    EXPECT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_EXTENSIONS, sizeof(tiny), tiny, nullptr), CL_INVALID_VALUE);
    EXPECT_FALSE(cl.GetVendorName().empty());
}

// What stands behind the GPU: the machine's own device type, which only this driver is asked for.
TEST_F(EmulatedDriverTest, MachineDeviceTypeIsToldBehindTheGpu)
{
    cl_device_type answered = 0;
    cl_device_type machine = 0;
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(answered), &answered, nullptr), CL_SUCCESS);
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MACHINE_TYPE_RC_EMU, sizeof(machine), &machine, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(answered, static_cast<cl_device_type>(CL_DEVICE_TYPE_GPU));
    // Device types are bit fields and may carry further bits, so the CPU bit is tested instead of
    // the whole value.
    EXPECT_NE(machine & CL_DEVICE_TYPE_CPU, 0u) << "this machine's OpenCL device is PoCL's CPU device";
}

TEST_F(EmulatedDriverTest, SwitchesTakeAwayTheGpuAndTheImportExtension)
{
    {
        rctest::ScopedEnv noGpu("ROTATE_CROP_EMU_NO_GPU", "1");
        // Starts away from zero, so the 0 expected below must have been written by the call.
        cl_uint count = 7;
        EXPECT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 0, nullptr, &count), CL_DEVICE_NOT_FOUND);
        EXPECT_EQ(count, 0u);
        cl_device_type type = 0;
        // The device handle was obtained before the switch was set and can still be queried; it
        // just no longer answers as a GPU.
        ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr), CL_SUCCESS);
        EXPECT_NE(type, static_cast<cl_device_type>(CL_DEVICE_TYPE_GPU));
        EXPECT_EQ(cl.GetVendorName(), "");
    }
    {
        rctest::ScopedEnv noImport("ROTATE_CROP_EMU_NO_IMPORT", "1");
        EXPECT_EQ(cl.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"), nullptr);
        // Searches for the common beginning of the names, so the dma_buf variant must be gone as
        // well.
        EXPECT_EQ(DeviceExtensions(cl, device).find("cl_arm_import_memory"), std::string::npos);
    }
}

// A GPU's work-group limits, lowered by the switches: what the device and its kernels report, and the
// enqueues the driver then refuses as a GPU driver does.
struct WorkGroupLimitCase {
    const char* name;
    const char* deviceSwitch;  // ROTATE_CROP_EMU_MAX_WORK_GROUP, or null
    const char* kernelSwitch;  // ROTATE_CROP_EMU_KERNEL_WORK_GROUP, or null
    size_t deviceLimit;        // 0: the machine device's own answer
    // The size the kernel must report. It is also the largest local size the test expects to be
    // accepted.
    size_t kernelLimit;
};

class EmulatedDriverLimitTest : public EmulatedDriverTest,
                                public ::testing::WithParamInterface<WorkGroupLimitCase> {
protected:
    size_t KernelWorkGroupSize()
    {
        // Looked up by name in the loaded library; decltype borrows the signature from the header
        // without needing the function at link time.
        auto query = reinterpret_cast<decltype(&::clGetKernelWorkGroupInfo)>(
            cl.library->GetSymbolAddress("clGetKernelWorkGroupInfo"));
        // Stays 0 if the function is missing, which matches no case's kernelLimit.
        size_t size = 0;
        EXPECT_NE(query, nullptr);
        if (query != nullptr) {
            EXPECT_EQ(query(kernel, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof(size), &size, nullptr), CL_SUCCESS);
        }
        return size;
    }
    cl_int Enqueue(cl_mem mem, size_t global, size_t local)
    {
        EXPECT_EQ(cl.clSetKernelArg(kernel, 0, sizeof(mem), &mem), CL_SUCCESS);
        const cl_int err = cl.clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr);
        // Waits even after a refused enqueue, so the caller may release the buffer as soon as this
        // returns.
        EXPECT_EQ(cl.clFinish(queue), CL_SUCCESS);
        return err;
    }
};

TEST_P(EmulatedDriverLimitTest, DeviceAndKernelsReportTheLimitsAndLargerGroupsAreRefused)
{
    const WorkGroupLimitCase& c = GetParam();
    // Read before the switches are set, as the reference for cases that leave the device limit
    // alone.
    size_t realGroup = 0;
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(realGroup), &realGroup, nullptr),
              CL_SUCCESS);
    // The largest device limit set below is 256; a machine limit no higher than that would hide
    // whether the switch did anything.
    ASSERT_GT(realGroup, 256u) << "the machine's device allows more than the switches set";
    const rctest::ScopedEnv deviceSwitch("ROTATE_CROP_EMU_MAX_WORK_GROUP", c.deviceSwitch);
    const rctest::ScopedEnv kernelSwitch("ROTATE_CROP_EMU_KERNEL_WORK_GROUP", c.kernelSwitch);
    size_t group = 0;
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(group), &group, nullptr), CL_SUCCESS);
    EXPECT_EQ(group, c.deviceLimit == 0 ? realGroup : c.deviceLimit);
    size_t items[3] = {};
    size_t itemsSize = 0;
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof(items), items, &itemsSize), CL_SUCCESS);
    EXPECT_EQ(itemsSize, sizeof(items));
    for (size_t entry : items) {
        // No dimension may allow more items than a whole group, even when the machine's own answer
        // is passed on.
        EXPECT_LE(entry, group);
        if (c.deviceLimit != 0) {
            EXPECT_EQ(entry, c.deviceLimit);
        }
    }
    // Built with the switches in place. A fatal assertion inside the helper leaves just the
    // helper, so the wrapper is needed to stop the test too.
    ASSERT_NO_FATAL_FAILURE(BuildScaleKernel());
    EXPECT_EQ(KernelWorkGroupSize(), c.kernelLimit);

    // A multiple of each local size tried, 128, 256 and 512, so a refusal comes from the limit and
    // not from an uneven division.
    constexpr size_t n = 1024;
    cl_int err = CL_SUCCESS;
    cl_mem mem = cl.clCreateBuffer(context, CL_MEM_READ_WRITE, n, nullptr, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    // The limit itself passes and its double is refused: with DeviceLimit256, 256 is accepted and
    // 512 is not.
    EXPECT_EQ(Enqueue(mem, n, c.kernelLimit), CL_SUCCESS);
    EXPECT_EQ(Enqueue(mem, n, c.kernelLimit * 2), CL_INVALID_WORK_GROUP_SIZE);
    cl.clReleaseMemObject(mem);
}

// In the last case the kernel switch asks for 512 on a device limited to 128. The lower one wins,
// so 128 is reported and 256 is refused.
INSTANTIATE_TEST_SUITE_P(
    Switches, EmulatedDriverLimitTest,
    ::testing::Values(WorkGroupLimitCase{"DeviceLimit256", "256", nullptr, 256, 256},
                      WorkGroupLimitCase{"KernelLimit128", nullptr, "128", 0, 128},
                      WorkGroupLimitCase{"KernelLimitAboveTheDevices", "128", "512", 128, 128}),
    rctest::CaseName());

// The CPUs each thread of this process may run on.
std::vector<cpu_set_t> ThreadAffinities()
{
    std::vector<cpu_set_t> sets;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        cpu_set_t set;
        CPU_ZERO(&set);
        // Entries in this directory are named by thread id. A thread that has ended since the
        // listing makes the call fail and is left out.
        if (sched_getaffinity(std::atoi(task.path().filename().c_str()), sizeof(set), &set) == 0) {
            sets.push_back(set);
        }
    }
    return sets;
}

// With the driver up, the machine's OpenCL has started its workers: none may run outside the CPUs this process
// was given, and where they are pinned, each keeps to one CPU.
TEST_F(EmulatedDriverTest, WorkersKeepToTheCpusOfTheProcess)
{
    cpu_set_t given;
    // Id 0 means the calling thread, whose CPU set stands for that of the process.
    ASSERT_EQ(sched_getaffinity(0, sizeof(given), &given), 0);
    const std::vector<cpu_set_t> threads = ThreadAffinities();
    long pinnedThreads = 0;
    for (const cpu_set_t& set : threads) {
        cpu_set_t outside;
        // Leaves the CPUs in set that are not in given. With set {1, 2} and given {0, 1}, the XOR
        // is {0, 2} and the AND with set leaves {2}, one CPU too many.
        CPU_XOR(&outside, &set, &given);
        CPU_AND(&outside, &outside, &set);
        EXPECT_EQ(CPU_COUNT(&outside), 0);
        pinnedThreads += CPU_COUNT(&set) == 1 ? 1 : 0;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const char* pinning = std::getenv("POCL_AFFINITY");
    // The driver asks for pinned workers only while they start: the setting is gone again, or the caller's own.
    const bool pinned = pinning != nullptr ? std::string(pinning) == "1"
                                           : emu::WorkerPinningSafe(given, online, emu::ThreadSettingsChosen());
    // With one CPU online a single-CPU set proves nothing. Otherwise at least one pinned thread
    // per online CPU is expected; more are allowed, since other threads may be bound as well.
    if (pinned && online > 1) {
        EXPECT_GE(pinnedThreads, online) << threads.size() << " threads";
    }
}

// The ARM property list needs the address of a callback; the test does not depend on it being
// called.
void CL_CALLBACK PrintCallback(const char*, size_t, size_t, void*) {}

// Context properties of the device drivers, which the machine's OpenCL does not know.
struct DriverProperties {
    const char* name;
    bool arm;  // the ARM printf properties, else the Qualcomm performance and priority hints
};

class EmulatedDriverProperties : public EmulatedDriverTest,
                                 public ::testing::WithParamInterface<DriverProperties> {};

TEST_P(EmulatedDriverProperties, AreAccepted)
{
    // Both lists are pairs of name and value, ended by a 0. This one also names the platform, the
    // Qualcomm one leaves it out.
    const cl_context_properties arm[] = {CL_CONTEXT_PLATFORM,
                                         reinterpret_cast<cl_context_properties>(platform),
                                         CL_PRINTF_CALLBACK_ARM,
                                         reinterpret_cast<cl_context_properties>(&PrintCallback),
                                         CL_PRINTF_BUFFERSIZE_ARM,
                                         0x10000000,
                                         0};
    const cl_context_properties qcom[] = {CL_CONTEXT_PERF_HINT_QCOM, CL_PERF_HINT_HIGH_QCOM,
                                          CL_CONTEXT_PRIORITY_HINT_QCOM, CL_PRIORITY_HINT_LOW_QCOM, 0};
    cl_int err = CL_SUCCESS;
    cl_context other = cl.clCreateContext(GetParam().arm ? arm : qcom, 1, &device, nullptr, nullptr, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    // Creating a queue shows that the context made with these properties can be used, not just
    // that the call returned success.
    const cl_queue_properties queueProperties[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
    cl_command_queue q = cl.clCreateCommandQueueWithProperties(other, device, queueProperties, &err);
    EXPECT_EQ(err, CL_SUCCESS);
    EXPECT_EQ(cl.clReleaseCommandQueue(q), CL_SUCCESS);
    EXPECT_EQ(cl.clReleaseContext(other), CL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(EmulatedDriverTest, EmulatedDriverProperties,
                         ::testing::Values(DriverProperties{"arm_printf", true},
                                           DriverProperties{"qcom_performance_and_priority_hints", false}),
                         rctest::CaseName());

// Properties the driver does not own still reach the machine's OpenCL, which judges them.
TEST_F(EmulatedDriverTest, ForeignPropertiesReachTheMachinesOpenCL)
{
    // One pair with a name the driver does not handle, then the terminator. The refusal must come
    // back unchanged, as a null context and CL_INVALID_PROPERTY.
    const cl_context_properties bogus[] = {0x7777, 1, 0};
    cl_int err = CL_SUCCESS;
    EXPECT_EQ(cl.clCreateContext(bogus, 1, &device, nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_PROPERTY);
}

}  // namespace

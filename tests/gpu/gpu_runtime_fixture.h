// Shared set-up of the GPU runtime tests: the emulated DMA allocator handed to the bridge, paths of the
// test kernels, an OpenCL object built directly (with an allocator whose caches the test can see), and
// small helpers that read OpenCL object info through the emulated driver.
#ifndef ROTATE_CROP_TESTS_GPU_RUNTIME_FIXTURE_H
#define ROTATE_CROP_TESTS_GPU_RUNTIME_FIXTURE_H

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/device_path.h"
#include "rotate_crop/allocator.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_loader.h"
#include "support/test_env.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace rctest {

inline std::string RuntimeKernels()
{
    return EnvOr("ROTATE_CROP_SOURCE_DIR", ".") + "/tests/gpu/data/runtime_kernels.cl";
}

// An allocator whose caches the tests can see; the per-call counts add up every thread's batch.
template <typename Base>
class Inspectable : public Base {
public:
    size_t Parents() const
    {
        std::lock_guard<std::mutex> lock(this->mutex);
        return this->parentMems.size();
    }
    size_t Imports() const { return Held(&Base::Batch::addrMems); }
    size_t Buffers() const { return Held(&Base::Batch::bufferMems); }
    size_t Images() const { return Held(&Base::Batch::imageMems); }

private:
    template <typename Member>
    size_t Held(Member member) const
    {
        std::lock_guard<std::mutex> lock(this->mutex);
        size_t n = 0;
        for (const auto& batch : this->batches) {
            n += (batch.second.*member).size();
        }
        return n;
    }
};
using InspectableAllocator = Inspectable<QoC::VxAllocator>;

// An OpenCL object set up the way the shared instance is, with an inspectable allocator.
struct DirectOpenCL {
    explicit DirectOpenCL(bool profiling = false, const std::string& program = RuntimeKernels())
    {
        SetMemAllocator(vxa_dmabuf_allocator());
        ok = cl.Init(new QoC::OpenCLLoader(), profiling);
        allocator = new InspectableAllocator();
        if (!ok || !cl.SetAllocator(allocator, vxa_dmabuf_allocator())) {
            delete allocator;
            allocator = nullptr;
            ok = false;
            return;
        }
        ok = program.empty() || cl.BuildCLFile(program);
    }
    QoC::OpenCL cl;
    InspectableAllocator* allocator = nullptr;
    bool ok = false;
};

// OpenCL queries the loader's table does not carry, through the same emulated driver.
class ClInfo {
public:
    ClInfo() : handle_(dlopen(QoC::DevicePath("/vendor/lib64/libOpenCL.so").c_str(), RTLD_LAZY)) {}
    ~ClInfo()
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    cl_mem_flags Flags(cl_mem mem) const { return Query<cl_mem_flags>(mem, CL_MEM_FLAGS); }
    cl_mem Parent(cl_mem mem) const { return Query<cl_mem>(mem, CL_MEM_ASSOCIATED_MEMOBJECT); }
    size_t Offset(cl_mem mem) const { return Query<size_t>(mem, CL_MEM_OFFSET); }
    size_t Size(cl_mem mem) const { return Query<size_t>(mem, CL_MEM_SIZE); }

private:
    template <typename T>
    T Query(cl_mem mem, cl_mem_info name) const
    {
        auto fn = reinterpret_cast<decltype(&::clGetMemObjectInfo)>(dlsym(handle_, "clGetMemObjectInfo"));
        T value{};
        if (fn == nullptr || fn(mem, name, sizeof(T), &value, nullptr) != CL_SUCCESS) {
            ADD_FAILURE() << "clGetMemObjectInfo " << name;
        }
        return value;
    }
    void* handle_;
};

// Open file descriptors of this process.
inline int OpenFds()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

// Mappings of the emulated host allocator's DMA buffers in this process: the host's own, and the driver's
// (one per DMA buffer that a live memory object covers).
inline int DmaBufferMappings()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        count += line.find("memfd:vxa_dmabuf") != std::string::npos ? 1 : 0;
    }
    return count;
}

// The mappings once the OpenCL runtime has let go of the memory objects released so far. It may free an
// object, and so unmap its DMA buffer, on a thread of its own a little after the last clReleaseMemObject
// returned. Reads until the count is `expected`, or, with none, until two reads 20 ms apart agree; gives up
// after a second with the last count.
inline int SettledDmaBufferMappings(int expected = -1)
{
    int count = DmaBufferMappings();
    for (int i = 0; i < 50 && count != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int previous = count;
        count = DmaBufferMappings();
        if (expected < 0 && count == previous) {
            break;
        }
    }
    return count;
}

// Resident memory of this process in KiB.
inline long ResidentKiB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace rctest

#endif

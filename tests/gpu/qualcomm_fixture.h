// A Qualcomm-variant OpenCL object on the emulated driver, with its allocator over the emulated DMA
// allocator, a one-kernel program (data[i] += 1 over bytes) and a view of OpenCL object info.
#ifndef ROTATE_CROP_TESTS_GPU_QUALCOMM_FIXTURE_H
#define ROTATE_CROP_TESTS_GPU_QUALCOMM_FIXTURE_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "gpu_runtime_fixture.h"
#include "platform/device_path.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/qualcomm_opencl.h"
#include "rotate_crop/vx_qualcomm_allocator.h"
#include "support/test_env.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace rctest {

using InspectableQualCommAllocator = Inspectable<QoC::VxQualCommAllocator>;

// The loader slot the base object fills with the import extension.
class InspectableQualCommOpenCL : public QoC::QualCommOpenCL {
public:
    // False as well while no loader is set, that is, before Init.
    bool HasImportSlot() const { return loader != nullptr && loader->clImportMemoryARM != nullptr; }
};

// Brings up the variant object with its allocator before a test and takes both down afterwards.
// Flags and Parent ask the driver itself about a cl_mem, so a test can check the allocator's work
// independently of the allocator's own counters.
class QualCommTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMemAllocator(vxa_dmabuf_allocator());
        ASSERT_TRUE(cl.Init(new QoC::OpenCLLoader(), false));
        allocator = new InspectableQualCommAllocator();
        // cl takes over the allocator only when this succeeds, so it is deleted here on failure
        // and nowhere else in the fixture.
        if (!cl.SetAllocator(allocator, vxa_dmabuf_allocator())) {
            delete allocator;
            allocator = nullptr;
            FAIL() << "SetAllocator";
        }
        WriteFile(program.File("add_one.cl"),
                  "__kernel void add_one(__global uchar* data) { size_t i = get_global_id(0); data[i] += 1; }\n");
        ASSERT_TRUE(cl.BuildCLFile(program.File("add_one.cl")));
        context = cl.GetContext();
    }
    void TearDown() override
    {
        // The OpenCL objects over the DMA memory go first, then the pool behind them. Resetting
        // the arena size keeps one test's setting from reaching the next.
        cl.Release();
        vxa_dmabuf_set_arena_size(0);
        vxa_dmabuf_release_pool();
    }

    // Runs add_one over `size` bytes at p, imported as a host buffer.
    bool AddOne(unsigned char* p, size_t size, cl_mem_flags flags = CL_MEM_READ_WRITE)
    {
        QoC::OpenCL::Arg arg{};
        arg.type = QoC::OpenCL::ARG_MEM_PTR;
        arg.value.ptr = p;
        arg.mem.size = static_cast<int64_t>(size);
        arg.mem.flags = flags;
        arg.mem.importBuffer = true;
        QoC::OpenCL::WorkGroup wg;
        wg.workDim = 1;
        // One work item per byte, since add_one touches data[get_global_id(0)]; a size of 1
        // changes p[0] alone.
        wg.globalWorkSizes.reset(new size_t[1]{size});
        // A failed call skips the finish. On true the queue has drained, so the caller may read
        // the results at p.
        return cl.Call("add_one", wg, &arg, 1) && cl.FinishAndInvalidate(p);
    }

    cl_mem_flags Flags(cl_mem mem) const { return Info<cl_mem_flags>(mem, CL_MEM_FLAGS); }
    // Null for a buffer that was not created from another one.
    cl_mem Parent(cl_mem mem) const { return Info<cl_mem>(mem, CL_MEM_ASSOCIATED_MEMOBJECT); }

    TempDir program;
    InspectableQualCommOpenCL cl;
    // Owned by cl once SetUp has passed; tests must not delete it.
    InspectableQualCommAllocator* allocator = nullptr;
    cl_context context = nullptr;

private:
    template <typename T>
    T Info(cl_mem mem, cl_mem_info name) const
    {
        // RTLD_NOLOAD finds the driver only if it is already loaded, so this works after cl.Init.
        // It still adds a reference, which the dlclose below gives back.
        void* driver = dlopen(QoC::DevicePath("/vendor/lib64/libOpenCL.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
        auto query = driver == nullptr ? nullptr
                                       : reinterpret_cast<decltype(&::clGetMemObjectInfo)>(
                                             dlsym(driver, "clGetMemObjectInfo"));
        // Stays 0 or null when the query fails; the expectation below then reports the failure.
        T value{};
        EXPECT_TRUE(query != nullptr && query(mem, name, sizeof(T), &value, nullptr) == CL_SUCCESS);
        if (driver != nullptr) {
            dlclose(driver);
        }
        return value;
    }
};

}  // namespace rctest

#endif

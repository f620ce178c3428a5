// The emulated vendor driver of the build tree's device root, reached through the library's loader as
// the component reaches it: one platform, its "GPU", a context and a queue.
#ifndef ROTATE_CROP_TESTS_GPU_EMULATED_DRIVER_FIXTURE_H
#define ROTATE_CROP_TESTS_GPU_EMULATED_DRIVER_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "rotate_crop/opencl_loader.h"

namespace rctest {

// A memfd-backed DMA buffer with the test's own shared mapping of it.
class MemfdBuffer {
public:
    // Failures do not throw: Fd() stays negative when there is no memfd, and Data() stays null
    // when sizing or mapping failed, so checking Data() covers all three steps.
    explicit MemfdBuffer(size_t size) : size_(size)
    {
        // The name appears in /proc/self/maps, where the import tests search for it to count
        // mappings; change both together.
        fd_ = memfd_create("rc-emu-dmabuf", MFD_CLOEXEC);
        // A new memfd has length 0, and touching a mapping beyond the end of its file raises
        // SIGBUS, so it is sized before it is mapped.
        if (fd_ >= 0 && ftruncate(fd_, static_cast<off_t>(size)) == 0) {
            // MAP_SHARED lets writes through this mapping and through others of the same buffer
            // see each other. With a private mapping the zero-copy tests could not work.
            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
        }
    }
    ~MemfdBuffer()
    {
        if (data_ != nullptr) {
            munmap(data_, size_);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // A copy would unmap and close the same buffer a second time.
    MemfdBuffer(const MemfdBuffer&) = delete;
    MemfdBuffer& operator=(const MemfdBuffer&) = delete;
    int Fd() const { return fd_; }
    unsigned char* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    size_t size_;
    int fd_ = -1;
    unsigned char* data_ = nullptr;
};

// gtest makes a new object for each test, so loader, context and queue are not shared between
// tests. TearDown also runs after a SetUp that stopped at a failed assertion, which is why the
// handles start as null and are checked before release.
class EmulatedDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cl.Load());
        cl_uint count = 0;
        ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, &count), CL_SUCCESS);
        ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
        cl_int err = CL_SUCCESS;
        context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
        ASSERT_EQ(err, CL_SUCCESS);
        queue = cl.clCreateCommandQueueWithProperties(context, device, nullptr, &err);
        ASSERT_EQ(err, CL_SUCCESS);
        import = reinterpret_cast<decltype(import)>(
            cl.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"));
        ASSERT_NE(import, nullptr);
    }
    void TearDown() override
    {
        if (kernel != nullptr) {
            cl.clReleaseKernel(kernel);
        }
        if (program != nullptr) {
            cl.clReleaseProgram(program);
        }
        if (queue != nullptr) {
            cl.clReleaseCommandQueue(queue);
        }
        if (context != nullptr) {
            cl.clReleaseContext(context);
        }
    }

    // Builds `data[i] = data[i] * 2 + 1` over bytes into `program` and `kernel`.
    void BuildScaleKernel()
    {
        // The cast wraps modulo 256: a byte of 200 gives 401 and is stored as 145.
        const char* source =
            "__kernel void scale(__global uchar* data) {\n"
            "  size_t i = get_global_id(0);\n"
            "  data[i] = (uchar)(data[i] * 2 + 1);\n"
            "}\n";
        cl_int err = CL_SUCCESS;
        program = cl.clCreateProgramWithSource(context, 1, &source, nullptr, &err);
        ASSERT_EQ(err, CL_SUCCESS);
        ASSERT_EQ(cl.clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS);
        kernel = cl.clCreateKernel(program, "scale", &err);
        ASSERT_EQ(err, CL_SUCCESS);
    }

    // Runs the scale kernel over `count` bytes of `mem` and waits for it.
    void RunScale(cl_mem mem, size_t count)
    {
        ASSERT_EQ(cl.clSetKernelArg(kernel, 0, sizeof(mem), &mem), CL_SUCCESS);
        ASSERT_EQ(cl.clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &count, nullptr, 0, nullptr, nullptr),
                  CL_SUCCESS);
        // The enqueue only hands the work over; without this wait the host could read bytes the
        // kernel has not written yet.
        ASSERT_EQ(cl.clFinish(queue), CL_SUCCESS);
    }

    // The import takes the address of the file descriptor, not its value, as its memory argument.
    // The caller releases the returned object.
    cl_mem ImportDmaBuf(int fd, size_t size, cl_mem_flags flags, cl_int* err)
    {
        const cl_import_properties_arm properties[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
        return import(context, flags, properties, &fd, size, err);
    }

    QoC::OpenCLLoader cl;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
    // decltype only borrows the type from the header's declaration, so the function itself need
    // not be linked.
    decltype(&::clImportMemoryARM) import = nullptr;
};

}  // namespace rctest

#endif

/*
 * Checks how OpenCL loaders share the performance library through the QpxLibLoader singleton: the
 * queue constructor is found and works, and the library stays open while a loader still uses it.
 * ROTATE_CROP_ROOT selects the device root, so it is set before Load. Both tests end by expecting
 * the library to be closed again, since the singleton outlives them.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <string>

#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/qpx_libloader.h"
#include "support/test_env.h"

namespace {

// A device root whose libqpx_be.so forwards QpxClCreateCommandQueueWithProperties to the emulated driver and
// counts the calls (tests/fakes).
TEST(EmulatedDriverQpxTest, PerformanceLibraryQueueConstructorFillsSlot6AndWorks)
{
    const std::string root = rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/root_qpx";
    rctest::ScopedEnv env("ROTATE_CROP_ROOT", root.c_str());
    rctest::LogCapture log;
    {
        QoC::OpenCLLoader cl;
        ASSERT_TRUE(cl.Load());
        EXPECT_EQ(cl.loadedCount, 31u);
        EXPECT_TRUE(log.Contains("D 2BA4/VaDezezar.ROTATECROP_AP: success to load library: libqpx_be.so"));
        ASSERT_NE(cl.QpxClCreateCommandQueueWithProperties, nullptr);
        EXPECT_TRUE(QpxLibLoader::GetInstance().GetLoadStatus());

        // RTLD_NOLOAD gives a handle only if the library is already open, so this reaches the very
        // copy, and the call counter, that the loader uses. It takes a reference of its own.
        void* fake = dlopen((root + "/vendor/lib64/libqpx_be.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(fake, nullptr);
        auto calls = reinterpret_cast<int (*)()>(dlsym(fake, "QpxFakeCallCount"));
        ASSERT_NE(calls, nullptr);

        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
        cl_int err = CL_SUCCESS;
        cl_context context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
        ASSERT_EQ(err, CL_SUCCESS);
        const cl_queue_properties properties[] = {CL_QUEUE_PROPERTIES, 0, 0};
        cl_command_queue queue = cl.QpxClCreateCommandQueueWithProperties(context, device, properties, &err);
        EXPECT_EQ(err, CL_SUCCESS);
        // A count of 1 shows that the queue was made through the library and not directly by the
        // driver.
        EXPECT_EQ(calls(), 1);
        EXPECT_EQ(cl.clFinish(queue), CL_SUCCESS);
        cl.clReleaseCommandQueue(queue);
        cl.clReleaseContext(context);
        // Given back inside the scope, so that this test's reference does not keep the library
        // open after the loader is gone.
        dlclose(fake);
    }
    // The loader's Unload dropped the reference it took.
    EXPECT_FALSE(QpxLibLoader::GetInstance().GetLoadStatus());
}

}  // namespace

namespace {

// Loaders give back only the reference they took: a failed loader, or a second Unload, leaves the
// performance library open for the loader still using it.
TEST(EmulatedDriverQpxTest, UnloadGivesBackOnlyItsOwnReference)
{
    const std::string fakes = rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/";
    rctest::ScopedEnv env("ROTATE_CROP_ROOT", (fakes + "root_qpx").c_str());
    QpxLibLoader& qpx = QpxLibLoader::GetInstance();
    QoC::OpenCLLoader user;
    ASSERT_TRUE(user.Load());
    {
        QoC::OpenCLLoader twice;
        ASSERT_TRUE(twice.Load());
        // Load took one reference, so only the first Unload has one to give back. Dropping another
        // would close the library that `user` still holds.
        twice.Unload();
        twice.Unload();
    }
    {
        rctest::ScopedEnv missing("ROTATE_CROP_ROOT", (fakes + "root_no_opencl").c_str());
        QoC::OpenCLLoader failed;
        // This root yields no usable OpenCL, so Load fails; cleaning up after it must not touch
        // the reference of `user`.
        EXPECT_FALSE(failed.Load());
    }
    EXPECT_TRUE(qpx.GetLoadStatus());
    EXPECT_EQ(user.QpxClCreateCommandQueueWithProperties, qpx.createCommandQueue);
    EXPECT_NE(user.QpxClCreateCommandQueueWithProperties, nullptr);
    // `user` holds the last reference, so the library may close only now.
    user.Unload();
    EXPECT_FALSE(qpx.GetLoadStatus());
}

}  // namespace

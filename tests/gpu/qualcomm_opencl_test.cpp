/*
 * Exercises the variant OpenCL object: kernels over DMA memory, cache maintenance, failures of
 * Init and the choice of command queue. Tests on the fixture start from a ready object with an
 * allocator. The others build their own, because they need it before Init or with a changed
 * environment.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "dma_pieces.h"
#include "qualcomm_fixture.h"
#include "rotate_crop/vxmat.h"

namespace {

using rctest::QualCommTest;

const std::string kE = "E 2BA4/VaDezezar.ROTATECROP_AP: ";

std::string FakeRoot(const std::string& name)
{
    return rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/" + name;
}

TEST_F(QualCommTest, KernelWritesReachTheHostThroughIonBuffers)
{
    // The ARM import entry point is not filled in for this variant, so the run below shows that
    // the memory is shared without it.
    EXPECT_FALSE(cl.HasImportSlot());
    auto* p = static_cast<unsigned char*>(MallocAlign(8192));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 8192; ++i) {
        // Values stop at 199, so adding one cannot wrap. The period of 200 does not divide 4096,
        // so a page mapped at the wrong place would show up.
        p[i] = static_cast<unsigned char>(i % 200);
    }
    ASSERT_TRUE(AddOne(p, 8192));
    for (int i = 0; i < 8192; ++i) {
        ASSERT_EQ(p[i], static_cast<unsigned char>(i % 200 + 1)) << i;
    }
    FreeAlign(p);
}

TEST_F(QualCommTest, PiecesOfOneDmaBufferRunAtTheirOwnOffsets)
{
    rctest::DmaPieces pieces;
    // A fatal assertion inside the helper only leaves the helper; this wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(rctest::CarveTwoPieces(&pieces));
    const auto [a, b, ia, ib] = pieces;
    ASSERT_NE(ia->getOffset(ia), ib->getOffset(ib));
    a[0] = 10;
    b[0] = 20;
    ASSERT_TRUE(AddOne(a, 4096));
    ASSERT_TRUE(AddOne(b, 4096));
    // Covers a single byte: b[0] goes 20, 21, 22, while b[1] is touched by the 4096-byte run alone
    // and ends at 1, which needs the piece to start zeroed. A lost offset would land in the wrong
    // piece and spoil these values.
    ASSERT_TRUE(AddOne(b, 1));
    EXPECT_EQ(a[0], 11);
    EXPECT_EQ(b[0], 22);
    EXPECT_EQ(b[1], 1);
    // Both pieces are sub-buffers of one parent, since they lie in the same DMA buffer.
    EXPECT_EQ(allocator->Parents(), 1u);
    FreeAlign(b);
    FreeAlign(a);
}

TEST_F(QualCommTest, CacheMaintenanceOfPointersMatricesAndInvalidationDoesNothing)
{
    unsigned char bytes[64] = {};
    VXMat mat;
    vxa_ibuf foreign{};  // no functions: any call into it would crash
    EXPECT_TRUE(cl.Flush(static_cast<const void*>(nullptr)));
    EXPECT_TRUE(cl.Invalidate(static_cast<const void*>(bytes)));
    EXPECT_TRUE(cl.Invalidate(foreign));
    EXPECT_TRUE(cl.Flush(mat));
    EXPECT_TRUE(cl.Invalidate(mat));
    EXPECT_TRUE(cl.FinishAndInvalidate(static_cast<const void*>(bytes)));
    EXPECT_TRUE(cl.FinishAndInvalidate(mat));

    // Flushing a descriptor is still the base one: it reaches the host's flushCache.
    auto* p = static_cast<unsigned char*>(MallocAlign(4096));
    // The counters run on across tests, so only the difference between two readings means
    // anything.
    vxa_dmabuf_stats_t before{};
    vxa_dmabuf_get_stats(&before);
    EXPECT_TRUE(cl.Flush(*getIBufByAddr(p)));
    vxa_dmabuf_stats_t after{};
    vxa_dmabuf_get_stats(&after);
    EXPECT_EQ(after.flushes, before.flushes + 1);
    EXPECT_EQ(after.invalidates, before.invalidates);
    FreeAlign(p);
}

TEST(QualCommOpenCLTest, DescriptorFlushNeedsAnAllocatorTheRestDoesNot)
{
    rctest::LogCapture log;
    QoC::QualCommOpenCL cl;
    VXMat mat;
    vxa_ibuf foreign{};
    // The cast picks the raw pointer overload instead of the matrix one.
    EXPECT_TRUE(cl.Flush(static_cast<const void*>(&mat)));
    EXPECT_TRUE(cl.Invalidate(foreign));
    EXPECT_TRUE(cl.Invalidate(mat));
    EXPECT_TRUE(log.Lines().empty());
    // Only the descriptor flush needs the host allocator. It must give up before it calls through
    // foreign, whose function pointers are null.
    EXPECT_FALSE(cl.Flush(foreign));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{kE + "Flush: allocator is null"});
}

TEST(QualCommOpenCLTest, InitFailuresNameTheVariant)
{
    rctest::LogCapture log;
    QoC::QualCommOpenCL cl;
    EXPECT_FALSE(cl.Init(nullptr, false));
    EXPECT_TRUE(log.Contains(kE + "The input loader is nullptr."));
    {
        // The override lasts for this block only, so the next case finds the usual library again.
        rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_no_opencl").c_str());
        EXPECT_FALSE(cl.Init(new QoC::OpenCLLoader(), false));
    }
    EXPECT_TRUE(log.Contains(kE + "Init, failed to load QualCommOpenCL library"));
    {
        // Here the library loads and Init gets as far as the device query, hence a different
        // message.
        rctest::ScopedEnv noGpu("ROTATE_CROP_EMU_NO_GPU", "1");
        QoC::QualCommOpenCL other;
        EXPECT_FALSE(other.Init(new QoC::OpenCLLoader(), false));
    }
    EXPECT_TRUE(log.Contains(kE + "Init, clGetDeviceIDs: Device not found"));
}

// The performance library's queue constructor is for the base object only.
TEST(QualCommOpenCLTest, QueueIsTheStandardOneEvenWithThePerformanceLibrary)
{
    const std::string root = FakeRoot("root_qpx");
    rctest::ScopedEnv env("ROTATE_CROP_ROOT", root.c_str());
    QoC::QualCommOpenCL qualcomm;
    ASSERT_TRUE(qualcomm.Init(new QoC::OpenCLLoader(), true));
    EXPECT_NE(qualcomm.GetQueueGPU(), nullptr);
    // With RTLD_NOLOAD a non-null handle proves that the performance library is already in the
    // process, so the zero calls below are not due to its absence.
    void* fake = dlopen((root + "/vendor/lib64/libqpx_be.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(fake, nullptr);
    auto calls = reinterpret_cast<int (*)()>(dlsym(fake, "QpxFakeCallCount"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 0);

    QoC::OpenCL base;
    ASSERT_TRUE(base.Init(new QoC::OpenCLLoader(), false));
    // The base object does go through the library, which also shows that the counter works and the
    // 0 above means something.
    EXPECT_EQ(calls(), 1);
    dlclose(fake);
}

}  // namespace

/*
 * Exercises the emulated OpenCL driver's two ways of taking host DMA memory: the Arm import call
 * with a file descriptor, and the Qualcomm record passed as the host pointer of clCreateBuffer.
 * The zero-copy tests run a scale kernel on the imported object or a sub-buffer of it, then read
 * the result at the host address with no read call in between. Lifetimes are judged by counting
 * mappings of the buffer in the process: the test's own counts as one, so a result of 1 means that
 * the driver holds none.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "emulated_driver_fixture.h"
#include "rotate_crop/cl_qcom_hints.h"
#include "support/named_cases.h"

namespace {

using rctest::EmulatedDriverTest;
using rctest::MemfdBuffer;

// Mappings of the process that show the test's DMA buffers.
int DmaBufMappings()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        // The kernel lists one region per line, so two mappings of the same buffer count as 2
        // whatever their lengths.
        count += line.find("memfd:rc-emu-dmabuf") != std::string::npos ? 1 : 0;
    }
    return count;
}

TEST_F(EmulatedDriverTest, ImportedDmaBufferIsZeroCopyBothWays)
{
    BuildScaleKernel();
    MemfdBuffer dma(3 * 4096);
    ASSERT_NE(dma.Data(), nullptr);
    for (size_t i = 0; i < dma.Size(); ++i) {
        // Values stay at or below 99, so the scaled value v * 2 + 1 is at most 199 and fits in a
        // byte without wrapping.
        dma.Data()[i] = static_cast<unsigned char>(i % 100);
    }
    cl_int err = CL_SUCCESS;
    // The whole-allocation constant stands in place of a byte count: the driver has to take the
    // length from the buffer itself.
    cl_mem whole = ImportDmaBuf(dma.Fd(), CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM, CL_MEM_READ_WRITE, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    ASSERT_NE(whole, nullptr);

    // A piece at 4096 bytes, as the allocators carve them.
    const cl_buffer_region region = {4096, 4096};
    cl_mem piece = cl.clCreateSubBuffer(whole, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    // The pages before and after the piece act as guards. Byte 4096 starts as 96 and becomes 193,
    // while bytes 4095 (95) and 8192 (92) must keep their values, which shows that the
    // sub-buffer's origin is honoured.
    RunScale(piece, 4096);
    // No read-back: the kernel's writes are at the host's address.
    for (size_t i = 0; i < dma.Size(); ++i) {
        const unsigned char before = static_cast<unsigned char>(i % 100);
        const bool inPiece = i >= 4096 && i < 8192;
        ASSERT_EQ(dma.Data()[i], inPiece ? static_cast<unsigned char>(before * 2 + 1) : before) << i;
    }

    // CPU writes are seen by the next kernel.
    dma.Data()[0] = 7;
    // Byte 0 lies outside the piece, so the first run left it alone; the 7 just written by the CPU
    // gives 7 * 2 + 1 = 15.
    RunScale(whole, 1);
    EXPECT_EQ(dma.Data()[0], 15);
    EXPECT_EQ(cl.clReleaseMemObject(piece), CL_SUCCESS);
    EXPECT_EQ(cl.clReleaseMemObject(whole), CL_SUCCESS);
}

TEST_F(EmulatedDriverTest, MappingIsSharedPerBufferAndGoesWithItsLastObject)
{
    MemfdBuffer dma(8192);
    ASSERT_EQ(DmaBufMappings(), 1);  // the test's own
    cl_int err = CL_SUCCESS;
    cl_mem first = ImportDmaBuf(dma.Fd(), 8192, CL_MEM_READ_ONLY, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    // The same descriptor with another size and access must reuse the first import's mapping, so
    // the count below is 2 (the test's and the driver's), not 3.
    cl_mem second = ImportDmaBuf(dma.Fd(), 4096, CL_MEM_WRITE_ONLY, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    EXPECT_EQ(DmaBufMappings(), 2);
    // Releasing the object that caused the mapping must not unmap it while the second one still
    // uses it.
    EXPECT_EQ(cl.clReleaseMemObject(first), CL_SUCCESS);
    EXPECT_EQ(DmaBufMappings(), 2);
    EXPECT_EQ(cl.clReleaseMemObject(second), CL_SUCCESS);
    EXPECT_EQ(DmaBufMappings(), 1);

    // A new import after that maps again.
    cl_mem third = ImportDmaBuf(dma.Fd(), 8192, CL_MEM_READ_WRITE, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    EXPECT_EQ(DmaBufMappings(), 2);
    // A sub-buffer keeps its parent's mapping.
    const cl_buffer_region region = {4096, 4096};
    cl_mem piece = cl.clCreateSubBuffer(third, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    // The parent is released before its piece on purpose: an OpenCL sub-buffer holds a reference
    // to its parent, so the mapping goes with the piece.
    EXPECT_EQ(cl.clReleaseMemObject(third), CL_SUCCESS);
    EXPECT_EQ(DmaBufMappings(), 2);
    EXPECT_EQ(cl.clReleaseMemObject(piece), CL_SUCCESS);
    EXPECT_EQ(DmaBufMappings(), 1);
}

// The enumerators index the fds array in the test below, so both must keep the same order.
enum class ImportFd { kGood, kNone, kNegative, kClosed };
// Indexes the properties array of the test in the same way.
enum class ImportProperties { kDmaBuf, kOtherType, kUnknownName };

struct BadImport {
    const char* name;
    // When false, the call gets a null context in place of the fixture's.
    bool withContext;
    cl_mem_flags flags;
    ImportProperties properties;
    ImportFd fd;
    size_t size;
    cl_int expected;
};

class EmulatedDriverBadImport : public EmulatedDriverTest, public ::testing::WithParamInterface<BadImport> {};

TEST_P(EmulatedDriverBadImport, GivesItsErrorCode)
{
    const BadImport& c = GetParam();
    MemfdBuffer dma(4096);
    int goodFd = dma.Fd();
    int negativeFd = -1;
    // A duplicate closed at once gives a number that was valid a moment ago but now refers to
    // nothing, without closing the descriptor that dma still owns.
    int closedFd = dup(goodFd);
    close(closedFd);
    // The import takes the address of the descriptor, so a null address (kNone) and a descriptor
    // of -1 (kNegative) are separate cases.
    int* fds[] = {&goodFd, nullptr, &negativeFd, &closedFd};
    // Property lists are name and value pairs ended by a 0.
    const cl_import_properties_arm dmaBuf[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
    const cl_import_properties_arm otherType[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_PROTECTED_ARM, 0};
    const cl_import_properties_arm otherName[] = {0x1234, 1, 0};
    const cl_import_properties_arm* properties[] = {dmaBuf, otherType, otherName};
    cl_int err = CL_SUCCESS;
    EXPECT_EQ(import(c.withContext ? context : nullptr, c.flags, properties[static_cast<int>(c.properties)],
                     fds[static_cast<int>(c.fd)], c.size, &err),
              nullptr);
    // err starts as CL_SUCCESS, which no row expects, so a refusal that forgot to set the code
    // would fail here.
    EXPECT_EQ(err, c.expected);
    // Nothing stays mapped after the refusal.
    EXPECT_EQ(DmaBufMappings(), 1);
}

// Each row departs from a good import of the 4096-byte buffer in one respect, so the code can be
// put down to that one fault. The size 4097 is a single byte too long.
INSTANTIATE_TEST_SUITE_P(
    EmulatedDriverTest, EmulatedDriverBadImport,
    ::testing::Values(
        BadImport{"null_context", false, CL_MEM_READ_WRITE, ImportProperties::kDmaBuf, ImportFd::kGood, 4096,
                  CL_INVALID_CONTEXT},
        BadImport{"null_memory", true, CL_MEM_READ_WRITE, ImportProperties::kDmaBuf, ImportFd::kNone, 4096,
                  CL_INVALID_VALUE},
        BadImport{"negative_fd", true, CL_MEM_READ_WRITE, ImportProperties::kDmaBuf, ImportFd::kNegative, 4096,
                  CL_INVALID_VALUE},
        BadImport{"closed_fd", true, CL_MEM_READ_WRITE, ImportProperties::kDmaBuf, ImportFd::kClosed, 4096,
                  CL_INVALID_VALUE},
        BadImport{"host_pointer_flag", true, CL_MEM_USE_HOST_PTR, ImportProperties::kDmaBuf, ImportFd::kGood, 4096,
                  CL_INVALID_VALUE},
        BadImport{"zero_size", true, CL_MEM_READ_WRITE, ImportProperties::kDmaBuf, ImportFd::kGood, 0,
                  CL_INVALID_BUFFER_SIZE},
        BadImport{"beyond_the_buffer", true, CL_MEM_READ_WRITE, ImportProperties::kDmaBuf, ImportFd::kGood, 4097,
                  CL_INVALID_BUFFER_SIZE},
        BadImport{"other_import_type", true, CL_MEM_READ_WRITE, ImportProperties::kOtherType, ImportFd::kGood, 4096,
                  CL_INVALID_PROPERTY},
        BadImport{"unknown_property", true, CL_MEM_READ_WRITE, ImportProperties::kUnknownName, ImportFd::kGood,
                  4096, CL_INVALID_PROPERTY}),
    rctest::CaseName());

TEST_F(EmulatedDriverTest, IonHostPointerBufferIsZeroCopy)
{
    BuildScaleKernel();
    MemfdBuffer dma(8192);
    dma.Data()[4096] = 20;
    cl_mem_ion_host_ptr record = {};
    record.ext_host_ptr.allocation_type = CL_MEM_ION_HOST_PTR_QCOM;
    record.ext_host_ptr.host_cache_policy = CL_MEM_HOST_IOCOHERENT_QCOM;
    record.ion_filedesc = dma.Fd();
    record.ion_hostptr = dma.Data();
    // The Qualcomm flag changes the meaning of the host pointer argument: it then points to the
    // record, not to the data.
    const cl_mem_flags flags = CL_MEM_USE_HOST_PTR | CL_MEM_EXT_HOST_PTR_QCOM;
    cl_int err = CL_SUCCESS;
    cl_mem whole = cl.clCreateBuffer(context, flags, dma.Size(), &record, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    const cl_buffer_region region = {4096, 4096};
    // No kernel uses this piece; it shows that a buffer made from a record can be divided, and
    // that its mapping still goes once both objects are released.
    cl_mem piece = cl.clCreateSubBuffer(whole, CL_MEM_READ_ONLY, CL_BUFFER_CREATE_TYPE_REGION, &region, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    RunScale(whole, dma.Size());
    // The run covers the buffer from byte 0, so 20 becomes 41 at offset 4096 and a zero byte
    // becomes 1.
    EXPECT_EQ(dma.Data()[4096], 41);
    EXPECT_EQ(dma.Data()[0], 1);
    cl.clReleaseMemObject(piece);
    cl.clReleaseMemObject(whole);
    EXPECT_EQ(DmaBufMappings(), 1);

    record.ext_host_ptr.allocation_type = 0;
    EXPECT_EQ(cl.clCreateBuffer(context, flags, dma.Size(), &record, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_VALUE);
    EXPECT_EQ(cl.clCreateBuffer(context, flags, dma.Size(), nullptr, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_VALUE);
    // The valid type is put back so that the size, one byte beyond the buffer, is the only thing
    // wrong in the last call.
    record.ext_host_ptr.allocation_type = CL_MEM_ION_HOST_PTR_QCOM;
    EXPECT_EQ(cl.clCreateBuffer(context, flags, dma.Size() + 1, &record, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_BUFFER_SIZE);
}

}  // namespace

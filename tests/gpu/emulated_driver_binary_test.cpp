#include <gtest/gtest.h>

#include <vector>

#include "emulated_driver_fixture.h"

namespace {

using rctest::EmulatedDriverTest;

class EmulatedDriverBinaryTest : public EmulatedDriverTest {
protected:
    std::vector<unsigned char> BinaryOfBuiltProgram()
    {
        size_t size = 0;
        EXPECT_EQ(cl.clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr), CL_SUCCESS);
        std::vector<unsigned char> binary(size);
        unsigned char* pointers[] = {binary.data()};
        EXPECT_EQ(cl.clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(pointers), pointers, nullptr), CL_SUCCESS);
        return binary;
    }

    cl_program FromBinary(const std::vector<unsigned char>& binary, size_t length, cl_int* status, cl_int* err)
    {
        const unsigned char* data = binary.data();
        return cl.clCreateProgramWithBinary(context, 1, &device, &length, &data, status, err);
    }
};

TEST_F(EmulatedDriverBinaryTest, SavedBinaryBuildsAndRuns)
{
    BuildScaleKernel();
    const std::vector<unsigned char> binary = BinaryOfBuiltProgram();
    ASSERT_GT(binary.size(), 24u);
    cl_int status = -1;
    cl_int err = -1;
    cl_program rebuilt = FromBinary(binary, binary.size(), &status, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    EXPECT_EQ(status, CL_SUCCESS);
    ASSERT_EQ(cl.clBuildProgram(rebuilt, 1, &device, "", nullptr, nullptr), CL_SUCCESS);
    cl.clReleaseKernel(kernel);
    kernel = cl.clCreateKernel(rebuilt, "scale", &err);
    ASSERT_EQ(err, CL_SUCCESS);

    unsigned char data[16] = {1, 2, 3};
    cl_mem mem = cl.clCreateBuffer(context, CL_MEM_USE_HOST_PTR, sizeof(data), data, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    RunScale(mem, sizeof(data));
    EXPECT_EQ(data[2], 7);
    cl.clReleaseMemObject(mem);
    cl.clReleaseProgram(rebuilt);
}

TEST_F(EmulatedDriverBinaryTest, DamagedBinariesAreRefusedBeforeTheCompiler)
{
    BuildScaleKernel();
    const std::vector<unsigned char> binary = BinaryOfBuiltProgram();
    ASSERT_GT(binary.size(), 64u);
    std::vector<unsigned char> flipped = binary;
    flipped[binary.size() / 2] ^= 0x40;
    const std::vector<unsigned char> text = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 'n', 'a', 'r', 'y'};
    struct Case {
        const char* what;
        const std::vector<unsigned char>* bytes;
        size_t length;
    };
    const Case cases[] = {
        {"truncated by one byte", &binary, binary.size() - 1},
        {"truncated to the header", &binary, 24},
        {"half", &binary, binary.size() / 2},
        {"one bit flipped", &flipped, flipped.size()},
        {"foreign bytes", &text, text.size()},
    };
    for (const Case& c : cases) {
        cl_int status = 0;
        cl_int err = 0;
        EXPECT_EQ(FromBinary(*c.bytes, c.length, &status, &err), nullptr) << c.what;
        EXPECT_EQ(err, CL_INVALID_BINARY) << c.what;
        EXPECT_EQ(status, CL_INVALID_BINARY) << c.what;
    }
    cl_int err = 0;
    const unsigned char* none = nullptr;
    size_t length = 0;
    EXPECT_EQ(cl.clCreateProgramWithBinary(context, 1, &device, &length, &none, nullptr, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_VALUE);
}

}  // namespace

/*
 * Takes the binary of a program built by the emulated driver and feeds it back through
 * clCreateProgramWithBinary, whole, spoiled or under another driver version. The fixture tests
 * first call BuildScaleKernel, which leaves a built program and its kernel in the fixture, then
 * copy the binary out and hand it to FromBinary with a length of their choice. A good binary must
 * build and run; a bad one must be refused at loading, before any build call. The last test forks
 * processes that do the same round trip against one shared compiler cache and judges them by their
 * exit codes.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "emulated_driver_fixture.h"
#include "support/named_cases.h"
#include "support/test_env.h"

namespace {

using rctest::EmulatedDriverTest;

class EmulatedDriverBinaryTest : public EmulatedDriverTest {
protected:
    // The program must already be built, and for one device: the size query has room for one
    // size_t and the copy for one pointer. A failed size query leaves an empty vector, which the
    // callers' size assertions catch.
    std::vector<unsigned char> BinaryOfBuiltProgram()
    {
        size_t size = 0;
        EXPECT_EQ(cl.clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr), CL_SUCCESS);
        std::vector<unsigned char> binary(size);
        // CL_PROGRAM_BINARIES fills an array of pointers, one per device, so the size passed is
        // that of the array and the bytes are written through its entry.
        unsigned char* pointers[] = {binary.data()};
        EXPECT_EQ(cl.clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(pointers), pointers, nullptr), CL_SUCCESS);
        return binary;
    }

    // The length is separate from the vector so that a test can announce fewer bytes than it
    // holds. status receives the verdict on the device's binary, err that of the whole call.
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
    // 24 bytes is what kHeaderOnly below keeps, so a longer binary has content behind the header.
    ASSERT_GT(binary.size(), 24u);
    cl_int status = -1;
    cl_int err = -1;
    cl_program rebuilt = FromBinary(binary, binary.size(), &status, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    EXPECT_EQ(status, CL_SUCCESS);
    ASSERT_EQ(cl.clBuildProgram(rebuilt, 1, &device, "", nullptr, nullptr), CL_SUCCESS);
    // The assignment overwrites the fixture's handle, so the old kernel is released first. From
    // here on kernel comes from the reloaded program.
    cl.clReleaseKernel(kernel);
    kernel = cl.clCreateKernel(rebuilt, "scale", &err);
    ASSERT_EQ(err, CL_SUCCESS);

    // The buffer uses data as its host memory, so the result is looked up there: the 3 at index 2
    // must have become 7.
    unsigned char data[16] = {1, 2, 3};
    cl_mem mem = cl.clCreateBuffer(context, CL_MEM_USE_HOST_PTR, sizeof(data), data, &err);
    ASSERT_EQ(err, CL_SUCCESS);
    RunScale(mem, sizeof(data));
    EXPECT_EQ(data[2], 7);
    cl.clReleaseMemObject(mem);
    cl.clReleaseProgram(rebuilt);
}

// What a refused binary is made of, from the built program's own binary.
enum class Spoil { kOneByteShort, kHeaderOnly, kHalf, kOneBitFlipped, kForeignBytes };

struct BadBinary {
    const char* name;
    Spoil spoil;
};

// The parameter is mixed in here and not in the base class, which keeps the base usable for plain
// TEST_F tests.
class EmulatedDriverBadBinary : public EmulatedDriverBinaryTest, public ::testing::WithParamInterface<BadBinary> {};

TEST_P(EmulatedDriverBadBinary, IsRefusedBeforeTheCompiler)
{
    BuildScaleKernel();
    std::vector<unsigned char> bytes = BinaryOfBuiltProgram();
    // Keeps the cuts apart: with 65 bytes the lengths are 64, 24 and 32, and the flipped bit sits
    // in byte 32, behind the header.
    ASSERT_GT(bytes.size(), 64u);
    size_t length = bytes.size();
    switch (GetParam().spoil) {
        // Cutting changes the announced length alone; the vector keeps its bytes.
        case Spoil::kOneByteShort: length -= 1; break;
        case Spoil::kHeaderOnly: length = 24; break;
        case Spoil::kHalf: length /= 2; break;
        // The length stays right here, so a check of sizes cannot find this damage; the content
        // itself has to be verified.
        case Spoil::kOneBitFlipped: bytes[bytes.size() / 2] ^= 0x40; break;
        case Spoil::kForeignBytes:
            bytes = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 'n', 'a', 'r', 'y'};
            // The length was taken from the real binary and must follow the replacement, which has
            // 12 bytes.
            length = bytes.size();
            break;
    }
    // Both start as CL_SUCCESS, so a call that leaves either one unwritten fails the test.
    cl_int status = 0;
    cl_int err = 0;
    EXPECT_EQ(FromBinary(bytes, length, &status, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_BINARY);
    EXPECT_EQ(status, CL_INVALID_BINARY);
}

INSTANTIATE_TEST_SUITE_P(EmulatedDriverBinaryTest, EmulatedDriverBadBinary,
                         ::testing::Values(BadBinary{"truncated_by_one_byte", Spoil::kOneByteShort},
                                           BadBinary{"truncated_to_the_header", Spoil::kHeaderOnly},
                                           BadBinary{"half", Spoil::kHalf},
                                           BadBinary{"one_bit_flipped", Spoil::kOneBitFlipped},
                                           BadBinary{"foreign_bytes", Spoil::kForeignBytes}),
                         rctest::CaseName());

// A device's driver takes only binaries built by itself: after an update of the driver the binaries made
// before it are refused, and loading again under the version that made them works.
TEST_F(EmulatedDriverBinaryTest, BinaryOfAnotherDriverVersionIsRefused)
{
    BuildScaleKernel();
    const std::vector<unsigned char> binary = BinaryOfBuiltProgram();
    cl_int status = 0;
    cl_int err = 0;
    {
        // The setting holds until the end of this block. The binary was made before it, under the
        // usual version.
        const rctest::ScopedEnv updated("ROTATE_CROP_EMU_DRIVER_VERSION", "driver after an update");
        char version[64] = {};
        // Shows that the new version is in effect, so that the refusal below can be put down to
        // it.
        ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DRIVER_VERSION, sizeof(version), version, nullptr), CL_SUCCESS);
        EXPECT_STREQ(version, "driver after an update");
        EXPECT_EQ(FromBinary(binary, binary.size(), &status, &err), nullptr);
        EXPECT_EQ(err, CL_INVALID_BINARY);
        EXPECT_EQ(status, CL_INVALID_BINARY);
    }
    // status and err still hold CL_INVALID_BINARY, so the success has to be written by this call.
    cl_program again = FromBinary(binary, binary.size(), &status, &err);
    EXPECT_EQ(err, CL_SUCCESS);
    ASSERT_NE(again, nullptr);
    cl.clReleaseProgram(again);
}

TEST_F(EmulatedDriverBinaryTest, MissingBinaryIsAnInvalidValue)
{
    cl_int err = 0;
    const unsigned char* none = nullptr;
    size_t length = 0;
    // A null binary of length zero is a wrong argument, not a damaged binary, hence the different
    // error code.
    EXPECT_EQ(cl.clCreateProgramWithBinary(context, 1, &device, &length, &none, nullptr, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_VALUE);
}

// One child of the test below: builds `programs` programs one after the other, gathers each one's binary
// and loads and builds that again. 0 when all of that worked; the machine's compiler aborts the process
// on an unreadable binary.
int BuildGatherAndReload(int programs)
{
    QoC::OpenCLLoader cl;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (!cl.Load() || cl.clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
        cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr) != CL_SUCCESS) {
        // The exit codes tell the failures apart: 2 for no usable GPU device, 3 for a program that
        // did not build, 4 for a missing context or a binary that did not load and build again.
        return 2;
    }
    cl_int err = CL_SUCCESS;
    cl_context context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
    int failures = err == CL_SUCCESS ? 0 : 1;
    for (int i = 0; i < programs && failures == 0; ++i) {
        // The number is in the code, not in a comment, so that every program is a cache entry of its own.
        const std::string text = "__constant int program_number = " + std::to_string(i) +
                                 ";\n__kernel void number(__global int* out) { out[0] = program_number; }\n";
        const char* source = text.c_str();
        cl_program built = cl.clCreateProgramWithSource(context, 1, &source, nullptr, &err);
        size_t size = 0;
        if (err != CL_SUCCESS || cl.clBuildProgram(built, 1, &device, "", nullptr, nullptr) != CL_SUCCESS ||
            cl.clGetProgramInfo(built, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr) != CL_SUCCESS) {
            return 3;
        }
        std::vector<unsigned char> binary(size);
        unsigned char* pointers[] = {binary.data()};
        const unsigned char* data = binary.data();
        // Stays null if the binary cannot be gathered, which counts as a failure below.
        cl_program loaded = nullptr;
        if (cl.clGetProgramInfo(built, CL_PROGRAM_BINARIES, sizeof(pointers), pointers, nullptr) == CL_SUCCESS) {
            loaded = cl.clCreateProgramWithBinary(context, 1, &device, &size, &data, nullptr, &err);
        }
        // Adds 0 or 1; a null program is never built, and a failure ends the loop after this
        // round.
        failures += loaded == nullptr || cl.clBuildProgram(loaded, 1, &device, "", nullptr, nullptr) != CL_SUCCESS;
        cl.clReleaseProgram(loaded);
        cl.clReleaseProgram(built);
    }
    cl.clReleaseContext(context);
    return failures == 0 ? 0 : 4;
}

// Processes share the machine's compiler cache; several building the same programs at once on an empty
// cache must each gather binaries that load again.
TEST(EmulatedDriverSharedCache, ProcessesBuildingTheSameProgramsGatherReadableBinaries)
{
    // Children are forked from this process: the machine's OpenCL must not be loaded in it yet.
    if (void* loaded = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_NOLOAD); loaded != nullptr) {
        // RTLD_NOLOAD loads nothing, but a handle it returns still counts as a reference, which is
        // given back here.
        dlclose(loaded);
        GTEST_SKIP() << "needs a process of its own (as under ctest)";
    }
    const rctest::TempDir cache;
    // Set before the forks so that every child inherits it. Being declared after the directory, it
    // is undone before the directory object goes.
    const rctest::ScopedEnv cacheDir("POCL_CACHE_DIR", cache.Path().c_str());
    constexpr int kChildren = 8;
    // Eight children build the same six texts, so each cache entry is wanted by eight processes at
    // about the same time.
    constexpr int kPrograms = 6;
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // _exit ends the child at once, without running the test runner's remaining code or
            // the exit handlers copied from the parent.
            _exit(BuildGatherAndReload(kPrograms));
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // An abort in the compiler shows up as a signal and has no exit code, so the two are
        // decoded separately.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "child " << pid << (WIFSIGNALED(status) ? " killed by signal " : " exited with ")
            << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    }
}

}  // namespace

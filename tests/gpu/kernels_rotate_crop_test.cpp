// The kernels of rotate_crop.cl run on the device of the emulated vendor driver, against references computed
// here. The kernels are driven directly through that driver (opened privately, so nothing clashes with the
// library's own loader), under the work-group limits it reports: these tests pin down the kernels, the stage
// tests the wrappers.
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/frame_layout.h"
#include "support/sample_index.h"
#include "pipeline/binary16.h"
#include "platform/device_path.h"
#include "pipeline/crop_geometry.h"
#include "pipeline/kernel_contract.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "support/named_cases.h"
#include "support/test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Just enough OpenCL to build the program and run one kernel over host vectors.
class ClRunner {
public:
    // One kernel argument, with kind saying which of the other members counts. A buffer is
    // borrowed, so the vector has to outlive the Run call that uses it.
    struct Arg {
        enum Kind { IN, OUT, INT, FLOAT } kind;
        Bytes* buf;
        int32_t i;
        float f;
    };
    // In and Out buffers are both uploaded before the launch; the difference is that Run copies
    // only Out buffers back into their vectors.
    static Arg In(Bytes& b) { return Arg{Arg::IN, &b, 0, 0.0f}; }
    static Arg Out(Bytes& b) { return Arg{Arg::OUT, &b, 0, 0.0f}; }
    static Arg Int(int32_t v) { return Arg{Arg::INT, nullptr, v, 0.0f}; }
    static Arg Float(float v) { return Arg{Arg::FLOAT, nullptr, 0, v}; }

    // Builds the program with `options` (-cl-kernel-arg-info keeps the arguments' names and types).
    explicit ClRunner(const char* options = "")
    {
        // Kept loaded after dlclose, as a process that uses OpenCL keeps it: the loader's platform list
        // stays reachable instead of being left behind by an unloaded library (LeakSanitizer).
        lib_ = dlopen(QoC::DevicePath("/vendor/lib64/libOpenCL.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // Every early return in this constructor leaves ready_ false, which is what callers test.
        // Failures before the source is read leave the build log empty.
        if (lib_ == nullptr || !Resolve()) {
            return;
        }
        cl_platform_id platform = nullptr;
        if (getPlatforms_(1, &platform, nullptr) != CL_SUCCESS ||
            getDevices_(platform, CL_DEVICE_TYPE_GPU, 1, &device_, nullptr) != CL_SUCCESS) {
            return;
        }
        cl_int err = 0;
        context_ = createContext_(nullptr, 1, &device_, nullptr, nullptr, &err);
        queue_ = createQueue_(context_, device_, nullptr, &err);
        // The kernel source is read at run time from the directory named in the environment, or
        // from the working directory when that is not set.
        const std::string source =
            rctest::ReadFile(rctest::EnvOr("ROTATE_CROP_KERNEL_DIR", ".") + "/rotate_crop.cl");
        if (source.empty()) {
            buildLog_ = "no kernel source in $ROTATE_CROP_KERNEL_DIR";
            return;
        }
        const char* text = source.c_str();
        program_ = createProgram_(context_, 1, &text, nullptr, &err);
        if (err != CL_SUCCESS || buildProgram_(program_, 1, &device_, options, nullptr, nullptr) != CL_SUCCESS) {
            // The zeroed array and the size reduced by one keep the text terminated even when the
            // log fills the space offered.
            char log[8192] = {};
            buildInfo_(program_, device_, CL_PROGRAM_BUILD_LOG, sizeof(log) - 1, log, nullptr);
            buildLog_ = log;
            return;
        }
        ready_ = true;
    }
    // The release functions live in the driver library, so the objects go first and the library
    // last. The null checks cover a constructor that stopped part way.
    ~ClRunner()
    {
        if (program_ != nullptr) releaseProgram_(program_);
        if (queue_ != nullptr) releaseQueue_(queue_);
        if (context_ != nullptr) releaseContext_(context_);
        if (lib_ != nullptr) dlclose(lib_);
    }
    bool Ready() const { return ready_; }
    const std::string& BuildLog() const { return buildLog_; }

    // Runs the format's kernel of `contract` over columns x rows with the contract's global size and local
    // size {l, 1}, l the largest divisor of the global x size that the device and the kernel take, as the
    // pipeline's sizing gives. The arguments must be those the contract lists.
    bool Run(const rc::KernelContract& contract, bool yuv, std::vector<Arg> args, int32_t columns, int32_t rows)
    {
        const char* name = contract.Name(yuv);
        // Checked before any OpenCL object exists, so this return has nothing to release.
        if (!ArgsMatch(contract, yuv, args)) {
            return false;
        }
        const std::array<size_t, 2> global = contract.GlobalSize(columns, rows);
        cl_int err = 0;
        cl_kernel kernel = createKernel_(program_, name, &err);
        if (err != CL_SUCCESS) {
            ADD_FAILURE() << "clCreateKernel " << name << ": " << err;
            return false;
        }
        // Holds one memory object per buffer argument, in argument order. The read-back loop below
        // relies on that order to pair each object with its vector again.
        std::vector<cl_mem> mems;
        bool ok = true;
        for (size_t i = 0; i < args.size() && ok; ++i) {
            const Arg& a = args[i];
            if (a.kind == Arg::IN || a.kind == Arg::OUT) {
                // The device buffer starts as a copy of the whole host vector, guard bytes
                // included. Bytes the kernel leaves alone therefore come back with their original
                // fill, which is what the guard checks compare.
                cl_mem m = createBuffer_(context_, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, a.buf->size(),
                                         a.buf->data(), &err);
                mems.push_back(m);
                ok = err == CL_SUCCESS && setArg_(kernel, i, sizeof(m), &m) == CL_SUCCESS;
            } else if (a.kind == Arg::INT) {
                ok = setArg_(kernel, i, sizeof(a.i), &a.i) == CL_SUCCESS;
            } else {
                ok = setArg_(kernel, i, sizeof(a.f), &a.f) == CL_SUCCESS;
            }
        }
        // Starts from one work group as wide as the whole row, which FitToLimits then lowers. The
        // y size is already 1.
        size_t local[2] = {global[0], 1};
        ok = ok && FitToLimits(kernel, global.data(), local);
        if (ok) {
            err = enqueue_(queue_, kernel, 2, nullptr, global.data(), local, 0, nullptr, nullptr);
            // The kernel has to complete before its outputs are read, and a failure during
            // execution can surface here instead of at the enqueue.
            ok = err == CL_SUCCESS && finish_(queue_) == CL_SUCCESS;
            EXPECT_EQ(err, CL_SUCCESS) << name;
        }
        // Counts buffer arguments only. It advances for inputs and after failures as well, so
        // mems[m] stays matched to the argument; with In, Out, Int the output is mems[1].
        size_t m = 0;
        for (const Arg& a : args) {
            if (a.kind == Arg::IN || a.kind == Arg::OUT) {
                if (ok && a.kind == Arg::OUT) {
                    // A blocking read of the full vector, so the data is in host memory before the
                    // memory objects are released.
                    ok = read_(queue_, mems[m], CL_TRUE, 0, a.buf->size(), a.buf->data(), 0, nullptr, nullptr) ==
                         CL_SUCCESS;
                }
                ++m;
            }
        }
        EXPECT_TRUE(ok) << name << ": last error " << err;
        for (cl_mem mem : mems) releaseMem_(mem);
        releaseKernel_(kernel);
        return ok;
    }

    // What the program says of each argument of kernel `name`.
    struct ArgInfo {
        std::string name;
        std::string type;
        cl_kernel_arg_address_qualifier address = 0;
        cl_kernel_arg_type_qualifier qualifiers = 0;
    };
    // The names and types are available only if the program was built with -cl-kernel-arg-info;
    // without it the driver may refuse the queries, and each refusal is recorded as a test
    // failure.
    std::vector<ArgInfo> KernelArgs(const char* name)
    {
        cl_int err = 0;
        cl_kernel kernel = createKernel_(program_, name, &err);
        std::vector<ArgInfo> infos;
        cl_uint count = 0;
        if (err != CL_SUCCESS || kernelInfo_(kernel, CL_KERNEL_NUM_ARGS, sizeof(count), &count, nullptr) != CL_SUCCESS) {
            ADD_FAILURE() << "kernel " << name << ": " << err;
            // With a count of zero the loop below is skipped and an empty list is returned, so the
            // caller's comparison of argument counts fails too.
            count = 0;
        }
        // Reads one text property of argument i. The buffer is zeroed and one byte is held back,
        // so the string is terminated for names of up to 255 characters.
        auto text = [&](cl_uint i, cl_kernel_arg_info what) {
            char buffer[256] = {};
            EXPECT_EQ(argInfo_(kernel, i, what, sizeof(buffer) - 1, buffer, nullptr), CL_SUCCESS);
            return std::string(buffer);
        };
        for (cl_uint i = 0; i < count; ++i) {
            ArgInfo info;
            info.name = text(i, CL_KERNEL_ARG_NAME);
            info.type = text(i, CL_KERNEL_ARG_TYPE_NAME);
            EXPECT_EQ(argInfo_(kernel, i, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof(info.address), &info.address,
                               nullptr),
                      CL_SUCCESS);
            EXPECT_EQ(argInfo_(kernel, i, CL_KERNEL_ARG_TYPE_QUALIFIER, sizeof(info.qualifiers), &info.qualifiers,
                               nullptr),
                      CL_SUCCESS);
            infos.push_back(info);
        }
        if (kernel != nullptr) releaseKernel_(kernel);
        return infos;
    }

private:
    // Compares the number of arguments and the kind of each with the contract. Two arguments of
    // the same kind in swapped places pass unnoticed, so callers must still keep the contract's
    // order.
    static bool ArgsMatch(const rc::KernelContract& contract, bool yuv, const std::vector<Arg>& args)
    {
        static const std::map<Arg::Kind, rc::KernelArgKind> kinds = {{Arg::IN, rc::KernelArgKind::Input},
                                                                     {Arg::OUT, rc::KernelArgKind::Output},
                                                                     {Arg::INT, rc::KernelArgKind::Int},
                                                                     {Arg::FLOAT, rc::KernelArgKind::Float}};
        EXPECT_EQ(args.size(), contract.ArgCount(yuv)) << contract.Name(yuv);
        // Bounded by both lengths, so a wrong number of arguments is reported above without
        // reading past the end of either list.
        for (size_t i = 0; i < args.size() && i < contract.ArgCount(yuv); ++i) {
            EXPECT_EQ(kinds.at(args[i].kind), contract.Arg(yuv, i).kind)
                << contract.Name(yuv) << " argument " << contract.Arg(yuv, i).name;
        }
        // HasFailure looks at the whole current test, not only at the checks above. Once something
        // has failed earlier in the test, this returns false and Run launches nothing more.
        return !::testing::Test::HasFailure();
    }
    // Lowers local to what the device and the kernel take.
    bool FitToLimits(cl_kernel kernel, const size_t* global, size_t* local)
    {
        size_t items[3] = {};
        size_t group = 0;
        size_t kernelGroup = 0;
        const bool known =
            deviceInfo_(device_, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof(items), items, nullptr) == CL_SUCCESS &&
            deviceInfo_(device_, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(group), &group, nullptr) == CL_SUCCESS &&
            groupInfo_(kernel, device_, CL_KERNEL_WORK_GROUP_SIZE, sizeof(kernelGroup), &kernelGroup, nullptr) ==
                CL_SUCCESS;
        EXPECT_TRUE(known) << "work-group limits";
        // The group may exceed neither the device's limit nor the kernel's own, which can be
        // smaller, so the lesser is passed on. The fitting is done by the library's own function,
        // so the tests launch with the sizes it would choose. If a query failed, the false result
        // below keeps Run from launching.
        QoC::OpenCL::FitLocalWorkSizes(global, local, 2, items, std::min(group, kernelGroup));
        return known;
    }
    // F is deduced from the member passed in, so the symbol is cast to exactly the type that
    // member was declared with.
    template <typename F>
    bool Sym(F& fn, const char* name)
    {
        fn = reinterpret_cast<F>(dlsym(lib_, name));
        return fn != nullptr;
    }
    // Stops at the first symbol that is missing. The pointers after it stay null, and the
    // constructor returns before calling through any of them.
    bool Resolve()
    {
        return Sym(getPlatforms_, "clGetPlatformIDs") && Sym(getDevices_, "clGetDeviceIDs") &&
               Sym(createContext_, "clCreateContext") && Sym(createQueue_, "clCreateCommandQueueWithProperties") &&
               Sym(createProgram_, "clCreateProgramWithSource") && Sym(buildProgram_, "clBuildProgram") &&
               Sym(buildInfo_, "clGetProgramBuildInfo") && Sym(createKernel_, "clCreateKernel") &&
               Sym(setArg_, "clSetKernelArg") && Sym(createBuffer_, "clCreateBuffer") &&
               Sym(enqueue_, "clEnqueueNDRangeKernel") && Sym(finish_, "clFinish") &&
               Sym(read_, "clEnqueueReadBuffer") && Sym(releaseMem_, "clReleaseMemObject") &&
               Sym(releaseKernel_, "clReleaseKernel") && Sym(releaseProgram_, "clReleaseProgram") &&
               Sym(releaseQueue_, "clReleaseCommandQueue") && Sym(releaseContext_, "clReleaseContext") &&
               Sym(deviceInfo_, "clGetDeviceInfo") && Sym(groupInfo_, "clGetKernelWorkGroupInfo") &&
               Sym(kernelInfo_, "clGetKernelInfo") && Sym(argInfo_, "clGetKernelArgInfo");
    }

    void* lib_ = nullptr;
    bool ready_ = false;
    std::string buildLog_;
    cl_device_id device_ = nullptr;
    cl_context context_ = nullptr;
    cl_command_queue queue_ = nullptr;
    cl_program program_ = nullptr;
    // The types come from the OpenCL header through decltype, which does not evaluate its operand,
    // so these declarations need no link to an OpenCL library.
    decltype(&clGetPlatformIDs) getPlatforms_ = nullptr;
    decltype(&clGetDeviceIDs) getDevices_ = nullptr;
    decltype(&clCreateContext) createContext_ = nullptr;
    decltype(&clCreateCommandQueueWithProperties) createQueue_ = nullptr;
    decltype(&clCreateProgramWithSource) createProgram_ = nullptr;
    decltype(&clBuildProgram) buildProgram_ = nullptr;
    decltype(&clGetProgramBuildInfo) buildInfo_ = nullptr;
    decltype(&clCreateKernel) createKernel_ = nullptr;
    decltype(&clSetKernelArg) setArg_ = nullptr;
    decltype(&clCreateBuffer) createBuffer_ = nullptr;
    decltype(&clEnqueueNDRangeKernel) enqueue_ = nullptr;
    decltype(&clFinish) finish_ = nullptr;
    decltype(&clEnqueueReadBuffer) read_ = nullptr;
    decltype(&clReleaseMemObject) releaseMem_ = nullptr;
    decltype(&clReleaseKernel) releaseKernel_ = nullptr;
    decltype(&clReleaseProgram) releaseProgram_ = nullptr;
    decltype(&clReleaseCommandQueue) releaseQueue_ = nullptr;
    decltype(&clReleaseContext) releaseContext_ = nullptr;
    decltype(&clGetDeviceInfo) deviceInfo_ = nullptr;
    decltype(&clGetKernelWorkGroupInfo) groupInfo_ = nullptr;
    decltype(&clGetKernelInfo) kernelInfo_ = nullptr;
    decltype(&clGetKernelArgInfo) argInfo_ = nullptr;
};

// The fill for bytes that a kernel must leave alone. A pixel may happen to have this value as
// well, so on its own it cannot prove that a byte was not written.
constexpr uint8_t kGuard = 0xA5;

// A picture with edges, gradients and fine detail, different in every plane and channel.
Bytes TestFrame(int32_t w, int32_t h, int32_t stride, bool yuv)
{
    const int32_t rows = rc::FrameRows(h, rc::FormatOf(yuv));
    // The whole buffer starts as guard bytes and the loop fills only the first w columns, so row
    // padding keeps the guard value.
    Bytes f(rctest::At(rows, stride), kGuard);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The first h rows mix a gradient with a chequerboard of 5 by 3 cells: (0,0) gives 0,
            // while (5,0) gives 35 + 90 = 125. In the rows after them even bytes rise with x and
            // odd bytes fall, so swapped channels would show. Values beyond 255 wrap in the mask
            // below.
            const int v = y < h ? (x * 7 + y * 3 + ((x / 5 + y / 3) % 2) * 90)
                                : (x % 2 == 0 ? 60 + x * 5 + y : 200 - x * 3 + y * 2);
            f[rctest::At(y, stride, x)] = static_cast<uint8_t>(v & 0xFF);
        }
    }
    return f;
}

// Bilinear sample of a plane in double precision, border value outside; false when (sx, sy) lies outside.
bool RefSample(const Bytes& img, size_t base, int32_t pitch, int32_t w, int32_t h, int32_t step, int32_t k,
               double sx, double sy, double border, double* out)
{
    // Written as a negated conjunction, so a NaN coordinate is rejected as well.
    if (!(sx >= 0.0 && sy >= 0.0 && sx <= w - 1 && sy <= h - 1)) {
        return false;
    }
    const auto x0 = static_cast<int32_t>(std::floor(sx));
    const auto y0 = static_cast<int32_t>(std::floor(sy));
    // The border is reached only at the far edge: with sx = w - 1 the right-hand tap lies at
    // column w, but its weight wx is then 0. The same holds for the row below the last, so border
    // values do not change an accepted sample.
    auto tap = [&](int32_t x, int32_t y) {
        return (x < 0 || y < 0 || x >= w || y >= h) ? border
                                                    : img[base + rctest::At(y, pitch, x * step + k)];
    };
    // The fractions weigh the right and lower taps. With sx = 2.25 and taps of 10 and 20 at
    // columns 2 and 3, the row gives 10 * 0.75 + 20 * 0.25 = 12.5.
    const double wx = sx - x0;
    const double wy = sy - y0;
    const double top = tap(x0, y0) * (1 - wx) + tap(x0 + 1, y0) * wx;
    const double bottom = tap(x0, y0 + 1) * (1 - wx) + tap(x0 + 1, y0 + 1) * wx;
    *out = top * (1 - wy) + bottom * wy;
    return true;
}

// Width and height are those of the first plane, and stride is the source's row length in bytes.
// The output that ExpectRotation reads has rows of w bytes instead.
struct Geometry {
    int32_t w;
    int32_t h;
    int32_t stride;
};

// Compares the rotated output (packed at w) with the double-precision reference wherever the source lies
// inside; returns the number of compared samples.
size_t ExpectRotation(const Bytes& src, const Bytes& out, Geometry g, bool yuv, float c, float s)
{
    size_t compared = 0;
    // Checks one plane. Step is the distance in bytes between neighbouring samples and channels
    // the number of values in each, so interleaved chroma uses 2 for both. A failed ASSERT inside
    // the lambda leaves only that plane's check.
    auto plane = [&](size_t srcBase, size_t outBase, int32_t pw, int32_t ph, int32_t step, int32_t channels,
                     double border) {
        // The rotation centre lies midway between the first and last sample: a width of 64 gives
        // 31.5, not 32.
        const double cx = (pw - 1) * 0.5;
        const double cy = (ph - 1) * 0.5;
        for (int32_t y = 0; y < ph; ++y) {
            for (int32_t x = 0; x < pw; ++x) {
                const double qx = x - cx;
                const double qy = y - cy;
                // Maps an output position back to its source position. With c = 1 and s = 0 this
                // gives sx = x and sy = y, which the test for angle 0 builds on.
                const double sx = c * qx + s * qy + cx;
                const double sy = -s * qx + c * qy + cy;
                for (int32_t k = 0; k < channels; ++k) {
                    double ref = 0;
                    if (!RefSample(src, srcBase, g.stride, pw, ph, step, k, sx, sy, border, &ref)) {
                        continue;
                    }
                    const int got = out[outBase + rctest::At(y, g.w, x * step + k)];
                    // One level of difference is allowed, because the kernel and this reference
                    // may round a value near a half in different directions.
                    ASSERT_LE(std::abs(got - std::lround(ref)), 1)
                        << "plane " << step << " x " << x << " y " << y << " k " << k << " ref " << ref;
                    ++compared;
                }
            }
        }
    };
    plane(0, 0, g.w, g.h, 1, 1, 0.0);
    if (yuv) {
        // Chroma follows the first h rows, at h * stride in the source but at h * w in the packed
        // output. Halving rounds down: a 67 x 35 frame has 33 pairs by 17 rows, and the byte left
        // over in each chroma row is checked by the caller.
        plane(rctest::At(g.h, g.stride), rctest::At(g.h, g.w), g.w / 2, g.h / 2, 2, 2, 128.0);
    }
    return compared;
}

// The program in each of its shapes: for a GPU (the default) and for a CPU compiler's vectoriser.
struct ProgramShape {
    const char* name;
    const char* options;
};

// The program is built afresh for each test, in the constructor. Readiness is asserted in SetUp
// because a fatal assertion there keeps the test body from running, which it could not do from a
// constructor.
class KernelTest : public ::testing::TestWithParam<ProgramShape> {
protected:
    KernelTest() : cl(GetParam().options) {}
    void SetUp() override { ASSERT_TRUE(cl.Ready()) << cl.BuildLog(); }
    ClRunner cl;
};

INSTANTIATE_TEST_SUITE_P(Shapes, KernelTest,
                         ::testing::Values(ProgramShape{"Gpu", ""},
                                           ProgramShape{"Cpu", "-DROTATE_CROP_CPU_VECTORISER"}),
                         rctest::CaseName());

// A work item of the CPU shape rotates a band of eight rows (four chroma rows): the heights leave every count of
// rows, and of chroma rows, in the last band.
TEST_P(KernelTest, RotationMatchesTheDoublePrecisionReference)
{
    // The heights 48, 35, 97, 38, 4, 45, 15 and 42 leave 0, 3, 1, 6, 4, 5, 7 and 2 rows beyond a
    // multiple of eight. The chroma heights 24, 17, 48, 19, 2, 22, 7 and 21 likewise cover each
    // remainder of four.
    const Geometry sizes[] = {{64, 48, 64}, {67, 35, 80}, {161, 97, 161}, {70, 38, 72},
                              {6, 4, 9},    {33, 45, 40}, {20, 15, 24},   {44, 42, 44}};
    for (bool yuv : {true, false}) {
        for (const Geometry& g : sizes) {
            for (double angle : {0.0, 0.5, -0.5, 5.0, -10.0, 30.0}) {
                SCOPED_TRACE(testing::Message() << "yuv " << yuv << " " << g.w << "x" << g.h << "/" << g.stride
                                                << " angle " << angle);
                // The reference below is given the same float cosine and sine as the kernel.
                // Rounding in the angle's conversion is thus common to both sides, and the
                // comparison measures only the sampling.
                const rc::KernelRotation k = rc::KernelRotationFor(angle);
                const float c = rc::ToFloat(k.cosine);
                const float s = rc::ToFloat(k.sine);
                Bytes src = TestFrame(g.w, g.h, g.stride, yuv);
                const int32_t rows = rc::FrameRows(g.h, rc::FormatOf(yuv));
                Bytes out(rctest::At(rows, g.w, 64), kGuard);  // tail guard
                // Columns are taken four at a time, rounded up: a width of 67 gives 17 groups, the
                // last with three columns to write.
                const int32_t groups = (g.w + 3) / 4;
                ASSERT_TRUE(cl.Run(rc::kRotationKernel, yuv,
                                   {ClRunner::In(src), ClRunner::Out(out), ClRunner::Int(0), ClRunner::Int(0),
                                    ClRunner::Int(g.w), ClRunner::Int(g.h), ClRunner::Int(g.stride),
                                    ClRunner::Float(c), ClRunner::Float(s), ClRunner::Int(groups),
                                    ClRunner::Int(g.h)},
                                   g.w, g.h));
                // Samples whose source falls outside the frame are skipped, so this demands that
                // more than a third of w * h were compared; otherwise a mapping that missed the
                // frame could pass unseen.
                EXPECT_GT(ExpectRotation(src, out, g, yuv, c, s), static_cast<size_t>(g.w * g.h / 3));
                EXPECT_TRUE(std::all_of(out.end() - 64, out.end(), [](uint8_t b) { return b == kGuard; }));
                // The width test sits in the loop condition, so for even widths the loop ends at
                // once.
                for (int32_t y = g.h; y < rows && g.w % 2 == 1; ++y) {  // an odd width's last chroma byte: neutral
                    ASSERT_EQ(out[rctest::At(y, g.w, g.w - 1)], 128) << "chroma row " << y - g.h;
                }
                if (angle == 0.0) {  // every sample of the frame comes back unchanged
                    for (int32_t y = 0; y < rows; ++y) {
                        // Source rows are stride bytes apart and output rows w bytes. An odd width
                        // leaves its last column out of each comparison, because in chroma rows
                        // that byte is the neutral fill and not a copy; a width of 67 compares 66
                        // bytes.
                        ASSERT_TRUE(std::equal(out.begin() + y * g.w, out.begin() + (y + 1) * g.w - (g.w % 2),
                                               src.begin() + y * g.stride))
                            << y;
                    }
                }
            }
        }
    }
}

// Samples that the CPU routine's edge rule handles on its own: a clamped column or row, the last column, the
// last row.
bool CpuEdgeSample(int32_t j, float scale, int32_t clampTo, int32_t last)
{
    // For a 20-wide rectangle scaled to 100 columns the scale is 0.2 and the clamp 18. Column 94
    // maps to 18.8, truncated to 18, and is compared; column 96 maps to 19.2, truncated to 19, and
    // counts as an edge.
    return j == last || static_cast<int32_t>(static_cast<float>(j) * scale) > clampTo;
}

// The same source and rectangle go through the kernel and through CropAndResizeImageSingleU8. The
// results must agree within one level, apart from the edge samples that CpuEdgeSample picks out.
TEST_P(KernelTest, CropAndRescaleMatchesTheCpuRoutine)
{
    struct Case {
        int32_t w;
        int32_t h;
        int32_t stride;
        TagRect rect;
    };
    const Case cases[] = {
        {64, 48, 64, {4, 2, 56, 44}},
        {66, 50, 80, {6, 4, 50, 40}},
        {64, 48, 72, {0, 0, 64, 48}},
        {100, 60, 100, {40, 20, 20, 12}},  // less than half the frame
        {1920, 16, 1920, {20, 2, 1876, 12}},
        {2100, 13, 2112, {30, 2, 2040, 10}},
        {4102, 20, 4104, {50, 1, 4000, 18}},  // wider than 4096: two working launch rows, the second part-filled
        // Odd widths: the last group of a row starts at an odd column, its chroma pairs one column before it;
        // the row's last chroma byte belongs to no pair and keeps its fill on both sides.
        {65, 48, 72, {4, 2, 56, 44}},
        {1919, 17, 1920, {20, 2, 1876, 12}},
        {3595, 12, 3600, {20, 2, 3550, 8}},
    };
    for (bool yuv : {true, false}) {
        for (const Case& t : cases) {
            SCOPED_TRACE(testing::Message() << "yuv " << yuv << " " << t.w << "x" << t.h << " rect " << t.rect.left
                                            << "," << t.rect.top << "," << t.rect.width << "," << t.rect.height);
            const int32_t rows = rc::FrameRows(t.h, rc::FormatOf(yuv));
            // The source is packed at t.w; the stride of a case applies to the output alone.
            Bytes src = TestFrame(t.w, t.h, t.w, yuv);
            Bytes gpu(rctest::At(rows, t.stride), kGuard);
            // Both outputs start from the same fill, so a byte that neither side writes compares
            // as equal.
            Bytes cpu = gpu;
            // The scales are source samples per output sample: a 56-wide rectangle in a 64-wide
            // frame gives 0.875.
            const float sx = static_cast<float>(t.rect.width) / static_cast<float>(t.w);
            const float sy = static_cast<float>(t.rect.height) / static_cast<float>(t.h);
            ASSERT_TRUE(cl.Run(rc::kRescaleKernel, yuv,
                               {ClRunner::In(src), ClRunner::Out(gpu), ClRunner::Int(t.rect.width),
                                ClRunner::Int(t.rect.height), ClRunner::Int(t.rect.top), ClRunner::Int(t.rect.left),
                                ClRunner::Int(t.w), ClRunner::Int(t.h), ClRunner::Int(t.stride), ClRunner::Float(sx),
                                ClRunner::Float(sy)},
                               t.w, t.h));
            CropAndResizeImageSingleU8(cpu.data(), src.data(), yuv, t.rect, t.w, t.h, t.stride);
            size_t compared = 0;
            for (int32_t y = 0; y < rows; ++y) {
                const bool chroma = y >= t.h;
                const int32_t cy = chroma ? y - t.h : y;
                // Chroma has half the rows, so its clamp and last row come from the halved
                // heights: a rectangle height of 44 in a frame of 48 gives a clamp of 20 and a
                // last row of 23.
                const bool edgeRow = chroma ? CpuEdgeSample(cy, sy, t.rect.height / 2 - 2, t.h / 2 - 1)
                                            : CpuEdgeSample(cy, sy, t.rect.height - 2, t.h - 1);
                for (int32_t x = 0; x < t.stride; ++x) {
                    const size_t i = rctest::At(y, t.stride, x);
                    // Padding is checked before the edge rule is applied, so it must keep its
                    // guard in edge rows as well.
                    if (x >= t.w) {
                        ASSERT_EQ(gpu[i], kGuard) << "padding " << x << "," << y;
                        continue;
                    }
                    // Both bytes of a chroma pair share one horizontal position, so x / 2 is
                    // tested and the two are skipped or compared together.
                    const bool edgeCol = chroma ? CpuEdgeSample(x / 2, sx, t.rect.width / 2 - 2, t.w / 2 - 1)
                                                : CpuEdgeSample(x, sx, t.rect.width - 2, t.w - 1);
                    if (edgeRow || edgeCol) {
                        continue;
                    }
                    ASSERT_LE(std::abs(gpu[i] - cpu[i]), 1) << x << "," << y;
                    ++compared;
                }
            }
            // Keeps the skipping honest: more than half of w * h samples must really have been
            // compared.
            EXPECT_GT(compared, static_cast<size_t>(t.w * t.h / 2));
        }
    }
}

// Every output sample of the frame is written and nothing past it, for each way the rescale splits its work:
// an odd width (one tap at a time), even widths that end in part of a group; odd heights, padded rows,
// rectangles of the whole frame, inside it and of one sample. Also run on Oclgrind. (Several working launch rows
// take a taller frame than Oclgrind runs in good time: the rescale's match with the CPU routine covers them.)
TEST_P(KernelTest, CropAndRescaleOfOddSizesStaysInsideTheBuffers)
{
    struct Case {
        int32_t w;
        int32_t h;
        int32_t stride;
        TagRect inner;
    };
    const Case cases[] = {{37, 23, 41, {3, 5, 17, 9}}, {38, 23, 41, {4, 6, 30, 14}}, {2102, 9, 2110, {10, 2, 2000, 6}}};
    for (bool yuv : {true, false}) {
        for (const Case& t : cases) {
            const int32_t rows = rc::FrameRows(t.h, rc::FormatOf(yuv));
            const size_t frameBytes = rctest::At(rows, t.stride);
            // The source is packed and followed by 64 extra bytes of guard, which the loop below
            // leaves untouched.
            Bytes src(rctest::At(rows, t.w, 64), kGuard);
            for (size_t i = 0; i < src.size() - 64; ++i) {
                src[i] = static_cast<uint8_t>(i % 200);
            }
            // The last rectangle is the single sample in the bottom right corner, where a
            // neighbour to the right or below would already lie outside the frame.
            const TagRect rects[] = {{0, 0, t.w, t.h}, t.inner, {t.w - 1, t.h - 1, 1, 1}};
            for (const TagRect& rect : rects) {
                SCOPED_TRACE(testing::Message() << "yuv " << yuv << " " << t.w << "x" << t.h << " rect "
                                                << rect.left << "," << rect.top << "," << rect.width << ","
                                                << rect.height);
                // Two runs over differently filled outputs: written bytes agree, the others keep their fill.
                Bytes outs[2];
                // The source values run from 0 to 199 and so include both fills, 165 and 90. A
                // single run could not tell a written 165 from an untouched byte, but no byte can
                // match both fills by being left alone.
                for (int run = 0; run < 2; ++run) {
                    outs[run].assign(frameBytes + 64, run == 0 ? kGuard : 0x5A);
                    ASSERT_TRUE(cl.Run(rc::kRescaleKernel, yuv,
                                       {ClRunner::In(src), ClRunner::Out(outs[run]), ClRunner::Int(rect.width),
                                        ClRunner::Int(rect.height), ClRunner::Int(rect.top),
                                        ClRunner::Int(rect.left), ClRunner::Int(t.w), ClRunner::Int(t.h),
                                        ClRunner::Int(t.stride),
                                        ClRunner::Float(static_cast<float>(rect.width) / t.w),
                                        ClRunner::Float(static_cast<float>(rect.height) / t.h)},
                                       t.w, t.h));
                }
                // Runs through the 64 bytes after the frame too; they fail the frameBytes test
                // below and so must keep their fill.
                for (size_t i = 0; i < outs[0].size(); ++i) {
                    const size_t pitch = static_cast<size_t>(t.stride);
                    const auto col = static_cast<int32_t>(i % pitch);
                    // An odd width's last chroma byte belongs to no pair: it is not written.
                    const bool pairless =
                        yuv && t.w % 2 == 1 && col == t.w - 1 && i / pitch >= static_cast<size_t>(t.h);
                    const bool inFrame = i < frameBytes && col < t.w && !pairless;
                    if (inFrame) {
                        // The two runs began with different bytes here, so equality means that
                        // both wrote this one. The value itself is not judged in this test.
                        ASSERT_EQ(outs[0][i], outs[1][i]) << i;
                    } else {
                        ASSERT_EQ(outs[0][i], kGuard) << i;
                        ASSERT_EQ(outs[1][i], 0x5A) << i;
                    }
                }
            }
        }
    }
}

// Without scaling or interpolation the result must match the source exactly, so no tolerance is
// given.
TEST_P(KernelTest, PlainCropPacksTheRectangle)
{
    const int32_t w = 30;
    const int32_t h = 20;
    for (bool yuv : {true, false}) {
        const TagRect r{6, 4, 14, 10};
        const int32_t rows = rc::FrameRows(h, rc::FormatOf(yuv));
        Bytes src = TestFrame(w, h, w, yuv);
        Bytes dst(rctest::At(rc::FrameRows(r.height, rc::FormatOf(yuv)), r.width, 16), kGuard);
        // A width of 14 makes (14 + 3) / 4 = 4 groups, which span 16 columns. The last group must
        // stop two columns early, or it would spill into the next row or the tail guard.
        const int32_t groups = (r.width + 3) / 4;
        // The last value is the byte offset of the rectangle's first sample: 4 * 30 + 6 = 126.
        std::vector<ClRunner::Arg> args = {ClRunner::In(src),        ClRunner::Out(dst),     ClRunner::Int(0),
                                           ClRunner::Int(0),         ClRunner::Int(w),       ClRunner::Int(h),
                                           ClRunner::Int(r.width),   ClRunner::Int(r.height),
                                           ClRunner::Int(r.top * w + r.left)};
        // The YUV kernel takes one more argument here, the offset of the rectangle within the
        // chroma plane: 6 + (4 * 30) / 2 = 66, which is two chroma rows down and six bytes in. It
        // has to be added before the group counts, as the arguments are set by position.
        if (yuv) {
            args.push_back(ClRunner::Int(r.left + (r.top * w) / 2));
        }
        args.push_back(ClRunner::Int(groups));
        args.push_back(ClRunner::Int(r.height));
        ASSERT_TRUE(cl.Run(rc::kCropKernel, yuv, args, r.width, r.height));
        for (int32_t y = 0; y < rc::FrameRows(r.height, rc::FormatOf(yuv)); ++y) {
            // Finds the source row behind each output row. Output row 10 is the first chroma row
            // and comes from 20 + 4 / 2 + 0 = row 22.
            const int32_t sy = y < r.height ? r.top + y : h + r.top / 2 + (y - r.height);
            // Checks the expected row itself, so a mistake in the mapping above stops the test
            // before src is read past its end.
            ASSERT_LT(sy, rows);
            for (int32_t x = 0; x < r.width; ++x) {
                ASSERT_EQ(dst[rctest::At(y, r.width, x)], src[rctest::At(sy, w, r.left + x)]) << yuv << " " << x << "," << y;
            }
        }
        // The 16 bytes after the packed rectangle show whether the part-filled last group wrote
        // beyond the final row.
        EXPECT_TRUE(std::all_of(dst.end() - 16, dst.end(), [](uint8_t b) { return b == kGuard; }));
    }
}

// Each kernel of the program takes the arguments its contract lists, in order, by name, type and kind.
struct ContractCase {
    const char* name;
    const rc::KernelContract* contract;
    bool yuv;
};

// Takes contracts as its parameter, not program shapes, so it stands apart from KernelTest and
// builds its own program.
class KernelContractTest : public ::testing::TestWithParam<ContractCase> {};

TEST_P(KernelContractTest, KernelTakesTheArgumentsOfItsContract)
{
    const ContractCase& c = GetParam();
    // The option is needed for the argument queries. No shape macro is defined, so the signatures
    // checked are those of the default program.
    ClRunner cl("-cl-kernel-arg-info");
    ASSERT_TRUE(cl.Ready()) << cl.BuildLog();
    const std::vector<ClRunner::ArgInfo> infos = cl.KernelArgs(c.contract->Name(c.yuv));
    // Fatal, because the loop below uses the index of the reported arguments to look up the
    // contract's.
    ASSERT_EQ(infos.size(), c.contract->ArgCount(c.yuv));
    for (size_t i = 0; i < infos.size(); ++i) {
        const rc::KernelArg& expected = c.contract->Arg(c.yuv, i);
        SCOPED_TRACE(testing::Message() << "argument " << i << " " << expected.name);
        EXPECT_EQ(infos[i].name, expected.name);
        const bool buffer = expected.kind == rc::KernelArgKind::Input || expected.kind == rc::KernelArgKind::Output;
        // OpenCL reports the type name without its qualifiers, so a const global pointer appears
        // as plain uchar*. The address space and const are queried separately and checked below.
        EXPECT_EQ(infos[i].type, buffer ? "uchar*" : expected.kind == rc::KernelArgKind::Int ? "int" : "float");
        EXPECT_EQ(infos[i].address, static_cast<cl_kernel_arg_address_qualifier>(
                                        buffer ? CL_KERNEL_ARG_ADDRESS_GLOBAL : CL_KERNEL_ARG_ADDRESS_PRIVATE));
        // Const must match in both directions: an input that lacks it fails, and so does an output
        // that carries it.
        EXPECT_EQ((infos[i].qualifiers & CL_KERNEL_ARG_TYPE_CONST) != 0, expected.kind == rc::KernelArgKind::Input);
    }
}

// Each of the three contracts appears once per format, because the two formats can differ in
// kernel name and argument list, as the extra chroma offset of the crop shows.
INSTANTIATE_TEST_SUITE_P(Kernels, KernelContractTest,
                         ::testing::Values(ContractCase{"RotationYuv", &rc::kRotationKernel, true},
                                           ContractCase{"RotationPlane", &rc::kRotationKernel, false},
                                           ContractCase{"RescaleYuv", &rc::kRescaleKernel, true},
                                           ContractCase{"RescalePlane", &rc::kRescaleKernel, false},
                                           ContractCase{"CropYuv", &rc::kCropKernel, true},
                                           ContractCase{"CropPlane", &rc::kCropKernel, false}),
                         rctest::CaseName());

}  // namespace

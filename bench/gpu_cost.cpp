// rotate-crop-gpu-cost SHAPE WIDTHxHEIGHT PROGRAM.cl REFERENCE.cl — one launch of each kernel of the program
// (built in SHAPE "gpu" or "cpu"), and of the plain GPU-style reference kernels, on a frame of that size, through
// the emulated vendor driver; run under Oclgrind with --inst-counts by bench/gpu_cost_table.sh, which pairs
// each launch with Oclgrind's counts. For each launch it prints, before it runs:
//   launch NAME ITEMS_IN_RANGE OUTPUT_BYTES
// ITEMS_IN_RANGE: work items whose x lies inside the contract's x range (below (width + 3) / 4 for the
// rotation, dstWidth for the rescale) and whose y lies inside the frame. The same range goes to the writer-count
// plugin (bench/oclgrind_writers.cpp) in ROTATE_CROP_GPU_COST_RANGE.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/kernel_contract.h"
#include "platform/frame_layout.h"
#include "rotate_crop/opencl_loader.h"

namespace {

// The OpenCL handles that the launches share. Open must succeed before Build or Launch uses them,
// and there is no destructor: main releases the queue and the context itself.
struct Gpu {
    QoC::OpenCLLoader cl;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;

    bool Open()
    {
        cl_platform_id platform = nullptr;
        cl_int err = CL_SUCCESS;
        // Takes the first GPU device of the first platform, whichever SHAPE was asked for; SHAPE
        // changes only how the program is built.
        if (!cl.Load() || cl.clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr) != CL_SUCCESS) {
            return false;
        }
        context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
        // err keeps the first failure: the queue is tried only on a good context, and the return
        // value covers both.
        if (err == CL_SUCCESS) {
            queue = cl.clCreateCommandQueueWithProperties(context, device, nullptr, &err);
        }
        return err == CL_SUCCESS;
    }

    cl_program Build(const std::string& path, const char* options)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        const char* p = source.c_str();
        cl_int err = CL_SUCCESS;
        // With null lengths OpenCL reads the source up to its terminating zero, which c_str
        // supplies.
        cl_program program = cl.clCreateProgramWithSource(context, 1, &p, nullptr, &err);
        if (err != CL_SUCCESS || cl.clBuildProgram(program, 1, &device, options, nullptr, nullptr) != CL_SUCCESS) {
            std::fprintf(stderr, "gpu-cost: %s does not build\n", path.c_str());
            return nullptr;
        }
        return program;
    }
};

// One kernel argument: a buffer of bytes, an int or a float.
struct Arg {
    // Set for a buffer argument and null for a scalar, where isFloat chooses between f and i. The
    // vector is borrowed and must live until Launch returns.
    std::vector<unsigned char>* bytes;
    int32_t i;
    float f;
    bool isFloat;
};
Arg Buffer(std::vector<unsigned char>& b) { return {&b, 0, 0.0f, false}; }
Arg Int(int32_t v) { return {nullptr, v, 0.0f, false}; }
Arg Float(float v) { return {nullptr, 0, v, true}; }

// Largest divisor of n up to 256, a common GPU work-group limit.
size_t LocalX(size_t n)
{
    // Counts down to the first divisor: 1920 starts at 256 and stops at 240, since 1920 = 8 * 240.
    // A prime above 256 ends at 1. n must be at least 1, or the remainder divides by zero.
    size_t l = n < 256 ? n : 256;
    while (n % l != 0) {
        --l;
    }
    return l;
}

// Announces one launch, sets the arguments in list order, runs the kernel and waits for it.
// Nothing is read back: the device buffers start as copies of the host vectors, which stay
// unchanged. So the rescale launch starts from the same test data as the rotation launch and does
// not depend on its output.
bool Launch(Gpu& gpu, cl_program program, const char* name, const std::vector<Arg>& args, size_t gx, size_t gy,
            long long rangeX, long long rangeY, long long outputBytes)
{
    std::printf("launch %s %lld %lld\n", name, rangeX * rangeY, outputBytes);
    // Pushes the line out before the kernel runs. Left in stdout's buffer, it could appear after
    // the counts it has to be paired with.
    std::fflush(stdout);
    const std::string range = std::to_string(rangeX) + " " + std::to_string(rangeY);
    // Replaces the range of the launch before, so it has to be set ahead of the enqueue.
    setenv("ROTATE_CROP_GPU_COST_RANGE", range.c_str(), 1);
    cl_int err = CL_SUCCESS;
    cl_kernel kernel = gpu.cl.clCreateKernel(program, name, &err);
    std::vector<cl_mem> mems;
    // Once err is set, the remaining arguments, the enqueue and the wait are skipped, while the
    // releases below still run.
    for (size_t i = 0; i < args.size() && err == CL_SUCCESS; ++i) {
        if (args[i].bytes != nullptr) {
            cl_mem m = gpu.cl.clCreateBuffer(gpu.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                             args[i].bytes->size(), args[i].bytes->data(), &err);
            mems.push_back(m);
            // A buffer argument is passed as its handle, so the size is that of cl_mem, not of the
            // data.
            err = err == CL_SUCCESS ? gpu.cl.clSetKernelArg(kernel, static_cast<cl_uint>(i), sizeof(m), &m) : err;
        } else if (args[i].isFloat) {
            err = gpu.cl.clSetKernelArg(kernel, static_cast<cl_uint>(i), sizeof(float), &args[i].f);
        } else {
            err = gpu.cl.clSetKernelArg(kernel, static_cast<cl_uint>(i), sizeof(int32_t), &args[i].i);
        }
    }
    const size_t global[2] = {gx, gy};
    // Groups are one row high. OpenCL 1.x demands that the local size divide the global size,
    // which LocalX ensures in x and 1 does in y.
    const size_t local[2] = {LocalX(gx), 1};
    if (err == CL_SUCCESS) {
        err = gpu.cl.clEnqueueNDRangeKernel(gpu.queue, kernel, 2, nullptr, global, local, 0, nullptr, nullptr);
    }
    if (err == CL_SUCCESS) {
        // Enqueueing only queues the kernel. Waiting here keeps a launch's counts from mixing with
        // the next announcement and range.
        err = gpu.cl.clFinish(gpu.queue);
    }
    for (cl_mem m : mems) {
        gpu.cl.clReleaseMemObject(m);
    }
    if (kernel != nullptr) {
        gpu.cl.clReleaseKernel(kernel);
    }
    if (err != CL_SUCCESS) {
        std::fprintf(stderr, "gpu-cost: %s failed: %d\n", name, err);
    }
    return err == CL_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    int w = 0;
    int h = 0;
    if (argc != 5 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < 8 || h < 8) {
        std::fprintf(stderr, "usage: %s gpu|cpu WIDTHxHEIGHT PROGRAM.cl REFERENCE.cl\n", argv[0]);
        return 2;
    }
    const std::string shape = argv[1];
    Gpu gpu;
    if (!gpu.Open()) {
        std::fprintf(stderr, "gpu-cost: no OpenCL device\n");
        return 1;
    }
    // Only the program under test has two forms; the reference is built without options in both
    // cases.
    cl_program program = gpu.Build(argv[3], shape == "cpu" ? "-DROTATE_CROP_CPU_VECTORISER" : "");
    cl_program reference = gpu.Build(argv[4], "");
    if (program == nullptr || reference == nullptr) {
        return 1;
    }
    // A fixed 5 degrees, the same angle rotate-crop-bench uses by default.
    const float c = std::cos(5.0f * 3.14159265f / 180.0f);
    const float s = std::sin(5.0f * 3.14159265f / 180.0f);
    // Integer division gives a margin of one twentieth on each side: 1920x1080 has left 96 and top
    // 54, leaving a rectangle of 1728x972. Below 20 samples the margin is 0 and the rectangle
    // spans that whole dimension.
    const int left = w / 20 * 2 / 2;
    const int top = h / 20 * 2 / 2;
    const int rw = w - 2 * left;
    const int rh = h - 2 * top;
    // Widened before multiplying, so a large frame does not overflow int.
    const long long plane = static_cast<long long>(w) * h;
    bool ok = true;
    // Measures the NV12 and the single-plane variant of both kernels. Since ok comes first in each
    // condition, a failed launch stops the later ones.
    for (const bool yuv : {true, false}) {
        // The frame is packed, without row padding, which is why w is passed below as the stride
        // as well as the width.
        const long long bytes = rc::FrameLayout::Packed(w, h, rc::FormatOf(yuv)).Bytes();
        std::vector<unsigned char> frame(static_cast<size_t>(bytes));
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<unsigned char>((i * 7 + i / static_cast<size_t>(w) * 3) & 255);
        }
        std::vector<unsigned char> out(frame.size());
        const rc::KernelContract& rot = rc::kRotationKernel;
        const std::array<size_t, 2> rg = rot.GlobalSize(w, h);
        // The range rounds up so that a partial group of four columns still counts: a width of
        // 1921 gives 481 items per row. The global size comes from the contract instead, and items
        // it may add beyond the range are left out of the printed count.
        ok = ok && Launch(gpu, program, rot.Name(yuv),
                          {Buffer(frame), Buffer(out), Int(0), Int(0), Int(w), Int(h), Int(w), Float(c), Float(s),
                           Int((w + 3) / 4), Int(h)},
                          rg[0], rg[1], (w + 3) / 4, h, bytes);
        const rc::KernelContract& res = rc::kRescaleKernel;
        const std::array<size_t, 2> sg = res.GlobalSize(w, h);
        // Here the x range is the full width, not a quarter of it. Note the argument order, top
        // before left. The last two values are rectangle samples per output sample: 1728 / 1920 =
        // 0.9.
        ok = ok && Launch(gpu, program, res.Name(yuv),
                          {Buffer(frame), Buffer(out), Int(rw), Int(rh), Int(top), Int(left), Int(w), Int(h), Int(w),
                           Float(static_cast<float>(rw) / static_cast<float>(w)),
                           Float(static_cast<float>(rh) / static_cast<float>(h))},
                          sg[0], sg[1], w, h, bytes);
    }
    // The reference kernels are launched for the gpu shape alone, on a single plane filled with
    // 100. Both use the range of (w + 3) / 4 items per row, unlike the program's own rescale, so
    // compare costs per output byte rather than per item.
    if (shape == "gpu") {
        std::vector<unsigned char> frame(static_cast<size_t>(plane), 100);
        std::vector<unsigned char> out(frame.size());
        const size_t gx = static_cast<size_t>((w + 3) / 4);
        ok = ok && Launch(gpu, reference, "ReferenceRotate",
                          {Buffer(frame), Buffer(out), Int(w), Int(h), Int(w), Float(c), Float(s)}, gx,
                          static_cast<size_t>(h), static_cast<long long>(gx), h, plane);
        ok = ok && Launch(gpu, reference, "ReferenceRescale",
                          {Buffer(frame), Buffer(out), Int(rw), Int(rh), Int(top), Int(left), Int(w), Int(h), Int(w),
                           Float(static_cast<float>(rw) / static_cast<float>(w)),
                           Float(static_cast<float>(rh) / static_cast<float>(h))},
                          gx, static_cast<size_t>(h), static_cast<long long>(gx), h, plane);
    }
    // Launch has already released its kernels and buffers; the context goes last, after what was
    // created in it.
    gpu.cl.clReleaseProgram(program);
    gpu.cl.clReleaseProgram(reference);
    gpu.cl.clReleaseCommandQueue(gpu.queue);
    gpu.cl.clReleaseContext(gpu.context);
    return ok ? 0 : 1;
}

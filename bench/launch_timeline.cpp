/*
 * Launches the component's two kernels itself, on a queue that records device times, and splits
 * each frame's time into steps. ReportLaunchTimeline starts the component, opens a Timeline on its
 * context and program, and calls Run in turns with one wait and with two. Run combines the host's
 * clock with the events' times and hands back samples per step, whose medians are printed side by
 * side. Open must succeed before Run, and the component and the frame's memory must outlive the
 * Timeline, which borrows both.
 */
#include "launch_timeline.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_stats.h"
#include "component_runs.h"
#include "pipeline/kernel_contract.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/opencl_parallel_interface.h"

namespace rcbench {

namespace {

using Clock = std::chrono::steady_clock;

double Us(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

// A kernel of the component's program with its arguments set as the stage sets them, and its launch sizes.
struct Launch {
    cl_kernel kernel = nullptr;
    std::array<size_t, 2> global{};
    std::array<size_t, 2> local{};
};

// The steps of one frame, in microseconds.
constexpr size_t kSteps = 7;
// Paired with the values in Run by index alone, so both lists must keep one order. The rows do not
// add up to the frame: the time from queued to submitted has no row, and the host's enqueue
// overlaps other rows.
const char* const kStepNames[kSteps] = {
    "rotation: enqueue and flush, on the host",
    "rotation: submitted to its first work-group",
    "rotation kernel",
    "rotation's end to the rescale's first work-group",
    "crop-and-rescale kernel",
    "frame less the device's span (host before and after)",
    "frame",
};

class Timeline {
public:
    Timeline(const FrameShape& shape, double angle) : shape_(shape), angle_(angle) {}
    ~Timeline()
    {
        for (cl_kernel k : {rotation_.kernel, rescale_.kernel}) {
            if (k != nullptr) {
                cl_.clReleaseKernel(k);
            }
        }
        for (cl_mem m : {frameMem_, tmpMem_}) {
            if (m != nullptr) {
                cl_.clReleaseMemObject(m);
            }
        }
        if (queue_ != nullptr) {
            cl_.clReleaseCommandQueue(queue_);
        }
        FreeAlign(tmp_);
    }
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // On the running component's context and program: a profiling queue, the frame's and a temporary frame's
    // buffers, the two kernels of the frame's format.
    bool Open(uint8_t* frame)
    {
        QoC::OpenCL* instance = GetOpenCL();
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        cl_int err = CL_SUCCESS;
        tmp_ = static_cast<uint8_t*>(MallocAlign(static_cast<uint64_t>(shape_.Bytes())));
        // On failure nothing is undone here: what was made stays in the members for the
        // destructor, which tests each handle.
        if (instance == nullptr || tmp_ == nullptr || !cl_.Load() ||
            cl_.clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            cl_.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr) != CL_SUCCESS) {
            return false;
        }
        // Without the profiling flag the events would have no times to read. No out-of-order flag
        // is given, so the queue runs its commands in order, and the rescale follows the rotation
        // without an event between them.
        const cl_queue_properties profiling[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
        queue_ = cl_.clCreateCommandQueueWithProperties(instance->GetContext(), device, profiling, &err);
        const auto bytes = static_cast<size_t>(shape_.Bytes());
        // CL_MEM_USE_HOST_PTR ties the buffers to the memory of frame and tmp_, so both must stay
        // allocated until the buffers are released; the destructor therefore frees tmp_ last.
        const cl_mem_flags host = CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE;
        frameMem_ = err == CL_SUCCESS ? cl_.clCreateBuffer(instance->GetContext(), host, bytes, frame, &err) : nullptr;
        tmpMem_ = err == CL_SUCCESS ? cl_.clCreateBuffer(instance->GetContext(), host, bytes, tmp_, &err) : nullptr;
        return err == CL_SUCCESS && Prepare(*instance);
    }

    // frames frames with one wait each (oneWait) or a wait after each kernel; the steps' samples.
    bool Run(int32_t frames, bool oneWait, std::vector<std::vector<double>>* steps)
    {
        steps->assign(kSteps, {});
        // For frames = 5, i runs from -1 to 4: six frames launched, five kept.
        for (int32_t i = -1; i < frames; ++i) {  // the first frame is not kept
            cl_event rotation = nullptr;
            cl_event rescale = nullptr;
            const Clock::time_point t0 = Clock::now();
            bool ok = Enqueue(rotation_, &rotation);
            const Clock::time_point t1 = Clock::now();
            // With oneWait the first clFinish is skipped, and both kernels are in the queue before
            // the host waits. A failure skips the rest, leaving a null event for what was not
            // launched.
            ok = ok && (oneWait || cl_.clFinish(queue_) == CL_SUCCESS) && Enqueue(rescale_, &rescale) &&
                 cl_.clFinish(queue_) == CL_SUCCESS;
            const Clock::time_point t2 = Clock::now();
            cl_ulong r[4] = {};
            cl_ulong s[4] = {};
            // Profiling times can be read only once a command is complete, which the last clFinish
            // has ensured.
            ok = ok && Times(rotation, r) && Times(rescale, s);
            for (cl_event e : {rotation, rescale}) {
                if (e != nullptr) {
                    cl_.clReleaseEvent(e);
                }
            }
            if (!ok) {
                return false;
            }
            if (i < 0) {
                continue;
            }
            const double frame = Us(t0, t2);
            // Host and device clocks need not share a zero, so only differences within one clock
            // are combined. With the rotation queued at 0 us, submitted at 10, started at 50 and
            // ended at 250, the rescale started at 260 and ended at 400, and a frame of 430, the
            // steps after the first are 40, 200, 10, 140, 430 - 400 = 30 and 430.
            const double values[kSteps] = {Us(t0, t1),         Ns(r[1], r[2]), Ns(r[2], r[3]), Ns(r[3], s[2]),
                                           Ns(s[2], s[3]),     frame - Ns(r[0], s[3]), frame};
            for (size_t step = 0; step < kSteps; ++step) {
                (*steps)[step].push_back(values[step]);
            }
        }
        return true;
    }

private:
    static double Ns(cl_ulong from, cl_ulong to) { return (static_cast<double>(to) - static_cast<double>(from)) / 1e3; }

    // Sets each kernel's arguments once; a kernel object keeps them from launch to launch, so Run
    // only enqueues. n counts the positions, so the order of the calls must be the order of the
    // kernel's parameters.
    bool Prepare(QoC::OpenCL& instance)
    {
        const bool yuv = shape_.Yuv();
        const Rotation rotation = RotationFor(angle_);
        const TagRect rect = CropRectFor(shape_, angle_);
        const int32_t w = shape_.width;
        const int32_t h = shape_.height;
        const std::vector<int32_t> rotationInts = {0, 0, w, h, shape_.stride};
        // The width in fours, rounded up: 1920 gives 480 and 1921 gives 481.
        const std::vector<int32_t> rotationTail = {(w + 3) / 4, h};
        const std::vector<int32_t> rescaleInts = {rect.width, rect.height, rect.top, rect.left, w, h, shape_.stride};
        // Crop size over frame size: a crop 960 wide in a frame 1920 wide gives 0.5.
        const float scales[2] = {static_cast<float>(rect.width) / static_cast<float>(w),
                                 static_cast<float>(rect.height) / static_cast<float>(h)};
        cl_uint n = 0;
        bool ok = Make(instance, rc::kRotationKernel, yuv, w, h, &rotation_) &&
                  Mem(rotation_, n++, frameMem_) && Mem(rotation_, n++, tmpMem_);
        for (int32_t v : rotationInts) {
            ok = ok && Scalar(rotation_, n++, &v, sizeof(v));
        }
        ok = ok && Scalar(rotation_, n++, &rotation.c, sizeof(float)) && Scalar(rotation_, n++, &rotation.s, sizeof(float));
        for (int32_t v : rotationTail) {
            ok = ok && Scalar(rotation_, n++, &v, sizeof(v));
        }
        n = 0;
        ok = ok && Make(instance, rc::kRescaleKernel, yuv, w, h, &rescale_) && Mem(rescale_, n++, tmpMem_) &&
             Mem(rescale_, n++, frameMem_);
        for (int32_t v : rescaleInts) {
            ok = ok && Scalar(rescale_, n++, &v, sizeof(v));
        }
        return ok && Scalar(rescale_, n++, &scales[0], sizeof(float)) && Scalar(rescale_, n, &scales[1], sizeof(float));
    }

    // The format's kernel of contract, with the global sizes of the contract and the instance's local sizes.
    bool Make(QoC::OpenCL& instance, const rc::KernelContract& contract, bool yuv, int32_t columns, int32_t rows,
              Launch* launch)
    {
        cl_int err = CL_SUCCESS;
        // A new kernel object, so setting its arguments leaves the component's own kernels alone.
        launch->kernel = cl_.clCreateKernel(instance.GetProgram(), contract.Name(yuv), &err);
        launch->global = contract.GlobalSize(columns, rows);
        return err == CL_SUCCESS &&
               instance.GetLocalWorkSizes(launch->global.data(), launch->local.data(), 2, 0);
    }

    bool Mem(const Launch& launch, cl_uint index, cl_mem mem)
    {
        return cl_.clSetKernelArg(launch.kernel, index, sizeof(cl_mem), &mem) == CL_SUCCESS;
    }

    bool Scalar(const Launch& launch, cl_uint index, const void* value, size_t size)
    {
        return cl_.clSetKernelArg(launch.kernel, index, size, value) == CL_SUCCESS;
    }

    bool Enqueue(const Launch& launch, cl_event* event)
    {
        // The flush hands the launch to the device at once; otherwise it could stay queued until
        // clFinish. If only the flush fails, event is set although the result is false, so Run
        // releases events by handle.
        return cl_.clEnqueueNDRangeKernel(queue_, launch.kernel, 2, nullptr, launch.global.data(), launch.local.data(),
                                          0, nullptr, event) == CL_SUCCESS &&
               cl_.clFlush(queue_) == CL_SUCCESS;
    }

    // Queued, submitted, started and ended, in the device's nanoseconds.
    bool Times(cl_event event, cl_ulong* out)
    {
        const cl_profiling_info names[] = {CL_PROFILING_COMMAND_QUEUED, CL_PROFILING_COMMAND_SUBMIT,
                                           CL_PROFILING_COMMAND_START, CL_PROFILING_COMMAND_END};
        for (int i = 0; i < 4; ++i) {
            if (cl_.clGetEventProfilingInfo(event, names[i], sizeof(cl_ulong), &out[i], nullptr) != CL_SUCCESS) {
                return false;
            }
        }
        return true;
    }

    FrameShape shape_;
    double angle_;
    QoC::OpenCLLoader cl_;
    cl_command_queue queue_ = nullptr;
    cl_mem frameMem_ = nullptr;
    cl_mem tmpMem_ = nullptr;
    uint8_t* tmp_ = nullptr;
    Launch rotation_;
    Launch rescale_;
};

}  // namespace

bool ReportLaunchTimeline(const FrameShape& shape, double angle, int32_t frames, const std::string& kernelDir)
{
    // Declared before the component so that it is destroyed after it: the component's record is
    // made from this frame.
    DmaFrame frame(shape);
    const StartedComponent component(RecordFor(frame, kernelDir, angle));
    std::vector<std::vector<double>> oneWait(kSteps);
    std::vector<std::vector<double>> perKernel(kSteps);
    bool ok = frame.Valid() && component.Ok();
    if (ok) {
        // In an inner scope, so that its kernels, buffers and queue are released before the
        // component is destroyed.
        Timeline timeline(shape, angle);
        ok = timeline.Open(frame.Data());
        // Alternating turns, so that a change of load touches both.
        for (int32_t turn = 0; turn < 4 && ok; ++turn) {
            std::vector<std::vector<double>> a;
            std::vector<std::vector<double>> b;
            // For frames = 100 each turn keeps 26, and four turns give 104 samples per column;
            // even frames = 0 gives four, so no median is taken of an empty list.
            ok = timeline.Run(frames / 4 + 1, true, &a) && timeline.Run(frames / 4 + 1, false, &b);
            for (size_t step = 0; step < kSteps && ok; ++step) {
                oneWait[step].insert(oneWait[step].end(), a[step].begin(), a[step].end());
                perKernel[step].insert(perKernel[step].end(), b[step].begin(), b[step].end());
            }
        }
    }
    std::printf("\nLaunches of one %s frame as the component launches them, on a profiling queue of its context "
                "(us, median)%s\n",
                shape.Name().c_str(), ok ? "" : "  (FAILED)");
    std::printf("  %-54s %10s %16s\n", "", "one wait", "wait per kernel");
    for (size_t step = 0; step < kSteps && ok; ++step) {
        std::printf("  %-54s %10.1f %16.1f\n", kStepNames[step], Summarise(oneWait[step]).median,
                    Summarise(perKernel[step]).median);
    }
    return ok;
}

}  // namespace rcbench

// Kernel dispatch: arguments, enqueue and flush, the optional wait and the profiling report.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

#include "gpu/opencl/opencl_log.h"
#include "rotate_crop/allocator.h"
#include "rotate_crop/dynamic_library.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/vxmat.h"

namespace QoC {
namespace {

// Bytes of value handed to clSetKernelArg for the scalar kinds; 0 for kinds that are not scalars.
size_t ScalarBytes(int32_t type)
{
    switch (type) {
        case OpenCL::ARG_INT:
        case OpenCL::ARG_SCALAR4:
        case OpenCL::ARG_FLOAT:
            return 4;
        case OpenCL::ARG_SCALAR8:
        case OpenCL::ARG_SCALAR8_B:
            return 8;
        case OpenCL::ARG_SCALAR2:
            return 2;
        // The 0 sends ResolveArg into its error branch, so a new scalar kind has to be listed
        // above before a kernel can take it.
        default:
            return 0;
    }
}

// "GWS[a,b]"-style text of one size array.
std::string SizesText(const char* label, const size_t* sizes, size_t workDim)
{
    std::string text = label;
    text += "[";
    for (size_t d = 0; d < workDim; ++d) {
        if (d != 0) {
            text += ",";
        }
        // A null array still yields one dash per dimension, so a two-dimensional call without
        // local sizes prints as LWS[-,-].
        text += sizes != nullptr ? std::to_string(sizes[d]) : "-";
    }
    return text + "]";
}

// Releases the kernel's event on every path out of Call.
struct EventGuard {
    cl_event event = nullptr;
    // The destructor calls this without a check once event is set, so Call assigns it before the
    // enqueue that may fill event in.
    ClReleaseFn<cl_event> release = nullptr;
    ~EventGuard()
    {
        if (event != nullptr) {
            release(event);
        }
    }
};

}  // namespace

// Relies on ResolveArg having checked the allocator and the argument's pointer. A pointer argument
// that carries a matrix uses the matrix's own memory object; without a matrix, the allocator is
// asked for an object for the raw pointer. The other kind is looked up by its buffer descriptor.
cl_mem OpenCL::ArgMemObject(uint32_t index, const Arg& arg)
{
    cl_mem mem = nullptr;
    if (arg.type == ARG_MEM_PTR) {
        VXMat* mat = arg.mem.mat;
        if (mat != nullptr) {
            mem = mat->GetClMem();
            // A matrix that has no memory object yet gets one here, and GetClMem is then asked
            // again. If the creation fails, mem stays null and the call ends with the message
            // below.
            if (mem == nullptr && mat->CreateClMem(false)) {
                mem = mat->GetClMem();
            }
        } else {
            mem = allocator->GetMemObj(context.get(), arg.value.ptr, static_cast<int>(arg.mem.size), arg.mem.flags,
                                       arg.mem.importBuffer);
        }
    } else {
        mem = allocator->GetMemObj(context.get(), *arg.value.ibuf, static_cast<int>(arg.mem.size), arg.mem.flags,
                                   arg.mem.importBuffer);
    }
    if (mem == nullptr) {
        CL_LOGE("%s: memory object %d is null", "Call", static_cast<int>(index));
    }
    return mem;
}

// Describes an image over the existing buffer inputBuf, which is handed over in desc.buffer, and
// lets the allocator create it. A null result makes ResolveArg fail the whole call.
cl_mem OpenCL::ArgImage(const Arg& arg)
{
    const ImageArg& image = arg.image;
    if (image.inputBuf == nullptr) {
        CL_LOGE("%s: inputBuf is null", "Call");
        return nullptr;
    }
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "Call");
        return nullptr;
    }
    cl_image_desc desc{};
    desc.image_type = static_cast<cl_mem_object_type>(image.imageType);
    desc.image_width = static_cast<size_t>(image.imageWidth);
    desc.image_height = static_cast<size_t>(image.imageHeight);
    desc.image_depth = 0;
    desc.image_array_size = image.imageArraySize;
    desc.image_row_pitch = static_cast<size_t>(image.imageRowPitch);
    desc.image_slice_pitch = 0;
    // OpenCL requires the mip level and sample counts to be 0 for clCreateImage.
    desc.num_mip_levels = 0;
    desc.num_samples = 0;
    desc.buffer = image.inputBuf;
    cl_mem mem = allocator->GetClImage(context.get(), arg.value.ptr, image.imageFormat, desc, image.imageFlags);
    if (mem == nullptr) {
        CL_LOGE("%s: clCreateImage Failed!", "Call");
    }
    return mem;
}

// Turns one argument into the size and bytes that clSetKernelArg expects, without touching the
// kernel. Call can therefore resolve the whole list before SetArgsAndEnqueue takes the kernel's
// lock, and a bad argument leaves the kernel's earlier state alone.
bool OpenCL::ResolveArg(uint32_t index, const Arg& arg, ArgBytes& out)
{
    cl_mem mem = nullptr;
    if (arg.type == ARG_MEM_PTR || arg.type == ARG_MEM_IBUF) {
        if (!allocator) {
            CL_LOGE("%s: allocator is null", "Call");
            return false;
        }
        // A null pointer skips the lookup and is passed on as a null memory object. Only a
        // non-null pointer for which no object can be had fails the call.
        if (arg.value.ptr != nullptr && (mem = ArgMemObject(index, arg)) == nullptr) {
            return false;
        }
    } else if (arg.type == ARG_IMAGE) {
        if ((mem = ArgImage(arg)) == nullptr) {
            return false;
        }
    } else if (size_t bytes = ScalarBytes(arg.type); bytes != 0) {
        out.size = bytes;
        std::memcpy(out.bytes, arg.value.bytes, bytes);
        return true;
    } else {
        CL_LOGE("%s, clSetKernelArg: %d, %s", "Call", static_cast<int>(index), ClErrText(CL_INVALID_ARG_VALUE));
        return false;
    }
    out.size = sizeof(cl_mem);
    // For memory objects clSetKernelArg reads the handle itself, so the bytes of the cl_mem
    // variable are copied, not the data behind it.
    std::memcpy(out.bytes, &mem, sizeof(cl_mem));
    return true;
}

// Creates the kernel's mutex on first request. kernelMutex protects only the lookup, and the
// returned reference is used after it is released, so an entry must stay in place while a call may
// still hold or wait for it.
std::mutex& OpenCL::KernelCallMutex(cl_kernel kernel)
{
    std::lock_guard<std::mutex> lock(kernelMutex);
    return kernelCallMutexes[kernel];
}

// A cl_kernel keeps its arguments between calls, so setting them and enqueuing form one critical
// section per kernel; calls on different kernels do not hold each other up here. When setting one
// argument fails, those before it stay set until a later call overwrites them.
cl_int OpenCL::SetArgsAndEnqueue(cl_kernel kernel, const ArgBytes* resolved, uint64_t argCount,
                                 const WorkGroup& workGroup, const size_t* global, const size_t* local,
                                 cl_event* event)
{
    // The enqueue takes the arguments as they are set; afterwards another caller may set its own.
    std::lock_guard<std::mutex> lock(KernelCallMutex(kernel));
    for (uint64_t i = 0; i < argCount; ++i) {
        cl_int err = loader->clSetKernelArg(kernel, static_cast<cl_uint>(i), resolved[i].size, resolved[i].bytes);
        if (err != CL_SUCCESS) {
            CL_LOGE("%s, clSetKernelArg: %d, %s", "Call", static_cast<int>(i), ClErrText(err));
            return err;
        }
    }
    // A null local leaves the work-group size to the driver, and a null event means that no event
    // is created.
    cl_int err = loader->clEnqueueNDRangeKernel(queue.get(), kernel, static_cast<cl_uint>(workGroup.workDim),
                                                workGroup.globalWorkOffset.get(), global, local, 0, nullptr, event);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clEnqueueNDRangeKernel: %s", "Call", ClErrText(err));
    }
    return err;
}

// Looks up the kernel, resolves the arguments, settles the work sizes, then enqueues and flushes.
// With profiling or sync on it also waits for the end; otherwise true means only that the work was
// submitted. False does not prove that nothing ran, because the flush or the wait can fail after a
// successful enqueue.
bool OpenCL::Call(const std::string& kernelName, WorkGroup& workGroup, Arg* args, uint64_t argCount)
{
    if (argCount == 0 || args == nullptr || kernelName.empty()) {
        return false;
    }
    auto program = programs.find(programPath);
    if (program == programs.end()) {
        CL_LOGE("%s: failed to find program for %s", "Call", programPath.c_str());
        return false;
    }
    int32_t status = 0;
    cl_kernel kernel = GetKernelByName(program->second.get(), kernelName, status);
    if (status != 0 || kernel == nullptr) {
        CL_LOGE("%s, clCreateKernel: %s, %s", "Call", kernelName.c_str(), ClErrText(status));
        return false;
    }
    std::unique_ptr<ArgBytes[]> resolved(new (std::nothrow) ArgBytes[argCount]);
    if (!resolved) {
        CL_LOGE("%s, Allocate kernel arguments is failed!", "Call");
        return false;
    }
    for (uint64_t i = 0; i < argCount; ++i) {
        if (!ResolveArg(static_cast<uint32_t>(i), args[i], resolved[i])) {
            return false;
        }
    }
    size_t workDim = workGroup.workDim;
    // Scratch for the sizes of this call. FitLocalToKernel lowers local sizes in place, so even
    // the record's own ones are copied here first and the caller's WorkGroup keeps its values.
    std::unique_ptr<size_t[]> tunedLocal(new (std::nothrow) size_t[workDim]());
    std::unique_ptr<size_t[]> tunedGlobal(new (std::nothrow) size_t[workDim]());
    if (!tunedLocal || !tunedGlobal) {
        CL_LOGE("%s, Allocate localWorkSz and globalWorkSz is failed!", "Call");
        return false;
    }
    // The local sizes that run (the tuned ones, or a copy of the record's) are fitted to the kernel.
    const size_t* global = workGroup.globalWorkSizes.get();
    size_t* local = nullptr;
    // Tuned sizes take precedence over the record's and bring their own global sizes, rounded up
    // to multiples of the local ones, so the kernel may run more work items than the record asks
    // for.
    if (GetLocalWorkSizeFromMap(kernelName, workGroup, tunedLocal.get(), tunedGlobal.get())) {
        global = tunedGlobal.get();
        local = tunedLocal.get();
    } else if (workGroup.localWorkSizes != nullptr) {
        std::copy(workGroup.localWorkSizes.get(), workGroup.localWorkSizes.get() + workDim, tunedLocal.get());
        local = tunedLocal.get();
    }
    // Without tuned or recorded local sizes, local is still null here and there is nothing to fit.
    if (local != nullptr && global != nullptr) {
        FitLocalToKernel(kernelName, kernel, global, local, workDim);
    }
    bool waiting = profiling || syncEnabled;
    EventGuard event;
    event.release = loader->clReleaseEvent;
    if (SetArgsAndEnqueue(kernel, resolved.get(), argCount, workGroup, global, local,
                          waiting ? &event.event : nullptr) != CL_SUCCESS) {
        return false;
    }
    // Without a wait nothing else here would push the command out, and it could sit in the
    // host-side queue. The flush submits it without blocking until it ends.
    cl_int err = loader->clFlush(queue.get());
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clFlush: %s", "Call", ClErrText(err));
        return false;
    }
    if (!waiting) {
        return true;
    }
    return WaitAndReport(kernelName, workGroup, global, local, event.event);
}

// Returns the smaller of the device's limit and the kernel's own, remembered per kernel. With a
// device limit of 1024, a kernel reporting 256 gets 256, and one whose query fails gets 1024. It
// takes kernelMutex itself, so a caller must not already hold that lock.
size_t OpenCL::KernelWorkGroupLimit(cl_kernel kernel)
{
    std::lock_guard<std::mutex> lock(kernelMutex);
    auto known = kernelWorkGroupLimits.find(kernel);
    if (known != kernelWorkGroupLimits.end()) {
        return known->second;
    }
    size_t limit = maxWorkGroupSize;
    // Not in the loader's table: a library without it leaves the device's limit alone.
    auto query = loader && loader->library ? reinterpret_cast<decltype(&::clGetKernelWorkGroupInfo)>(
                                                 loader->library->GetSymbolAddress("clGetKernelWorkGroupInfo"))
                                           : nullptr;
    size_t own = 0;
    // A limit of 0 counts as unknown on both sides: a kernel's 0 is ignored, and a device's 0
    // gives way to whatever the kernel reports.
    if (query != nullptr &&
        query(kernel, device.get(), CL_KERNEL_WORK_GROUP_SIZE, sizeof(own), &own, nullptr) == CL_SUCCESS &&
        own != 0 && (limit == 0 || own < limit)) {
        limit = own;
    }
    // The fallback is stored as well, so a failed query is not repeated for this kernel.
    kernelWorkGroupLimits.emplace(kernel, limit);
    return limit;
}

// Collects the limits for FitLocalWorkSizes, which changes local in place, and warns when
// something was lowered. The sizes asked for are copied first because the warning shows both.
void OpenCL::FitLocalToKernel(const std::string& kernelName, cl_kernel kernel, const size_t* global, size_t* local,
                              size_t workDim)
{
    std::unique_ptr<size_t[]> asked(new (std::nothrow) size_t[workDim]);
    std::unique_ptr<size_t[]> itemLimits(new (std::nothrow) size_t[workDim]);
    if (!asked || !itemLimits) {
        return;  // the driver then judges the sizes as they are
    }
    for (size_t d = 0; d < workDim; ++d) {
        asked[d] = local[d];
        const size_t item = GetMaxWorkItemSizes(d);
        // An item limit of 0 means unknown. Using the current local size as the limit keeps that
        // dimension from being lowered on its account.
        itemLimits[d] = item == 0 ? local[d] : item;
    }
    const size_t groupLimit = KernelWorkGroupLimit(kernel);
    if (!FitLocalWorkSizes(global, local, workDim, itemLimits.get(), groupLimit)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(kernelMutex);
        // Only the first lowering for a kernel name is logged, which keeps a kernel called over
        // and over from flooding the log. The block ends the lock before the text is built.
        if (!loweredKernels.insert(kernelName).second) {
            return;
        }
    }
    const std::string before = SizesText("LWS", asked.get(), workDim);
    const std::string after = SizesText("LWS", local, workDim);
    Logger::W(CL_LOG_TAG,
              "%s, kernel %s: %s is more than the device takes (at most %zu work items a group); runs with %s", "Call",
              kernelName.c_str(), before.c_str(), groupLimit, after.c_str());
}

bool OpenCL::WaitAndReport(const std::string& kernelName, const WorkGroup& workGroup, const size_t* global,
                           const size_t* local, cl_event event)
{
    // Also returns an error when the command itself ended abnormally, so a kernel that failed
    // while running is reported here.
    cl_int err = loader->clWaitForEvents(1, &event);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clWaitForEvents: %s", "Call", ClErrText(err));
        return false;
    }
    // Comes after the wait because OpenCL offers an event's profiling times only once the command
    // is complete.
    if (profiling) {
        Profiling(kernelName, workGroup, global, local, event);
    }
    return true;
}

void OpenCL::Profiling(const std::string& kernelName, const WorkGroup& workGroup, const size_t* global,
                       const size_t* local, cl_event event)
{
    const cl_profiling_info names[] = {CL_PROFILING_COMMAND_START, CL_PROFILING_COMMAND_END,
                                       CL_PROFILING_COMMAND_QUEUED, CL_PROFILING_COMMAND_SUBMIT};
    cl_ulong times[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        loader->clGetEventProfilingInfo(event, names[i], sizeof(cl_ulong), &times[i], nullptr);
    }
    const cl_ulong start = times[0];
    const cl_ulong end = times[1];
    const cl_ulong queued = times[2];
    const cl_ulong submit = times[3];
    // OpenCL reports these times in nanoseconds; dividing by 1000 gives whole microseconds, so
    // 2,500,999 ns becomes 2500.
    const uint64_t duration = (end - start) / 1000;
    // Overwritten by each profiled call, whichever kernel it ran, and read back through
    // GetKernelDuration.
    kernelDuration = duration;
    std::string gws = SizesText("GWS", global, workGroup.workDim);
    std::string lws = SizesText("LWS", local, workGroup.workDim);
    // The figure labelled submit is the time from queuing to submission, and the last one is the
    // time from submission to the kernel's start.
    Logger::D(CL_LOG_TAG, "kernel %-48s %-16s %-16s: %6" PRIu64 " us submit:%6" PRIu64 " us submit to kernelStart:%6" PRIu64,
              kernelName.c_str(), gws.c_str(), lws.c_str(), duration,
              static_cast<uint64_t>((submit - queued) / 1000), static_cast<uint64_t>((start - submit) / 1000));
}

}  // namespace QoC

// CPU cache maintenance of host buffers, queue completion and the blocking read-back.
#include "gpu/opencl/opencl_log.h"
#include "rotate_crop/allocator.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/vxa_allocator.h"
#include "rotate_crop/vxmat.h"

namespace QoC {
namespace {

// Each of these formats takes exactly one string, the name of the operation.
const char* const kFlushFailed = "%s: allocator failed to flush";
const char* const kInvalidateFailed = "%s: allocator failed to invalidate";

}  // namespace

// A flush belongs before the GPU reads what the CPU wrote, and an invalidate before the CPU reads
// what the GPU wrote. A null pointer has nothing to maintain and counts as success, even without
// an allocator.
bool OpenCL::Flush(const void* ptr) const
{
    if (ptr == nullptr) {
        return true;
    }
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "Flush");
        return false;
    }
    if (!allocator->Flush(ptr)) {
        CL_LOGE(kFlushFailed, "Flush");
        return false;
    }
    return true;
}

bool OpenCL::Invalidate(const void* ptr) const
{
    if (ptr == nullptr) {
        return true;
    }
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "Invalidate");
        return false;
    }
    if (!allocator->Invalidate(ptr)) {
        CL_LOGE(kInvalidateFailed, "Invalidate");
        return false;
    }
    return true;
}

// The allocator is only required to be present; the work is done by the descriptor's own function,
// which takes the descriptor as its argument.
bool OpenCL::Flush(vxa_ibuf& buffer) const
{
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "Flush");
        return false;
    }
    // The host reports success in bit 0 of its result.
    if ((static_cast<unsigned>(buffer.flushCache(&buffer)) & 1U) == 0) {
        CL_LOGE(kFlushFailed, "Flush");
        return false;
    }
    return true;
}

bool OpenCL::Invalidate(vxa_ibuf& buffer) const
{
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "Invalidate");
        return false;
    }
    // Only bit 0 counts, as in Flush: a result of 3 is a success, a result of 2 a failure.
    if ((static_cast<unsigned>(buffer.invalidateCache(&buffer)) & 1U) == 0) {
        CL_LOGE(kInvalidateFailed, "Invalidate");
        return false;
    }
    return true;
}

// The matrix flushes itself and its result is passed on without a further message.
bool OpenCL::Flush(VXMat& mat) const
{
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "Flush");
        return false;
    }
    return mat.FlushCache();
}

bool OpenCL::Invalidate(VXMat& mat) const
{
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "Invalidate");
        return false;
    }
    return mat.InvalidateCache();
}

// The caller's per-call objects are given back also when the queue reports a failure: OpenCL keeps what
// queued commands still use, and an object kept past its frame would be found again for whatever buffer the
// host puts at the same address next.
bool OpenCL::Finish()
{
    // A missing queue is treated like a failed clFinish, so the allocator is still cleared and the
    // error is logged in the same way.
    cl_int err = queue ? loader->clFinish(queue.get()) : CL_INVALID_COMMAND_QUEUE;
    if (allocator) {
        allocator->Clear();
    }
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clFinish: %s", "Finish", ClErrText(err));
        return false;
    }
    return true;
}

// The queue must be finished before the invalidate, or the GPU could still write data the CPU then
// misses. A null pointer returns at once, without waiting for the queue or clearing the allocator.
bool OpenCL::FinishAndInvalidate(const void* ptr)
{
    if (ptr == nullptr) {
        return true;
    }
    if (!Finish()) {
        CL_LOGE("%s: failed to finish", "FinishAndInvalidate");
        return false;
    }
    return Invalidate(ptr);
}

// A reference cannot be null, so this form has no shortcut and waits on each call. If finishing
// fails, the cache is left as it is.
bool OpenCL::FinishAndInvalidate(vxa_ibuf& buffer)
{
    if (!Finish()) {
        CL_LOGE("%s: failed to finish", "FinishAndInvalidate");
        return false;
    }
    return Invalidate(buffer);
}

bool OpenCL::FinishAndInvalidate(VXMat& mat)
{
    if (!Finish()) {
        CL_LOGE("%s: failed to finish", "FinishAndInvalidate");
        return false;
    }
    return Invalidate(mat);
}

// Waits for the queue and then copies src to dst. It does not use Finish, because that clears the
// allocator, and src may be one of the objects released there. On every path Clear runs only after
// the last use of src.
bool OpenCL::FinishAndReadBuffer(void* dst, uint64_t size, cl_mem src)
{
    cl_int err = queue ? loader->clFinish(queue.get()) : CL_INVALID_COMMAND_QUEUE;
    if (err != CL_SUCCESS) {
        if (allocator) {
            allocator->Clear();
        }
        CL_LOGE("%s, clFinish: %s", "FinishAndReadBuffer", ClErrText(err));
        return false;
    }
    // The blocking read returns once dst is filled. Its result is kept in a variable so that the
    // clearing below also happens after a failed read.
    bool read = clEnqueueReadBuffer(CL_TRUE, 0, static_cast<size_t>(size), dst, src, 0, nullptr, nullptr);
    if (allocator) {
        allocator->Clear();
    }
    if (!read) {
        CL_LOG_PREFIXED(E, "Read buffer(%p) fail.", dst);
        return false;
    }
    return true;
}

// Shares its name with the OpenCL function, which is reached through the loader, and reduces its
// status to a bool. With a non-blocking read, ptr must stay valid until the command completes.
bool OpenCL::clEnqueueReadBuffer(cl_bool blocking, size_t offset, size_t size, void* ptr, cl_mem mem,
                                 cl_uint numEvents, const cl_event* waitList, cl_event* event)
{
    cl_int err = queue ? loader->clEnqueueReadBuffer(queue.get(), mem, blocking, offset, size, ptr, numEvents,
                                                     waitList, event)
                       : CL_INVALID_COMMAND_QUEUE;
    if (err != CL_SUCCESS) {
        CL_LOGE("Read from gpu for %p fail. errinfo:%s", ptr, ClErrText(err));
        return false;
    }
    return true;
}

// Uses the allocator's GetMemObjInterface rather than the GetMemObj behind kernel arguments. The
// object is meant to be given back through ReleaseMemObj.
cl_mem OpenCL::GetMemObj(unsigned char* ptr, int size, cl_mem_flags flags, bool importBuffer)
{
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "GetMemObj");
        return nullptr;
    }
    return allocator->GetMemObjInterface(context.get(), ptr, size, flags, importBuffer);
}

cl_mem OpenCL::GetMemObj(const vxa_ibuf* buffer, int size, cl_mem_flags flags)
{
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "GetMemObj");
        return nullptr;
    }
    return allocator->GetMemObjInterface(context.get(), buffer, size, flags);
}

bool OpenCL::ReleaseMemObj(cl_mem mem)
{
    if (!allocator) {
        CL_LOGE("%s: allocator is null", "ReleaseMemObj");
        return false;
    }
    return allocator->ReleaseMemObj(mem);
}

}  // namespace QoC

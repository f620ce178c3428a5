/*
 * Lowers the work-group sizes that the machine reports to the limits set by the switches, and
 * refuses launches that exceed them. A query fetches the real answer first, takes the smaller of
 * it and the limit, and copies the result out through AnswerInfo. The enqueue check works out the
 * kernel's limit by the same rule, so the two must stay in step. With no limit set, both exported
 * functions forward their calls unchanged.
 */
#include "work_group_limits.h"

#include <algorithm>
#include <vector>

#include "info_answer.h"
#include "switches.h"

namespace {

// `real` lowered to `limit` (0: no limit).
size_t Lowered(size_t real, size_t limit) { return limit == 0 ? real : std::min(real, limit); }

// Work items a work-group of `kernel` may hold on `device`: the kernel's own answer (lowered by both
// switches), 0 when the query fails.
size_t KernelLimit(cl_kernel kernel, cl_device_id device)
{
    size_t real = 0;
    if (RC_REAL(clGetKernelWorkGroupInfo)(kernel, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof(real), &real,
                                          nullptr) != CL_SUCCESS) {
        return 0;
    }
    // The smallest value wins: a real 4096 with switches at 256 and 64 gives 64.
    return Lowered(Lowered(real, emu::MaxWorkGroup()), emu::KernelWorkGroup());
}

}  // namespace

namespace emu {

bool AnswerDeviceWorkGroupLimit(cl_device_id device, cl_device_info param, size_t valueSize, void* value,
                                size_t* sizeRet, cl_int* err)
{
    const size_t limit = MaxWorkGroup();
    if (limit == 0 || (param != CL_DEVICE_MAX_WORK_GROUP_SIZE && param != CL_DEVICE_MAX_WORK_ITEM_SIZES)) {
        // Here *err is left unset, so the caller may read it only after a true result. True means
        // answered, not succeeded: failed queries below also return true.
        return false;
    }
    auto realInfo = RC_REAL(clGetDeviceInfo);
    size_t size = 0;
    *err = realInfo(device, param, 0, nullptr, &size);
    if (*err != CL_SUCCESS) {
        return true;
    }
    // One param yields a single size and the other one per dimension, so the same loop serves
    // both: 24 bytes become three 8-byte entries.
    std::vector<size_t> sizes(std::max<size_t>(size / sizeof(size_t), 1));
    *err = realInfo(device, param, sizes.size() * sizeof(size_t), sizes.data(), nullptr);
    if (*err != CL_SUCCESS) {
        return true;
    }
    for (size_t& entry : sizes) {
        entry = Lowered(entry, limit);
    }
    *err = AnswerInfo(sizes.data(), size, valueSize, value, sizeRet);
    return true;
}

}  // namespace emu

RC_EMU_EXPORT cl_int CL_API_CALL clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device,
                                                          cl_kernel_work_group_info param, size_t valueSize,
                                                          void* value, size_t* sizeRet)
{
    const bool lowered = emu::MaxWorkGroup() != 0 || emu::KernelWorkGroup() != 0;
    if (param != CL_KERNEL_WORK_GROUP_SIZE || !lowered) {
        return RC_REAL(clGetKernelWorkGroupInfo)(kernel, device, param, valueSize, value, sizeRet);
    }
    size_t real = 0;
    const cl_int err = RC_REAL(clGetKernelWorkGroupInfo)(kernel, device, param, sizeof(real), &real, nullptr);
    if (err != CL_SUCCESS) {
        return err;
    }
    const size_t limit = Lowered(Lowered(real, emu::MaxWorkGroup()), emu::KernelWorkGroup());
    return emu::AnswerInfo(&limit, sizeof(limit), valueSize, value, sizeRet);
}

RC_EMU_EXPORT cl_int CL_API_CALL clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint workDim,
                                                        const size_t* offset, const size_t* global,
                                                        const size_t* local, cl_uint waitCount,
                                                        const cl_event* waitList, cl_event* event)
{
    const bool lowered = emu::MaxWorkGroup() != 0 || emu::KernelWorkGroup() != 0;
    // A workDim outside 1 to 3 skips this check, so local is not read by a bad count and the
    // machine's function judges the value.
    if (lowered && local != nullptr && workDim >= 1 && workDim <= 3) {
        cl_device_id device = nullptr;
        cl_int err = RC_REAL(clGetCommandQueueInfo)(queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
        if (err != CL_SUCCESS) {
            return err;
        }
        size_t items = 1;
        for (cl_uint d = 0; d < workDim; ++d) {
            // The limit applies to the product: 16 by 8 is 128 items, too many for a limit of 64
            // although each side is below it.
            items *= local[d];
        }
        const size_t limit = KernelLimit(kernel, device);
        // Zero from KernelLimit stands for a failed query, not for "no limit" as in Lowered.
        if (limit == 0) {
            return CL_INVALID_KERNEL;
        }
        if (items > limit) {
            return CL_INVALID_WORK_GROUP_SIZE;
        }
    }
    return RC_REAL(clEnqueueNDRangeKernel)(queue, kernel, workDim, offset, global, local, waitCount, waitList,
                                           event);
}

// Work-group limits lower than the machine device's own (ROTATE_CROP_EMU_MAX_WORK_GROUP and
// ROTATE_CROP_EMU_KERNEL_WORK_GROUP), as a GPU has them: answered by the device and kernel queries and
// enforced at every enqueue, where a GPU driver refuses a larger work-group with CL_INVALID_WORK_GROUP_SIZE.
#ifndef ROTATE_CROP_EMU_OPENCL_WORK_GROUP_LIMITS_H
#define ROTATE_CROP_EMU_OPENCL_WORK_GROUP_LIMITS_H

#include "real_opencl.h"

namespace emu {

// Whether `param` is a device limit that the switches lower; then *err holds the answer of the query.
bool AnswerDeviceWorkGroupLimit(cl_device_id device, cl_device_info param, size_t valueSize, void* value,
                                size_t* sizeRet, cl_int* err);

}  // namespace emu

#endif

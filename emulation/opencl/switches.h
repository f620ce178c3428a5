// Test switches of the emulated driver, read from the environment on every call.
#ifndef ROTATE_CROP_EMU_OPENCL_SWITCHES_H
#define ROTATE_CROP_EMU_OPENCL_SWITCHES_H

#include <cstddef>

namespace emu {

// ROTATE_CROP_EMU_NO_GPU=1: no device answers CL_DEVICE_TYPE_GPU.
bool NoGpu();
// ROTATE_CROP_EMU_NO_IMPORT=1: no ARM import extension (not listed, no clImportMemoryARM).
bool NoImport();
// ROTATE_CROP_EMU_MAX_WORK_GROUP=N: the device takes at most N work items a work-group (and a dimension);
// 0 when unset or not a positive number.
size_t MaxWorkGroup();
// ROTATE_CROP_EMU_KERNEL_WORK_GROUP=N: every kernel takes at most N work items a work-group; 0 when unset.
size_t KernelWorkGroup();
// ROTATE_CROP_EMU_DRIVER_VERSION=TEXT: the driver reports TEXT as its CL_DRIVER_VERSION, as after an update
// of the device's driver; null when unset or empty.
const char* DriverVersion();

}  // namespace emu

#endif

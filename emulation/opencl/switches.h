// Test switches of the emulated driver, read from the environment on every call.
#ifndef ROTATE_CROP_EMU_OPENCL_SWITCHES_H
#define ROTATE_CROP_EMU_OPENCL_SWITCHES_H

namespace emu {

// ROTATE_CROP_EMU_NO_GPU=1: no device answers CL_DEVICE_TYPE_GPU.
bool NoGpu();
// ROTATE_CROP_EMU_NO_IMPORT=1: no ARM import extension (not listed, no clImportMemoryARM).
bool NoImport();

}  // namespace emu

#endif

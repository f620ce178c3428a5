// Queries that only the emulated vendor driver answers; a device driver answers CL_INVALID_VALUE to them.
#ifndef ROTATE_CROP_EMU_DEVICE_INFO_H
#define ROTATE_CROP_EMU_DEVICE_INFO_H

// clGetDeviceInfo: the cl_device_type of the machine's device behind the one that answers CL_DEVICE_TYPE_GPU,
// so that a program can be built for what really runs it (a CPU's compiler wants other kernel shapes).
#define CL_DEVICE_MACHINE_TYPE_RC_EMU 0x4E80

#endif

// Log helpers of the OpenCL object. Its messages name the reporting operation themselves; the few
// lines with the standard prefix name the object's source as one file, wherever the code lives.
#ifndef ROTATE_CROP_GPU_OPENCL_LOG_H
#define ROTATE_CROP_GPU_OPENCL_LOG_H

#include "log/log_prefix.h"
#include "rotate_crop/opencl.h"

#define CL_LOG_TAG ROTATE_CROP_LOG_TAG

#define CL_LOGE(fmt, ...) ::QoC::Logger::E(CL_LOG_TAG, fmt, ##__VA_ARGS__)

// Standard prefix with the object's source name.
#define CL_LOG_PREFIXED(LEVEL_FN, fmt, ...) \
    ::QoC::Logger::LEVEL_FN(CL_LOG_TAG, "%s, %s, %d, " fmt, "opencl.cpp", __FUNCTION__, __LINE__, ##__VA_ARGS__)

namespace QoC {
// The table text of an error code; the pointer stays valid for the life of the process.
const char* ClErrText(int32_t code);
}  // namespace QoC

#endif

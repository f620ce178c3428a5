// The allocators' messages carry the operation's name, not the standard prefix.
#ifndef ROTATE_CROP_GPU_ALLOCATOR_LOG_H
#define ROTATE_CROP_GPU_ALLOCATOR_LOG_H

#include "log/log_prefix.h"

#define ALLOC_LOGE(fmt, ...) ::QoC::Logger::E(ROTATE_CROP_LOG_TAG, fmt, ##__VA_ARGS__)
#define ALLOC_LOGW(fmt, ...) ::QoC::Logger::W(ROTATE_CROP_LOG_TAG, fmt, ##__VA_ARGS__)

#endif

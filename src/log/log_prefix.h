// Log calls with the standard prefix "<file base name>, <function>, <line>, " for the component's code.
#ifndef ROTATE_CROP_LOG_PREFIX_H
#define ROTATE_CROP_LOG_PREFIX_H

#include "rotate_crop/logger.h"

namespace QoC {

// The text after the last '/' of a path, or the whole path; evaluated at compile time for __FILE__.
constexpr const char* SourceBaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') {
            base = p + 1;
        }
    }
    return base;
}

}  // namespace QoC

// The component's tag.
#define ROTATE_CROP_LOG_TAG "ROTATECROP_AP"

// A line under the name of func, for checks that several functions share.
#define RC_LOG_AS(LEVEL_FN, func, fmt, ...)                                                                  \
    ::QoC::Logger::LEVEL_FN(ROTATE_CROP_LOG_TAG, "%s, %s, %d, " fmt, ::QoC::SourceBaseName(__FILE__), func, \
                            __LINE__, ##__VA_ARGS__)
#define RC_LOG_AT(LEVEL_FN, fmt, ...) RC_LOG_AS(LEVEL_FN, __FUNCTION__, fmt, ##__VA_ARGS__)

#define RC_LOGV(fmt, ...) RC_LOG_AT(V, fmt, ##__VA_ARGS__)
#define RC_LOGD(fmt, ...) RC_LOG_AT(D, fmt, ##__VA_ARGS__)
#define RC_LOGI(fmt, ...) RC_LOG_AT(I, fmt, ##__VA_ARGS__)
#define RC_LOGW(fmt, ...) RC_LOG_AT(W, fmt, ##__VA_ARGS__)
#define RC_LOGE(fmt, ...) RC_LOG_AT(E, fmt, ##__VA_ARGS__)
#define RC_LOGE_AS(func, fmt, ...) RC_LOG_AS(E, func, fmt, ##__VA_ARGS__)

#endif

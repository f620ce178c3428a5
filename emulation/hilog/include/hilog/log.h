// System log entry point of the device, for host builds. Only what the library uses is declared.
#ifndef EMULATION_HILOG_LOG_H
#define EMULATION_HILOG_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { LOG_APP = 0 } LogType;

typedef enum {
    LOG_DEBUG = 3,
    LOG_INFO = 4,
    LOG_WARN = 5,
    LOG_ERROR = 6,
    LOG_FATAL = 7,
} LogLevel;

// Writes one line. "%{public}" and "%{private}" conversions are accepted as on the device; both print
// their value here. Returns the number of characters written, or -1 when the line went nowhere.
int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt, ...);

#ifdef __cplusplus
}
#endif

#endif

// The system printer: one OH_LOG_Print call per message, which is dropped whole if it does not fit.
#include <hilog/log.h>

#include "log/log_format.h"
#include "rotate_crop/logger.h"

namespace QoC {

namespace {

constexpr unsigned int kLogDomain = 0x2BA4;
// Includes the terminating zero: a message of 1023 characters is logged, one of 1024 is dropped.
constexpr size_t kMessageBufferSize = 1024;

LogLevel SystemLevel(Logger::Level level)
{
    switch (level) {
        case Logger::INFO: return LOG_INFO;
        case Logger::WARN: return LOG_WARN;
        case Logger::ERROR: return LOG_ERROR;
        default: return LOG_DEBUG;  // VERBOSE, DEBUG and anything unknown
    }
}

// The finished text is passed as an argument of a fixed format, so percent signs in it are not
// interpreted a second time. The public marker makes hilog show the text instead of masking it as
// private.
void PrintToSystemLog(Logger::Level level, const std::string& systemTag, const char* format, va_list args)
{
    char buffer[kMessageBufferSize];
    if (FormatBounded(buffer, sizeof(buffer), format, args) < 0) {
        return;
    }
    (void)OH_LOG_Print(LOG_APP, SystemLevel(level), kLogDomain, systemTag.c_str(), "%{public}s", buffer);
}

}  // namespace

// The level text goes unused because the level is passed to the system log separately. A null tag
// leaves just g_logTagRoot.
void OhosLogPrinter::PrintStringLiteral(Logger::Level level, const char*, const char* tag, const char* format,
                                        va_list args)
{
    PrintToSystemLog(level, g_logTagRoot + (tag != nullptr ? tag : ""), format, args);
}

void OhosLogPrinter::PrintString(Logger::Level level, const std::string&, const std::string& tag,
                                 const std::string& format, va_list args)
{
    PrintToSystemLog(level, g_logTagRoot + tag, format.c_str(), args);
}

}  // namespace QoC

// Small string and clock helpers of the support library.
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "log/clock_text.h"
#include "log/log_format.h"
#include "rotate_crop/bounds_checked.h"
#include "rotate_crop/logger.h"

namespace QoC {

std::string StringFormat::ToString(const std::string& format, va_list args)
{
    // Doubled before first use, so the attempts run 1024, 2048, 4096 and so on up to 2^30 bytes. A
    // message of 1500 characters fails at 1024 and succeeds at 2048.
    int32_t size = 512;
    std::unique_ptr<char[]> buffer;
    for (;;) {
        if (size > INT32_MAX / 2) {
            return std::string();  // the next doubling has no valid size
        }
        size *= 2;
        buffer.reset(new (std::nothrow) char[size]());
        if (!buffer) {
            return std::string();
        }
        // Formatting uses up a va_list, so each attempt works on a fresh copy and args stays valid
        // for the next one.
        va_list copy;
        va_copy(copy, args);
        int length = SecVsnprintfImpl(buffer.get(), static_cast<size_t>(size), format.c_str(), copy);
        va_end(copy);
        if (length >= 0) {
            return std::string(buffer.get(), static_cast<size_t>(length));
        }
        if (length != SEC_PRINTF_TRUNCATED) {
            return std::string();  // a bad format fails at every size: growing the buffer cannot help
        }
    }
}

std::string LocalTimeText(int64_t micros)
{
    time_t seconds = static_cast<time_t>(micros / 1000000);
    struct tm local = {};
    // Exactly 19 characters and the terminating zero. A year of five digits does not fit: strftime
    // returns 0, and the text is emptied because its contents are then unspecified.
    char text[20] = {};
    if (localtime_r(&seconds, &local) == nullptr || strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local) == 0) {
        text[0] = '\0';
    }
    char millis[8];
    // Cuts rather than rounds: 1234567 microseconds leave 234567 after the whole second, printed
    // as ".234".
    snprintf(millis, sizeof(millis), ".%03d", static_cast<int>((micros % 1000000) / 1000));
    return std::string(text) + millis;
}

std::string Chrono::NowToString()
{
    return LocalTimeText(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
}

bool StringExt::StartsWith(const std::string& text, const std::string& prefix) { return text.find(prefix) == 0; }

bool StringExt::EndsWith(const std::string& text, const std::string& suffix)
{
    // Without this check a suffix one character longer than the text would match: the subtraction
    // wraps to npos, which is also what rfind returns when it finds nothing.
    if (suffix.size() > text.size()) {
        return false;
    }
    return text.rfind(suffix) == text.size() - suffix.size();
}

}  // namespace QoC

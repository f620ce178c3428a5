#include "log/log_format.h"

#include "rotate_crop/bounds_checked.h"

namespace QoC {

int FormatBounded(char* buffer, size_t size, const char* format, va_list args)
{
    if (buffer == nullptr || size == 0 || format == nullptr) {
        return -1;
    }
    // A text of size characters or more is cut by vsnprintf_s and reported as -1: the caller drops it.
    int length = vsnprintf_s(buffer, size, size - 1, format, args);
    if (length < 0) {
        buffer[0] = '\0';
        return -1;
    }
    return length;
}

}  // namespace QoC

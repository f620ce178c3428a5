#include "log/log_format.h"

#include <cstdio>

namespace QoC {

int FormatBounded(char* buffer, size_t size, const char* format, va_list args)
{
    if (buffer == nullptr || size == 0 || format == nullptr) {
        return -1;
    }
    int length = vsnprintf(buffer, size, format, args);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return length;
}

}  // namespace QoC

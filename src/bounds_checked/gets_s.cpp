#include <cstdio>
#include <cstring>

#include "bounds_checked/sec_checks.h"

extern "C" {

// One line of standard input, without the carriage returns and line feeds at its end.
ROTATE_CROP_EXPORT char* gets_s(char* buffer, size_t destMax)
{
    if (buffer == nullptr || destMax == 0 || destMax > SEC_STRING_MAX_LEN) {
        return nullptr;
    }
    if (std::fgets(buffer, static_cast<int>(destMax), stdin) == nullptr) {
        return nullptr;
    }
    size_t len = std::strlen(buffer);
    while (len > 0 && (buffer[len - 1] == '\r' || buffer[len - 1] == '\n')) {
        buffer[--len] = '\0';
    }
    return buffer;
}

}  // extern "C"

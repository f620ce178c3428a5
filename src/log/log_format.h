// The one place where the logger turns a format and its arguments into text.
#ifndef ROTATE_CROP_LOG_FORMAT_H
#define ROTATE_CROP_LOG_FORMAT_H

#include <cstdarg>
#include <cstddef>

namespace QoC {

// Formats into buffer (size bytes) at most size - 1 characters. Returns the length, or -1 when the format
// is bad or the text does not fit: the caller drops the text rather than cut it.
int FormatBounded(char* buffer, size_t size, const char* format, va_list args);

}  // namespace QoC

#endif

// Clearing the first string destination when a string scan refuses its input, so that a caller who ignores
// the result reads an empty string rather than old contents.
#include <cstdarg>

#include "bounds_checked/input/scan_item.h"

namespace QoC {
namespace scan {
namespace {

template <typename CharT>
const CharT* FirstPercent(const CharT* format)
{
    while (*format != '\0' && *format != '%') {
        ++format;
    }
    return *format == '%' ? format : nullptr;
}

// buffer is empty, or (not empty) too long to scan; only an 's' destination is cleared for the latter.
template <typename CharT>
void ClearFirstDestination(const CharT* buffer, const CharT* format, va_list argList)
{
    const CharT* percent = (format == nullptr) ? nullptr : FirstPercent(format);
    ScanFormatItem<CharT> item;
    if (percent == nullptr || ParseScanFormatItem(percent + 1, &item) != ItemParse::kOk) {
        return;
    }
    if (item.suppress || !item.IsStringType()) {
        return;
    }
    if (buffer != nullptr && *buffer != '\0' && item.type != 's') {
        return;
    }
    va_list args;
    va_copy(args, argList);
    void* dest = va_arg(args, void*);
    unsigned int size = va_arg(args, unsigned int);
    va_end(args);
    if (size == 0 || dest == nullptr) {
        return;
    }
    if (item.WideDestination()) {
        *static_cast<wchar_t*>(dest) = L'\0';
    } else {
        *static_cast<char*>(dest) = '\0';
    }
}

}  // namespace
}  // namespace scan
}  // namespace QoC

extern "C" {

ROTATE_CROP_EXPORT void SecClearDestBuf(const char* buffer, const char* format, va_list argList)
{
    QoC::scan::ClearFirstDestination(buffer, format, argList);
}

ROTATE_CROP_EXPORT void SecClearDestBufW(const wchar_t* buffer, const wchar_t* format, va_list argList)
{
    QoC::scan::ClearFirstDestination(buffer, format, argList);
}

}  // extern "C"

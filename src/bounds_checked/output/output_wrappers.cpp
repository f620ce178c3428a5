// The public formatted-output functions: argument checks around the engines and the public results
// (a count, or -1 with an empty or, where stated, a cut and terminated destination).
#include "bounds_checked/output/output_engine.h"
#include "bounds_checked/va_forward.h"

namespace {

using QoC::Sec::RunOutputEngine;
using QoC::Sec::SizeOk;

// Clears the destination when it can be written at all.
template <typename Ch>
int Refuse(Ch* dest, size_t destMax)
{
    if (dest != nullptr && SizeOk<Ch>(destMax)) {
        dest[0] = Ch(0);
    }
    return -1;
}

template <typename Ch>
bool Usable(Ch* dest, size_t destMax, const Ch* format)
{
    return dest != nullptr && format != nullptr && SizeOk<Ch>(destMax);
}

template <typename Ch>
int Print(Ch* dest, size_t destMax, const Ch* format, va_list args)
{
    if (!Usable(dest, destMax, format)) {
        return Refuse(dest, destMax);
    }
    const int result = RunOutputEngine(dest, destMax, format, args);
    return result < 0 ? Refuse(dest, destMax) : result;
}

}  // namespace

extern "C" {

ROTATE_CROP_EXPORT int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList)
{
    return Print(strDest, destMax, format, argList);
}

ROTATE_CROP_EXPORT int vswprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, va_list argList)
{
    return Print(strDest, destMax, format, argList);
}

// At most count characters: a text cut at count returns -1 but keeps the cut, terminated text.
ROTATE_CROP_EXPORT int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format,
                                   va_list argList)
{
    if (!Usable(strDest, destMax, format) || count > SEC_SNPRINTF_MAX_COUNT) {
        return Refuse(strDest, destMax);
    }
    if (count >= destMax) {
        return Print(strDest, destMax, format, argList);
    }
    const int result = RunOutputEngine(strDest, count + 1, format, argList);
    if (result == SEC_PRINTF_TRUNCATED) {
        return -1;
    }
    return result < 0 ? Refuse(strDest, destMax) : result;
}

// Text too long is cut to destMax - 1 characters, which is the result.
ROTATE_CROP_EXPORT int vsnprintf_truncated_s(char* strDest, size_t destMax, const char* format, va_list argList)
{
    if (!Usable(strDest, destMax, format)) {
        return Refuse(strDest, destMax);
    }
    const int result = RunOutputEngine(strDest, destMax, format, argList);
    if (result == SEC_PRINTF_TRUNCATED) {
        return static_cast<int>(destMax - 1);
    }
    return result < 0 ? Refuse(strDest, destMax) : result;
}

ROTATE_CROP_EXPORT int sprintf_s(char* strDest, size_t destMax, const char* format, ...)
{
    SEC_RETURN_VA_CALL(format, vsprintf_s, strDest, destMax, format);
}

ROTATE_CROP_EXPORT int snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...)
{
    SEC_RETURN_VA_CALL(format, vsnprintf_s, strDest, destMax, count, format);
}

ROTATE_CROP_EXPORT int snprintf_truncated_s(char* strDest, size_t destMax, const char* format, ...)
{
    SEC_RETURN_VA_CALL(format, vsnprintf_truncated_s, strDest, destMax, format);
}

ROTATE_CROP_EXPORT int swprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, ...)
{
    SEC_RETURN_VA_CALL(format, vswprintf_s, strDest, destMax, format);
}

}  // extern "C"

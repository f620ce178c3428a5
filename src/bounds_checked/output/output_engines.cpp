// The two exported output engines.
#include "bounds_checked/output/output_engine.h"

extern "C" {

// Passes the engine's result on unchanged, so callers can tell SEC_PRINTF_TRUNCATED from
// SEC_PRINTF_ERROR.
ROTATE_CROP_EXPORT int SecVsnprintfImpl(char* string, size_t count, const char* format, va_list argList)
{
    return QoC::Sec::RunOutputEngine(string, count, format, argList);
}

// count is in wchar_t elements, not bytes.
ROTATE_CROP_EXPORT int SecVswprintfImpl(wchar_t* string, size_t count, const wchar_t* format, va_list argList)
{
    return QoC::Sec::RunOutputEngine(string, count, format, argList);
}

}  // extern "C"

// The public input functions: they check their arguments, pick a source and run an input engine.
#include <cstdarg>
#include <cstring>
#include <cwchar>

#include "bounds_checked/input/scan_stream.h"
#include "bounds_checked/va_forward.h"

namespace QoC {
namespace scan {
namespace {

constexpr int kFailed = -1;

// Folds every negative engine result into -1, while 0 passes through unchanged and so stays
// distinct from failure.
int Public(int engineResult) { return engineResult < 0 ? kFailed : engineResult; }

// What differs between the narrow and the wide members.
template <typename CharT>
struct InputFamily;

// Narrow files go through FileSource, which reads in blocks where the position can be told.
template <>
struct InputFamily<char> {
    static constexpr size_t kMaxInput = 0x7FFFFFFF;
    static size_t Length(const char* text, size_t most) { return strnlen(text, most); }
    static int Engine(SecScanStream* s, const char* f, va_list a) { return SecInputS(s, f, a); }
    static void Clear(const char* b, const char* f, va_list a) { SecClearDestBuf(b, f, a); }
    static SecScanStream Source(FILE* file) { return FileSource(file); }
};

// With a four-byte wchar_t this limit is 0x7FFFFFFC bytes, just inside the narrow limit of
// 0x7FFFFFFF.
template <>
struct InputFamily<wchar_t> {
    static constexpr size_t kMaxInput = 0x1FFFFFFF;
    static size_t Length(const wchar_t* text, size_t most) { return wcsnlen(text, most); }
    static int Engine(SecScanStream* s, const wchar_t* f, va_list a) { return SecInputSW(s, f, a); }
    static void Clear(const wchar_t* b, const wchar_t* f, va_list a) { SecClearDestBufW(b, f, a); }
    // Wide input is decoded by the stream itself, one wide character at a time.
    static SecScanStream Source(FILE* file) { return CharFileSource(file); }
};

template <typename CharT>
int ScanString(const CharT* buffer, const CharT* format, va_list argList)
{
    using Family = InputFamily<CharT>;
    // Tested before anything else, since both the length search and the clearing below need these
    // pointers.
    if (buffer == nullptr || format == nullptr) {
        return kFailed;
    }
    // Searching one element past the limit tells a string of exactly kMaxInput characters, which
    // is accepted, from a longer or unterminated one, which yields kMaxInput + 1 and is refused.
    size_t length = Family::Length(buffer, Family::kMaxInput + 1);
    // Empty input counts as a failure, not as zero conversions, and the engine is not run; the
    // argument list goes to the clearing function instead.
    if (length == 0 || length > Family::kMaxInput) {
        Family::Clear(buffer, format, argList);
        return kFailed;
    }
    // The stream points into the caller's buffer without copying it, so the text must stay
    // unchanged until the engine returns.
    SecScanStream stream = StringSource(buffer, length);
    return Public(Family::Engine(&stream, format, argList));
}

// Runs the engine on a file source with the file locked for the whole scan.
template <typename CharT>
int ScanLocked(FILE* file, SecScanStream stream, const CharT* format, va_list argList)
{
    // The lock is recursive, so stdio calls made on this file by the same thread during the scan
    // do not block. The result is kept in a local so that the unlock comes before the return.
    flockfile(file);
    int result = InputFamily<CharT>::Engine(&stream, format, argList);
    funlockfile(file);
    return Public(result);
}

// Standard input is read one character at a time even when it is redirected from a seekable file,
// so no block is read ahead and no position has to be restored.
template <typename CharT>
int ScanStdin(const CharT* format, va_list argList)
{
    if (format == nullptr || stdin == nullptr) {
        return kFailed;
    }
    return ScanLocked(stdin, CharFileSource(stdin), format, argList);
}

template <typename CharT>
int ScanFile(FILE* file, const CharT* format, va_list argList)
{
    if (file == nullptr || format == nullptr) {
        return kFailed;
    }
    // Sends an explicit stdin down the same path as the functions without a stream argument;
    // otherwise a narrow scan of it could be read in blocks.
    if (file == stdin) {
        return ScanStdin(format, argList);
    }
    return ScanLocked(file, InputFamily<CharT>::Source(file), format, argList);
}

}  // namespace
}  // namespace scan
}  // namespace QoC

using QoC::scan::ScanFile;
using QoC::scan::ScanStdin;
using QoC::scan::ScanString;

extern "C" {

// The pointer types select the char or wchar_t instance of the shared template, so the narrow and
// wide functions keep the same checks and order.
ROTATE_CROP_EXPORT int vsscanf_s(const char* buffer, const char* format, va_list argList)
{
    return ScanString(buffer, format, argList);
}

ROTATE_CROP_EXPORT int vscanf_s(const char* format, va_list argList) { return ScanStdin(format, argList); }

ROTATE_CROP_EXPORT int vfscanf_s(FILE* stream, const char* format, va_list argList)
{
    return ScanFile(stream, format, argList);
}

ROTATE_CROP_EXPORT int vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list argList)
{
    return ScanString(buffer, format, argList);
}

ROTATE_CROP_EXPORT int vwscanf_s(const wchar_t* format, va_list argList) { return ScanStdin(format, argList); }

ROTATE_CROP_EXPORT int vfwscanf_s(FILE* stream, const wchar_t* format, va_list argList)
{
    return ScanFile(stream, format, argList);
}

// The variadic forms add no checks of their own here; each names the va_list function that does
// the work, so both report failure as -1.
ROTATE_CROP_EXPORT int sscanf_s(const char* buffer, const char* format, ...)
{
    SEC_RETURN_VA_CALL(format, vsscanf_s, buffer, format);
}

ROTATE_CROP_EXPORT int fscanf_s(FILE* stream, const char* format, ...)
{
    SEC_RETURN_VA_CALL(format, vfscanf_s, stream, format);
}

ROTATE_CROP_EXPORT int scanf_s(const char* format, ...)
{
    SEC_RETURN_VA_CALL(format, vscanf_s, format);
}

ROTATE_CROP_EXPORT int swscanf_s(const wchar_t* buffer, const wchar_t* format, ...)
{
    SEC_RETURN_VA_CALL(format, vswscanf_s, buffer, format);
}

ROTATE_CROP_EXPORT int fwscanf_s(FILE* stream, const wchar_t* format, ...)
{
    SEC_RETURN_VA_CALL(format, vfwscanf_s, stream, format);
}

ROTATE_CROP_EXPORT int wscanf_s(const wchar_t* format, ...)
{
    SEC_RETURN_VA_CALL(format, vwscanf_s, format);
}

}  // extern "C"

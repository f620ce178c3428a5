// What the input engines need to know about their character type: narrow input is read as bytes, wide
// input as wide characters; both arrive as a non-negative long, or kEndOfInput.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_CHARS_H
#define ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_CHARS_H

#include <cctype>
#include <cstdint>
#include <cwctype>

#include "bounds_checked/input/scan_stream.h"

namespace QoC {
namespace scan {

template <typename CharT>
struct ScanChars;

template <>
struct ScanChars<char> {
    static long Code(char c) { return static_cast<unsigned char>(c); }
    static bool IsSpace(long c) { return c >= 0 && c <= 0xFF && isspace(static_cast<int>(c)) != 0; }
    static long Read(SecScanStream* stream) { return ReadNarrow(stream); }
    static void Unread(SecScanStream* stream, long c) { UnreadNarrow(stream, c); }
};

template <>
struct ScanChars<wchar_t> {
    static long Code(wchar_t c) { return static_cast<long>(static_cast<uint32_t>(c)); }
    static bool IsSpace(long c) { return c >= 0 && iswspace(static_cast<wint_t>(c)) != 0; }
    static long Read(SecScanStream* stream) { return ReadWide(stream); }
    static void Unread(SecScanStream* stream, long c) { UnreadWide(stream, c); }
};

inline bool IsDecimalDigit(long c) { return c >= '0' && c <= '9'; }

}  // namespace scan
}  // namespace QoC

#endif

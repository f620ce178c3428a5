// Single characters converted between the narrow (multi-byte) and wide forms, with no hidden state.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_CHAR_CONVERT_H
#define ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_CHAR_CONVERT_H

#include <climits>
#include <cstddef>
#include <cwchar>

namespace QoC {
namespace Sec {

// The text of one character in the engine's character type; size is -1 when it cannot be converted.
template <typename Ch>
struct CharText {
    Ch data[MB_LEN_MAX];
    int size = -1;
};

inline CharText<char> ToNarrow(wchar_t c)
{
    CharText<char> text;
    std::mbstate_t state{};
    const size_t n = std::wcrtomb(text.data, c, &state);
    text.size = n == static_cast<size_t>(-1) ? -1 : static_cast<int>(n);
    return text;
}

inline CharText<wchar_t> ToWide(char c)
{
    CharText<wchar_t> text;
    const wint_t w = std::btowc(static_cast<unsigned char>(c));
    if (w != WEOF) {
        text.data[0] = static_cast<wchar_t>(w);
        text.size = 1;
    }
    return text;
}

// Characters of the engine's own type need no conversion.
template <typename Ch>
inline CharText<Ch> Same(Ch c)
{
    CharText<Ch> text;
    text.data[0] = c;
    text.size = 1;
    return text;
}

inline CharText<char> ToEngine(char c, char*) { return Same(c); }
inline CharText<char> ToEngine(wchar_t c, char*) { return ToNarrow(c); }
inline CharText<wchar_t> ToEngine(wchar_t c, wchar_t*) { return Same(c); }
inline CharText<wchar_t> ToEngine(char c, wchar_t*) { return ToWide(c); }

// Reads one character of a string in the engine's character type and advances s past it. Narrow strings
// for the wide engine are read as multi-byte sequences of the locale.
template <typename From, typename Ch>
inline CharText<Ch> Decode(const From*& s, Ch* engine)
{
    return ToEngine(*s++, engine);
}

inline CharText<wchar_t> Decode(const char*& s, wchar_t*)
{
    CharText<wchar_t> text;
    std::mbstate_t state{};
    wchar_t c = 0;
    const size_t n = std::mbrtowc(&c, s, MB_LEN_MAX, &state);
    if (n == 0 || n > MB_LEN_MAX) {
        return text;  // invalid or incomplete (a terminator never reaches here)
    }
    text.data[0] = c;
    text.size = 1;
    s += n;
    return text;
}

}  // namespace Sec
}  // namespace QoC

#endif

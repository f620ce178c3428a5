/*
 * Converts single characters between multi-byte and wide form for a scan whose input and
 * destination differ in character type, putting '?' where a conversion fails.
 */
#include "bounds_checked/input/scan_sink.h"

#include <cstdlib>

namespace QoC {
namespace scan {

wchar_t ToWide(ScanField<char>& field, long c)
{
    char bytes[MB_LEN_MAX];
    size_t length = 0;
    const size_t longest = MB_CUR_MAX;
    bytes[length++] = static_cast<char>(c);
    while (true) {
        // A fresh state each round, since the whole sequence is passed again from its first byte.
        mbstate_t state{};
        wchar_t wide = 0;
        size_t result = mbrtowc(&wide, bytes, length, &state);
        if (result != static_cast<size_t>(-1) && result != static_cast<size_t>(-2)) {
            return wide;
        }
        // In UTF-8, C3 alone is incomplete; when 28 follows, the pair is invalid, so 28 goes back
        // and C3 becomes '?'.
        if (result == static_cast<size_t>(-1) && length > 1) {
            field.GiveBack(bytes[length - 1] & 0xFF);  // it may start the next character
            return L'?';
        }
        if (result == static_cast<size_t>(-1) || length >= longest) {
            return L'?';
        }
        long more = field.Continue();
        if (more == kEndOfInput) {
            return L'?';
        }
        bytes[length++] = static_cast<char>(more);
    }
}

size_t ToNarrow(ScanField<wchar_t>&, long c, char* out)
{
    mbstate_t state{};
    size_t n = wcrtomb(out, static_cast<wchar_t>(c), &state);
    if (n == static_cast<size_t>(-1)) {
        out[0] = '?';
        return 1;
    }
    return n;
}

}  // namespace scan
}  // namespace QoC

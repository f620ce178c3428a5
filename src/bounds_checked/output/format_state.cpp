/*
 * Decides, one character at a time, where a format stands inside a conversion. Each character is
 * first reduced to a class, and class and current state then select the next state from a constant
 * table. Nothing is remembered between calls, so the caller carries the state.
 */
#include "bounds_checked/output/format_state.h"

namespace QoC {
namespace Sec {

namespace {

// 0 other, 1 '%', 2 '.', 3 '*', 4 '0', 5 '1'-'9', 6 flags, 7 size letters, 8 conversion letters.
int FormatClass(unsigned long c)
{
    // '0' has a class of its own because its meaning depends on position: a flag right after '%',
    // but a digit once a width has begun.
    if (c >= '1' && c <= '9') {
        return 5;
    }
    switch (c) {
        case '%': return 1;
        case '.': return 2;
        case '*': return 3;
        case '0': return 4;
        case ' ': case '#': case '+': case '-': return 6;
        case 'I': case 'L': case 'N': case 'Z': case 'h': case 'j': case 'l': case 'q': case 't': case 'w':
        case 'z':
            return 7;
        case 'C': case 'E': case 'F': case 'G': case 'S': case 'X': case 'c': case 'd': case 'e': case 'f':
        case 'g': case 'i': case 'o': case 'p': case 's': case 'u': case 'x':
            return 8;
        default: return 0;
    }
}

using S = FormatState;

// Rows: character class; columns: current state in the order of FormatState.
constexpr FormatState kNext[9][9] = {
    {S::Normal, S::Invalid, S::Invalid, S::Invalid, S::Invalid, S::Invalid, S::Invalid, S::Normal, S::Normal},
    {S::Percent, S::Normal, S::Invalid, S::Invalid, S::Invalid, S::Invalid, S::Invalid, S::Percent, S::Normal},
    {S::Normal, S::Dot, S::Dot, S::Dot, S::Invalid, S::Invalid, S::Invalid, S::Normal, S::Normal},
    {S::Normal, S::Width, S::Width, S::Invalid, S::Precision, S::Invalid, S::Invalid, S::Normal, S::Normal},
    {S::Normal, S::Flag, S::Flag, S::Width, S::Precision, S::Precision, S::Invalid, S::Normal, S::Normal},
    {S::Normal, S::Width, S::Width, S::Width, S::Precision, S::Precision, S::Invalid, S::Normal, S::Normal},
    {S::Normal, S::Flag, S::Flag, S::Flag, S::Invalid, S::Invalid, S::Invalid, S::Normal, S::Normal},
    {S::Normal, S::Size, S::Size, S::Size, S::Size, S::Size, S::Size, S::Normal, S::Normal},
    {S::Normal, S::Type, S::Type, S::Type, S::Type, S::Type, S::Type, S::Normal, S::Normal},
};

}  // namespace

// The state is used as a column index, so the enumerator order must match the table's columns.
// "%05.2f" passes through Percent, Flag, Width, Dot, Precision and Type. After Type the next
// character is treated as in Normal.
FormatState NextFormatState(FormatState state, unsigned long c)
{
    return kNext[FormatClass(c)][static_cast<int>(state)];
}

}  // namespace Sec
}  // namespace QoC

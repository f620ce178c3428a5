// One conversion spec of an input format: "%" [*] [width] [size letters] type, with the scan set of '['.
// Shared by the input engines and by the destination clearing of the string wrappers.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_SPEC_H
#define ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_SPEC_H

#include "bounds_checked/input/scan_chars.h"

namespace QoC {
namespace scan {

enum class IntSize { kChar, kShort, kInt, k64 };
enum class FloatSize { kFloat, kDouble, kLongDouble };
enum class CharWidth { kDefault, kNarrow, kWide };

// A width digit that would take the running value past this before multiplying by 10 is an error.
constexpr int kMaxWidthBeforeDigit = 21474836;

template <typename CharT>
struct ScanSpec {
    bool suppress = false;
    int width = 0;  // 0: none
    IntSize intSize = IntSize::kInt;
    FloatSize floatSize = FloatSize::kFloat;
    CharWidth charWidth = CharWidth::kDefault;
    long letter = 0;  // the type letter as written
    long type = 0;    // the type letter in lower case
    const CharT* setBegin = nullptr;  // '[': the members, after '^'
    const CharT* setEnd = nullptr;    // '[': the closing ']'
    bool negatedSet = false;
    const CharT* next = nullptr;      // the format after the spec

    // 'c', 's' and '[' store wchar_t for 'l', 'w' or an upper-case letter; 'h' forces char.
    bool WideDestination() const
    {
        if (charWidth != CharWidth::kDefault) {
            return charWidth == CharWidth::kWide;
        }
        return letter == 'C' || letter == 'S';
    }
    bool IsStringType() const { return type == 'c' || type == 's' || type == '['; }
};

enum class SpecResult { kOk, kBad, kOpenSet };

namespace detail {

inline long Lower(long c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

template <typename CharT>
bool ParseWidth(const CharT*& p, ScanSpec<CharT>* spec)
{
    while (IsDecimalDigit(ScanChars<CharT>::Code(*p))) {
        if (spec->width > kMaxWidthBeforeDigit) {
            return false;
        }
        spec->width = spec->width * 10 + static_cast<int>(*p - '0');
        ++p;
    }
    return true;
}

// Consumes one size letter at p; false when p holds none.
template <typename CharT>
bool ParseSizeLetter(const CharT*& p, ScanSpec<CharT>* spec)
{
    switch (ScanChars<CharT>::Code(*p)) {
        case 'h':
            spec->intSize = (p[1] == 'h') ? IntSize::kChar : IntSize::kShort;
            p += (p[1] == 'h') ? 2 : 1;
            spec->floatSize = FloatSize::kFloat;
            spec->charWidth = CharWidth::kNarrow;
            return true;
        case 'l':
            p += (p[1] == 'l') ? 2 : 1;
            spec->intSize = IntSize::k64;
            spec->floatSize = FloatSize::kDouble;
            spec->charWidth = CharWidth::kWide;
            return true;
        case 'L':
            ++p;
            spec->intSize = IntSize::k64;
            spec->floatSize = FloatSize::kLongDouble;
            return true;
        case 'j':
        case 'q':
        case 't':
        case 'z':
            ++p;
            spec->intSize = IntSize::k64;
            spec->floatSize = FloatSize::kDouble;
            return true;
        case 'w':
            ++p;
            spec->floatSize = FloatSize::kDouble;
            spec->charWidth = CharWidth::kWide;
            return true;
        case 'I':
            ++p;
            spec->intSize = IntSize::k64;
            spec->floatSize = FloatSize::kDouble;
            if (p[0] == '6' && p[1] == '4') {
                p += 2;
            } else if (p[0] == '3' && p[1] == '2') {
                p += 2;
                spec->intSize = IntSize::kInt;
            }
            return true;
        case 'F':
        case 'N':
            ++p;
            return true;
        default:
            return false;
    }
}

// p is just after '['.
template <typename CharT>
SpecResult ParseScanSet(const CharT* p, ScanSpec<CharT>* spec)
{
    if (*p == '^') {
        spec->negatedSet = true;
        ++p;
    }
    spec->setBegin = p;
    if (*p == ']') {
        ++p;  // a ']' right at the start is a member
    }
    while (*p != '\0' && *p != ']') {
        ++p;
    }
    if (*p == '\0') {
        return SpecResult::kOpenSet;
    }
    spec->setEnd = p;
    spec->next = p + 1;
    return SpecResult::kOk;
}

}  // namespace detail

// Parses the spec that starts just after a '%'.
template <typename CharT>
SpecResult ParseScanSpec(const CharT* p, ScanSpec<CharT>* spec)
{
    *spec = ScanSpec<CharT>{};
    if (*p == '*') {
        spec->suppress = true;
        ++p;
    }
    if (!detail::ParseWidth(p, spec)) {
        return SpecResult::kBad;
    }
    while (detail::ParseSizeLetter(p, spec)) {
    }
    if (*p == '\0') {
        return SpecResult::kBad;
    }
    spec->letter = ScanChars<CharT>::Code(*p);
    spec->type = detail::Lower(spec->letter);
    if (spec->type == '[') {
        return detail::ParseScanSet(p + 1, spec);
    }
    spec->next = p + 1;
    return SpecResult::kOk;
}

// Whether c is in the scan set of spec: single members, a-z ranges, a '-' first or last as a member, and a
// range written backwards (z-a) standing for its two ends and '-'.
template <typename CharT>
bool InScanSet(const ScanSpec<CharT>& spec, long c)
{
    bool found = false;
    for (const CharT* p = spec.setBegin; p < spec.setEnd && !found;) {
        long low = ScanChars<CharT>::Code(p[0]);
        if (p + 2 < spec.setEnd && p[1] == '-') {
            long high = ScanChars<CharT>::Code(p[2]);
            found = (low <= high) ? (c >= low && c <= high) : (c == low || c == high || c == '-');
            p += 3;
        } else {
            found = (c == low);
            ++p;
        }
    }
    return found != spec.negatedSet;
}

}  // namespace scan
}  // namespace QoC

#endif

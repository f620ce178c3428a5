// One conversion item of an input format: "%" [*] [width] [size letters] type, with the scan set of '['.
// Shared by the input engines and by the destination clearing of the string wrappers.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_ITEM_H
#define ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_ITEM_H

#include "bounds_checked/input/scan_chars.h"

namespace QoC {
namespace scan {

enum class IntSize { kChar, kShort, kInt, k64 };
enum class FloatSize { kFloat, kDouble, kLongDouble };
enum class CharWidth { kDefault, kNarrow, kWide };

// A width digit that would take the running value past this before multiplying by 10 is an error.
constexpr int kMaxWidthBeforeDigit = 21474836;

template <typename CharT>
struct ScanFormatItem {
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
    const CharT* next = nullptr;      // the format after the item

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

enum class ItemParse { kOk, kBad, kOpenSet };

namespace detail {

inline long Lower(long c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

template <typename CharT>
bool ParseWidth(const CharT*& p, ScanFormatItem<CharT>* item)
{
    while (IsDecimalDigit(ScanChars<CharT>::Code(*p))) {
        if (item->width > kMaxWidthBeforeDigit) {
            return false;
        }
        item->width = item->width * 10 + static_cast<int>(*p - '0');
        ++p;
    }
    return true;
}

// Consumes one size letter at p; false when p holds none.
template <typename CharT>
bool ParseSizeLetter(const CharT*& p, ScanFormatItem<CharT>* item)
{
    switch (ScanChars<CharT>::Code(*p)) {
        case 'h':
            item->intSize = (p[1] == 'h') ? IntSize::kChar : IntSize::kShort;
            p += (p[1] == 'h') ? 2 : 1;
            item->floatSize = FloatSize::kFloat;
            item->charWidth = CharWidth::kNarrow;
            return true;
        case 'l':
            p += (p[1] == 'l') ? 2 : 1;
            item->intSize = IntSize::k64;
            item->floatSize = FloatSize::kDouble;
            item->charWidth = CharWidth::kWide;
            return true;
        case 'L':
            ++p;
            item->intSize = IntSize::k64;
            item->floatSize = FloatSize::kLongDouble;
            return true;
        case 'j':
        case 'q':
        case 't':
        case 'z':
            ++p;
            item->intSize = IntSize::k64;
            item->floatSize = FloatSize::kDouble;
            return true;
        case 'w':
            ++p;
            item->floatSize = FloatSize::kDouble;
            item->charWidth = CharWidth::kWide;
            return true;
        case 'I':
            ++p;
            item->intSize = IntSize::k64;
            item->floatSize = FloatSize::kDouble;
            if (p[0] == '6' && p[1] == '4') {
                p += 2;
            } else if (p[0] == '3' && p[1] == '2') {
                p += 2;
                item->intSize = IntSize::kInt;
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
ItemParse ParseScanSet(const CharT* p, ScanFormatItem<CharT>* item)
{
    if (*p == '^') {
        item->negatedSet = true;
        ++p;
    }
    item->setBegin = p;
    if (*p == ']') {
        ++p;  // a ']' right at the start is a member
    }
    while (*p != '\0' && *p != ']') {
        ++p;
    }
    if (*p == '\0') {
        return ItemParse::kOpenSet;
    }
    item->setEnd = p;
    item->next = p + 1;
    return ItemParse::kOk;
}

}  // namespace detail

// Parses the item that starts just after a '%'.
template <typename CharT>
ItemParse ParseScanFormatItem(const CharT* p, ScanFormatItem<CharT>* item)
{
    *item = ScanFormatItem<CharT>{};
    if (*p == '*') {
        item->suppress = true;
        ++p;
    }
    if (!detail::ParseWidth(p, item)) {
        return ItemParse::kBad;
    }
    while (detail::ParseSizeLetter(p, item)) {
    }
    if (*p == '\0') {
        return ItemParse::kBad;
    }
    item->letter = ScanChars<CharT>::Code(*p);
    item->type = detail::Lower(item->letter);
    if (item->type == '[') {
        return detail::ParseScanSet(p + 1, item);
    }
    item->next = p + 1;
    return ItemParse::kOk;
}

// Whether c is in the scan set of item: single members, a-z ranges, a '-' first or last as a member, and a
// range written backwards (z-a) standing for its two ends and '-'.
template <typename CharT>
bool InScanSet(const ScanFormatItem<CharT>& item, long c)
{
    bool found = false;
    for (const CharT* p = item.setBegin; p < item.setEnd && !found;) {
        long low = ScanChars<CharT>::Code(p[0]);
        if (p + 2 < item.setEnd && p[1] == '-') {
            long high = ScanChars<CharT>::Code(p[2]);
            found = (low <= high) ? (c >= low && c <= high) : (c == low || c == high || c == '-');
            p += 3;
        } else {
            found = (c == low);
            ++p;
        }
    }
    return found != item.negatedSet;
}

}  // namespace scan
}  // namespace QoC

#endif

/*
 * Holds the character-type-independent half of a conversion: it collects flags, width and
 * precision in a Conversion, then reads the matching argument. The fields must be complete before
 * an argument is fetched, because they decide which type is taken from the shared va_list.
 * Floating values are not formatted by hand but passed to snprintf with a rebuilt sub-format.
 */
#include "bounds_checked/output/conversion.h"

#include <cstdio>
#include <new>

#include "rotate_crop/bounds_checked.h"

namespace QoC {
namespace Sec {

bool SetFlag(Conversion& cv, unsigned long c)
{
    switch (c) {
        case '-': cv.left = true; return true;
        case '+': cv.plus = true; return true;
        case ' ': cv.space = true; return true;
        case '#': cv.alt = true; return true;
        case '0': cv.zero = true; return true;
        default: return false;
    }
}

// The limit is tested before multiplying, so the product cannot overflow. Digits arrive left to
// right: "12" gives 1, then 1 * 10 + 2 = 12.
bool AddDigit(long long& value, unsigned long digit)
{
    if (value < 0) {
        value = 0;  // digits after a negative '*' precision ("%.*5d") start a new value
    }
    if (value > SEC_FORMAT_FIELD_MAX / 10) {
        return false;
    }
    value = value * 10 + static_cast<long long>(digit - '0');
    return true;
}

bool StarWidth(Conversion& cv, va_list* args)
{
    // Held as long long so that negating the smallest int does not overflow. An argument of -8
    // becomes left alignment with width 8.
    long long width = va_arg(*args, int);
    if (width < 0) {
        cv.left = true;
        width = -width;
    }
    cv.width = width;
    return width <= SEC_FORMAT_FIELD_MAX;
}

bool StarPrecision(Conversion& cv, va_list* args)
{
    const int precision = va_arg(*args, int);
    cv.precision = precision < 0 ? -1 : precision;
    return precision <= SEC_FORMAT_FIELD_MAX;
}

int64_t SignedArgument(const Conversion& cv, va_list* args)
{
    // Variadic calls promote char and short to int, so those sizes are read as int and cut
    // afterwards: 300 with "hh" gives 44.
    switch (cv.intBytes) {
        case 1: return static_cast<signed char>(va_arg(*args, int));
        case 2: return static_cast<short>(va_arg(*args, int));
        case 8: return va_arg(*args, long long);
        default: return va_arg(*args, int);
    }
}

uint64_t UnsignedArgument(const Conversion& cv, va_list* args)
{
    switch (cv.intBytes) {
        case 1: return static_cast<unsigned char>(va_arg(*args, unsigned int));
        case 2: return static_cast<unsigned short>(va_arg(*args, unsigned int));
        case 8: return va_arg(*args, unsigned long long);
        default: return va_arg(*args, unsigned int);
    }
}

FloatText::FloatText(const Conversion& cv, char type, va_list* args)
{
    long double extended = 0;
    double value = 0;
    if (cv.longDouble) {
        extended = va_arg(*args, long double);
    } else {
        value = va_arg(*args, double);
    }
    const long long precision = cv.precision < 0 ? 6 : cv.precision;
    // At the default precision a double asks for 357 bytes and stays in stack_, while a long
    // double asks for 4980 and goes to the heap.
    size_t size = static_cast<size_t>(precision) + (cv.longDouble ? 4974 : 351);
    if (size < static_cast<size_t>(cv.width) + 2) {
        size = static_cast<size_t>(cv.width) + 2;
    }
    char* buffer = stack_;
    if (size > kStackSize) {
        heap_.reset(new (std::nothrow) char[size]);
        if (!heap_) {
            return;
        }
        buffer = heap_.get();
    }
    // "%" flags "*.*" [L] type: width and precision travel as arguments.
    char format[16];
    // At most 11 characters and the terminator are written: '%', five flags, "*.*", 'L' and the
    // type.
    size_t n = 0;
    format[n++] = '%';
    const bool flags[] = {cv.left, cv.plus, cv.space, cv.alt, cv.zero};
    const char names[] = {'-', '+', ' ', '#', '0'};
    for (size_t i = 0; i < sizeof(names); ++i) {
        if (flags[i]) {
            format[n++] = names[i];
        }
    }
    format[n++] = '*';
    format[n++] = '.';
    format[n++] = '*';
    if (cv.longDouble) {
        format[n++] = 'L';
    }
    format[n++] = type;
    format[n] = '\0';
    const int width = static_cast<int>(cv.left ? -cv.width : cv.width);
    const int written = cv.longDouble ? std::snprintf(buffer, size, format, width, static_cast<int>(precision), extended)
                                      : std::snprintf(buffer, size, format, width, static_cast<int>(precision), value);
    // A result that reached size was cut, so it is dropped whole and length_ stays 0.
    if (written < 0 || static_cast<size_t>(written) >= size) {
        return;
    }
    text_ = buffer;
    length_ = static_cast<size_t>(written);
}

}  // namespace Sec
}  // namespace QoC

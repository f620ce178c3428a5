// One conversion of an output format as the state machine collects it, and the pieces of its text that
// do not depend on the character type.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_CONVERSION_H
#define ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_CONVERSION_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace QoC {
namespace Sec {

struct Conversion {
    bool left = false;   // '-'
    bool plus = false;   // '+'
    bool space = false;  // ' '
    bool alt = false;    // '#'
    bool zero = false;   // '0'
    long long width = 0;
    long long precision = -1;  // -1: none given
    int intBytes = 4;          // 1 (hh), 2 (h), 4, 8
    bool longDouble = false;   // 'L' or 'q'
    bool wide = false;         // 'l' or 'w': wide character or string
    bool narrow = false;       // 'h': narrow character or string
};

// Applies one flag character; false if c is not a flag.
bool SetFlag(Conversion& cv, unsigned long c);
// Adds a decimal digit to a width or precision; false when the value would pass the field limit.
bool AddDigit(long long& value, unsigned long digit);
// Width or precision taken from an int argument ('*'); false when its magnitude passes the field limit.
bool StarWidth(Conversion& cv, va_list* args);
bool StarPrecision(Conversion& cv, va_list* args);

// Integer arguments of the conversion's size, widened to 64 bits.
int64_t SignedArgument(const Conversion& cv, va_list* args);
uint64_t UnsignedArgument(const Conversion& cv, va_list* args);

// The text of a floating conversion, formatted by the platform's printf from a sub-format rebuilt out of
// the conversion's flags. Always consumes the argument; Length() is 0 when nothing could be produced.
class FloatText {
public:
    FloatText(const Conversion& cv, char type, va_list* args);
    const char* Data() const { return text_; }
    size_t Length() const { return length_; }

private:
    static constexpr size_t kStackSize = 512;
    char stack_[kStackSize];
    std::unique_ptr<char[]> heap_;
    const char* text_ = stack_;
    size_t length_ = 0;
};

}  // namespace Sec
}  // namespace QoC

#endif

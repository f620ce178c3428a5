// The formatted-output engine over char or wchar_t: walks the format with the state machine and writes
// each piece straight into the caller's buffer.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_OUTPUT_ENGINE_H
#define ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_OUTPUT_ENGINE_H

#include <cstdarg>
#include <cwchar>

#include "bounds_checked/output/char_convert.h"
#include "bounds_checked/output/conversion.h"
#include "bounds_checked/output/format_state.h"
#include "bounds_checked/output/output_sink.h"
#include "bounds_checked/sec_checks.h"

namespace QoC {
namespace Sec {

// Run feeds each character to the state machine, and Step acts on the new state: it prints plain
// text, stores a detail in cv_, or has Convert fetch an argument and print it. Output goes through
// sink_, which keeps counting room when the buffer is full, so later arguments are still
// processed. An instance serves one call, since both the sink position and the argument list only
// move forward.
template <typename Ch>
class OutputEngine {
public:
    // The sink reserves one element for the terminator, so count must be at least 1;
    // RunOutputEngine checks this beforehand.
    OutputEngine(Ch* buffer, size_t count, va_list* args) : sink_(buffer, count), args_(args) {}

    int Run(const Ch* format)
    {
        FormatState state = FormatState::Normal;
        // Step may move format to the last letter of a size, and the increment here then passes
        // that letter.
        for (; *format != Ch(0); ++format) {
            const unsigned long c = Code(*format);
            FormatState next = NextFormatState(state, c);
            if (!Step(state, next, format)) {
                return sink_.Fail();
            }
            state = next;
        }
        if (state != FormatState::Normal && state != FormatState::Type) {
            return sink_.Fail();  // the format ends inside a conversion
        }
        return sink_.Finish();
    }

private:
    static constexpr bool kWideEngine = sizeof(Ch) != 1;

    static unsigned long Code(Ch c)
    {
        // Going through unsigned char keeps a byte such as 0xE9 at 233 where char is signed,
        // instead of a huge sign-extended value.
        return kWideEngine ? static_cast<unsigned long>(c) : static_cast<unsigned char>(c);
    }

    static constexpr Ch Text(char c) { return static_cast<Ch>(static_cast<unsigned char>(c)); }

    // Acts on one format character; false ends the call as a failure. May advance format over the
    // extra characters of a size ("hh", "ll", "I64") and may turn next back to normal ('I' alone).
    bool Step(FormatState state, FormatState& next, const Ch*& format)
    {
        const unsigned long c = Code(*format);
        switch (next) {
            case FormatState::Normal:
                sink_.Put(state == FormatState::Percent ? Text('%') : *format);
                return true;
            // Starting from a fresh Conversion keeps flags, width and precision of an earlier
            // conversion out of this one.
            case FormatState::Percent: cv_ = Conversion(); return true;
            case FormatState::Flag: return SetFlag(cv_, c);
            case FormatState::Width: return c == '*' ? StarWidth(cv_, args_) : AddDigit(cv_.width, c);
            // A dot with no digits after it means precision 0, not the default.
            case FormatState::Dot: cv_.precision = 0; return true;
            case FormatState::Precision: return c == '*' ? StarPrecision(cv_, args_) : AddDigit(cv_.precision, c);
            case FormatState::Size:
                // "%Is" prints "Is": the 'I' is put here, the state returns to Normal, and the 's'
                // follows as plain text without taking an argument.
                if (!ReadSize(format)) {
                    sink_.Put(Text('I'));  // 'I' with no known size after it is plain text
                    next = FormatState::Normal;
                }
                return true;
            case FormatState::Type: return Convert(c);
            case FormatState::Invalid: return false;
        }
        return false;
    }

    static bool IsIntegerType(Ch c)
    {
        const unsigned long v = Code(c);
        return v == 'd' || v == 'i' || v == 'o' || v == 'u' || v == 'x' || v == 'X';
    }

    bool ReadSize(const Ch*& f)
    {
        switch (Code(*f)) {
            case 'h':
                cv_.narrow = true;
                // The second 'h' must be skipped here. Left to the loop, it would come back as a
                // single 'h' and set the size to 2.
                cv_.intBytes = Code(f[1]) == 'h' ? (++f, 1) : 2;
                return true;
            // A single 'l' serves two purposes: 8-byte integers, and wide text for characters and
            // strings. "ll" only sets the integer size.
            case 'l':
                if (Code(f[1]) == 'l') {
                    ++f;
                } else {
                    cv_.wide = true;
                }
                cv_.intBytes = 8;
                return true;
            case 'L': case 'q': cv_.longDouble = true; cv_.intBytes = 8; return true;
            case 'j': case 'z': case 'Z': case 't': cv_.intBytes = 8; return true;
            case 'w': cv_.wide = true; return true;
            case 'N': return true;
            default: return ReadSizeI(f);
        }
    }

    // 'I64', 'I32', or 'I' alone before an integer conversion (pointer-sized).
    bool ReadSizeI(const Ch*& f)
    {
        // f[2] is read only after f[1] matched a digit, so the look-ahead does not pass the
        // terminator.
        if ((Code(f[1]) == '6' && Code(f[2]) == '4') || (Code(f[1]) == '3' && Code(f[2]) == '2')) {
            cv_.intBytes = Code(f[1]) == '6' ? 8 : 4;
            f += 2;
            return true;
        }
        if (IsIntegerType(f[1])) {
            cv_.intBytes = sizeof(void*);
            return true;
        }
        return false;
    }

    bool Convert(unsigned long type)
    {
        switch (type) {
            case 'd': case 'i': {
                const int64_t v = SignedArgument(cv_, args_);
                // Negated as unsigned because the smallest int64_t has no positive counterpart;
                // its magnitude comes out as 9223372036854775808.
                const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                const Ch sign = v < 0 ? Text('-') : cv_.plus ? Text('+') : cv_.space ? Text(' ') : Ch(0);
                Integer(magnitude, 10, false, sign, false);
                return true;
            }
            case 'u': Integer(UnsignedArgument(cv_, args_), 10, false, Ch(0), false); return true;
            case 'o': Integer(UnsignedArgument(cv_, args_), 8, false, Ch(0), false); return true;
            case 'x': case 'X': {
                const uint64_t v = UnsignedArgument(cv_, args_);
                Integer(v, 16, type == 'X', Ch(0), cv_.alt && v != 0);
                return true;
            }
            case 'p': Pointer(va_arg(*args_, void*)); return true;
            case 'c': case 'C': return Character(WideArgument(type == 'C'));
            case 's': case 'S': return String(WideArgument(type == 'S'));
            // Only the letters e, f, g and their upper-case forms get here, as the state table
            // lets no other letter through to Type.
            default: Float(static_cast<char>(type)); return true;
        }
    }

    // Narrow engine: upper-case letters take wide arguments; the wide engine has it the other way round.
    // 'h' forces narrow, 'l' and 'w' force wide.
    bool WideArgument(bool upper) const
    {
        if (cv_.narrow) {
            return false;
        }
        return cv_.wide || upper != kWideEngine;
    }

    // Blank padding around a field of length characters, written by body.
    template <typename Body>
    void Field(size_t length, Body body)
    {
        // Compared before subtracting, since the unsigned difference would wrap for text longer
        // than the width. Width 8 and length 5 give 3 blanks.
        const size_t pad = static_cast<size_t>(cv_.width) > length ? static_cast<size_t>(cv_.width) - length : 0;
        if (!cv_.left) {
            sink_.Pad(Text(' '), pad);
        }
        body();
        if (cv_.left) {
            sink_.Pad(Text(' '), pad);
        }
    }

    // Digits are built backwards from the end of the buffer. Zero yields none in the loop, so the
    // minimum of one digit supplies the "0"; an explicit precision of 0 prints no digit at all.
    void Integer(uint64_t value, unsigned base, bool upper, Ch sign, bool hexPrefix)
    {
        // The longest 64-bit value has 22 octal digits and '#' adds a zero, so
        // SEC_INT_PRECISION_MAX must not drop below 21.
        static constexpr size_t kDigits = SEC_INT_PRECISION_MAX + 2;
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        Ch buffer[kDigits];
        Ch* const end = buffer + kDigits;
        Ch* p = end;
        for (; value != 0; value /= base) {
            *--p = Text(digits[value % base]);
        }
        const long long precision = cv_.precision < 0 ? 1 : std::min<long long>(cv_.precision, SEC_INT_PRECISION_MAX);
        while (end - p < precision) {
            *--p = Text('0');
        }
        // The octal '#' only ensures a leading zero: 8 becomes "010", but with precision 4 it is
        // already "0010" and stays so.
        if (base == 8 && cv_.alt && (p == end || *p != Text('0'))) {
            *--p = Text('0');
        }
        Ch prefix[3];
        size_t prefixLength = 0;
        if (sign != Ch(0)) {
            prefix[prefixLength++] = sign;
        }
        if (hexPrefix) {
            prefix[prefixLength++] = Text('0');
            prefix[prefixLength++] = Text(upper ? 'X' : 'x');
        }
        PutNumber(prefix, prefixLength, p, static_cast<size_t>(end - p), cv_.precision < 0);
    }

    // Sign or prefix go before zero padding and after blank padding.
    void PutNumber(const Ch* prefix, size_t prefixLength, const Ch* digits, size_t length, bool zeroAllowed)
    {
        auto put = [this](const Ch* text, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                sink_.Put(text[i]);
            }
        };
        const size_t total = prefixLength + length;
        // '-' or an explicit precision switches zero padding off. For -42, "%06d" gives "-00042"
        // and "%6d" gives three blanks and "-42".
        if (cv_.zero && !cv_.left && zeroAllowed) {
            const size_t width = static_cast<size_t>(cv_.width);
            put(prefix, prefixLength);
            sink_.Pad(Text('0'), width > total ? width - total : 0);
            put(digits, length);
            return;
        }
        Field(total, [&] {
            put(prefix, prefixLength);
            put(digits, length);
        });
    }

    void Pointer(const void* p)
    {
        if (p == nullptr) {
            PutAscii("(nil)", 5);
            return;
        }
        cv_.intBytes = 8;
        Integer(reinterpret_cast<uintptr_t>(p), 16, false, Ch(0), true);
    }

    void PutAscii(const char* text, size_t length)
    {
        Field(length, [&] {
            for (size_t i = 0; i < length; ++i) {
                sink_.Put(Text(text[i]));
            }
        });
    }

    bool Character(bool wide)
    {
        if (wide) {
            return PutConverted(static_cast<wchar_t>(va_arg(*args_, wint_t)));
        }
        return PutConverted(static_cast<char>(va_arg(*args_, int)));
    }

    template <typename From>
    bool PutConverted(From c)
    {
        // Converted before anything is written, because the padding depends on how many engine
        // characters result. A negative size fails the whole call.
        const CharText<Ch> text = ToEngine(c, static_cast<Ch*>(nullptr));
        if (text.size < 0) {
            return false;
        }
        Field(static_cast<size_t>(text.size), [&] {
            for (int i = 0; i < text.size; ++i) {
                sink_.Put(text.data[i]);
            }
        });
        return true;
    }

    bool String(bool wide)
    {
        if (wide) {
            return PutString(va_arg(*args_, const wchar_t*));
        }
        return PutString(va_arg(*args_, const char*));
    }

    // The string, at most precision engine characters of it (never part of a character, and nothing
    // read past them); a character that cannot be converted to the engine's type fails the call.
    template <typename From>
    bool PutString(const From* s)
    {
        if (s == nullptr) {
            // The substitute obeys width and precision like any other string: "%.3s" prints "(nu".
            static const From kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
            s = kNull;
        }
        const size_t limit = cv_.precision < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(cv_.precision);
        size_t length = 0;
        const From* end = s;
        // The limit is tested before *end is read, so the loop stops without looking for a
        // terminator once precision is used up.
        while (length < limit && *end != From(0)) {
            const From* next = end;
            const CharText<Ch> text = Decode(next, static_cast<Ch*>(nullptr));
            if (text.size < 0) {
                return false;
            }
            // end moves only after a character fits whole. With limit 4 and characters of three
            // elements each, the first is kept and the second stops the loop at length 3.
            if (length + static_cast<size_t>(text.size) > limit) {
                break;
            }
            length += static_cast<size_t>(text.size);
            end = next;
        }
        // Decodes the same range a second time, which gives the length for leading blanks without
        // a temporary copy. The source must not change between the two passes.
        Field(length, [&] {
            for (const From* p = s; p < end;) {
                const CharText<Ch> text = Decode(p, static_cast<Ch*>(nullptr));
                for (int k = 0; k < text.size; ++k) {
                    sink_.Put(text.data[k]);
                }
            }
        });
        return true;
    }

    void Float(char type)
    {
        // snprintf has already applied the width, so the text goes to the sink without Field.
        const FloatText text(cv_, type, args_);
        for (size_t i = 0; i < text.Length(); ++i) {
            sink_.Put(Text(text.Data()[i]));
        }
    }

    OutputSink<Ch> sink_;
    // A pointer, so that the argument helpers and FloatText advance the same list; the list
    // belongs to the creator of the engine.
    va_list* args_;
    Conversion cv_;
};

// Runs the engine over a copy of args, so the caller's list is left as it was.
template <typename Ch>
int RunOutputEngine(Ch* buffer, size_t count, const Ch* format, va_list args)
{
    if (buffer == nullptr || format == nullptr || count == 0) {
        return SEC_PRINTF_ERROR;
    }
    va_list copy;
    va_copy(copy, args);
    // The address is taken of the local copy: where va_list is an array type, the parameter args
    // is really a pointer and &args would have the wrong type.
    OutputEngine<Ch> engine(buffer, count, &copy);
    const int result = engine.Run(format);
    va_end(copy);
    return result;
}

}  // namespace Sec
}  // namespace QoC

#endif

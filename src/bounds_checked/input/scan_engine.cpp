// The input engines: one format walk over narrow or wide characters.
#include <cstdarg>

#include "bounds_checked/input/scan_float.h"
#include "bounds_checked/input/scan_integer.h"
#include "bounds_checked/input/scan_sink.h"
#include "bounds_checked/input/scan_item.h"
#include "bounds_checked/input/scan_stream.h"

namespace QoC {
namespace scan {
namespace {

// Engine results besides a count of fields assigned.
constexpr int kInputEnded = -1;
constexpr int kScanError = -2;

// What a directive leaves for the walk: go on, stop (a matching failure), or fail (a bad format or argument).
enum class Step { kGo, kStop, kError };

// Tells whether c is a digit of base. For a letter or digit too large for the base, *digit is
// still written, so use it only after true: '8' in base 8 returns false and ends the field.
bool DigitValue(long c, unsigned base, unsigned* digit)
{
    unsigned value = 0;
    if (c >= '0' && c <= '9') {
        value = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        value = static_cast<unsigned>(c - 'A' + 10);
    } else {
        return false;
    }
    *digit = value;
    return value < base;
}

// 'i' also starts at 10; Integer changes its base once it has seen a leading 0.
unsigned BaseOf(long type)
{
    switch (type) {
        case 'o':
            return 8;
        case 'x':
        case 'p':
            return 16;
        default:
            return 10;
    }
}

template <typename CharT>
class ScanEngine {
public:
    ScanEngine(SecScanStream* stream, const CharT* format, va_list argList) : input_(stream), format_(format)
    {
        // The walk takes arguments from its own copy, which the destructor ends. Copying an engine
        // is deleted because both objects would end the same list.
        va_copy(args_, argList);
    }
    ~ScanEngine() { va_end(args_); }
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    int Run()
    {
        Step step = Step::kGo;
        while (step == Step::kGo && *format_ != '\0') {
            step = Directive();
        }
        // An ended input outranks the step, even an error. For "%d %d", the input "12" gives 1 and
        // an empty input gives -1; "%*d" on "12" gives 0, because processed_ is set although
        // nothing was assigned.
        if (input_.Ended()) {
            return (!processed_ && assigned_ == 0) ? kInputEnded : assigned_;
        }
        return step == Step::kError ? kScanError : assigned_;
    }

private:
    using Chars = ScanChars<CharT>;

    Step Directive()
    {
        long f = Chars::Code(*format_);
        // A run of whitespace in the format matches any amount of input whitespace, even none. The
        // result of SkipSpace is ignored, so the walk goes on at the end of input and a following
        // %n still stores its count.
        if (Chars::IsSpace(f)) {
            while (Chars::IsSpace(Chars::Code(*format_))) {
                ++format_;
            }
            input_.SkipSpace();
            return Step::kGo;
        }
        if (f != '%') {
            ++format_;
            long c = input_.Get();
            if (c != f) {
                input_.Unget(c);
                return Step::kStop;
            }
            return Step::kGo;
        }
        ScanFormatItem<CharT> item;
        // format_ moves past the item only when it parsed. A set without its closing ']' stops the
        // walk with the count so far, while other bad items are errors.
        ItemParse parsed = ParseScanFormatItem(format_ + 1, &item);
        if (parsed != ItemParse::kOk) {
            return parsed == ItemParse::kBad ? Step::kError : Step::kStop;
        }
        format_ = item.next;
        return Conversion(item);
    }

    Step Conversion(const ScanFormatItem<CharT>& item)
    {
        // Handled before any skipping, so %n reads no input and works after the input has ended.
        if (item.type == 'n') {
            return Count(item);
        }
        // 'c' and '[' take whitespace as data; every other type, "%%" included, skips it first and
        // stops if nothing follows.
        if (item.type != 'c' && item.type != '[' && !input_.SkipSpace()) {
            return Step::kStop;
        }
        switch (item.type) {
            case 'c':
            case 's':
            case '[':
                return String(item);
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'p':
                return Integer(item);
            case 'e':
            case 'f':
            case 'g':
                return Float(item);
            default:
                // The letter goes in as written, not in lower case, so the match is
                // case-sensitive.
                return Literal(item.letter);
        }
    }

    // A type letter that is no conversion (and "%%") must be the next input character.
    Step Literal(long letter)
    {
        long c = input_.Get();
        if (c != letter) {
            input_.Unget(c);
            return Step::kError;
        }
        return Step::kGo;
    }

    Step Count(const ScanFormatItem<CharT>& item)
    {
        if (item.suppress) {
            return Step::kGo;
        }
        void* dest = va_arg(args_, void*);
        if (dest == nullptr) {
            return Step::kError;
        }
        // Characters given back are not counted: "%d%n" on "12 " stores 2, because the space that
        // ended the number was returned. The store does not add to assigned_.
        StoreInteger(dest, item.intSize, input_.Taken());
        return Step::kGo;
    }

    // Marks a conversion done; returns its destination, or null when assignment is suppressed.
    Step Assign(const ScanFormatItem<CharT>& item, void** dest)
    {
        // Set for suppressed items too, so that Run can tell "converted but not stored" from
        // "nothing read".
        processed_ = true;
        *dest = nullptr;
        if (item.suppress) {
            return Step::kGo;
        }
        *dest = va_arg(args_, void*);
        return *dest == nullptr ? Step::kError : Step::kGo;
    }

    Step Integer(const ScanFormatItem<CharT>& item)
    {
        // The width covers the sign and any 0x prefix as well as the digits: "%3d" on "-1234"
        // reads "-12" and leaves "34".
        ScanField<CharT> field(input_, item.width);
        ScannedInteger value;
        unsigned base = BaseOf(item.type);
        long c = field.Next();
        if (c == '-' || c == '+') {
            value.negative = (c == '-');
            c = field.Next();
        }
        int digits = 0;
        // The leading 0 counts as a digit, so "0" alone, or "0x" with no hex digit after it,
        // yields 0. With 'i', "017" becomes 1*8+7 = 15 and "0x1F" becomes 1*16+15 = 31; with 'd'
        // the 0 is an ordinary digit.
        if ((base == 16 || item.type == 'i') && c == '0') {
            ++digits;
            c = field.Next();
            if (c == 'x' || c == 'X') {
                base = 16;
                c = field.Next();
            } else if (item.type == 'i') {
                base = 8;
            }
        }
        unsigned digit = 0;
        for (; DigitValue(c, base, &digit); c = field.Next()) {
            AddDigit(&value, base, digit);
            ++digits;
        }
        field.GiveBack(c);
        // Checked before Assign, so a field without digits takes no argument from the list.
        if (digits == 0) {
            return Step::kStop;
        }
        void* dest = nullptr;
        Step step = Assign(item, &dest);
        // A null dest means either a suppressed item or a null argument; step already holds which,
        // and neither is counted.
        if (dest != nullptr) {
            // 'p' stores 64 bits whatever size letters were written.
            IntSize size = (item.type == 'p') ? IntSize::k64 : item.intSize;
            bool isSigned = item.type == 'd' || item.type == 'i';
            StoreInteger(dest, size, RangedValue(value, isSigned, size));
            ++assigned_;
        }
        return step;
    }

    // Appends the decimal digits starting at c; returns the first character after them.
    long CollectDigits(ScanField<CharT>& field, long c, int* digits)
    {
        for (; IsDecimalDigit(c); c = field.Next()) {
            floatText_.Append(static_cast<char>(c));
            ++*digits;
        }
        return c;
    }

    // Collects [-]digits[.digits][e[sign]digits] into the float text; returns the count of mantissa digits.
    int CollectFloat(ScanField<CharT>& field)
    {
        // One text buffer serves all float fields of the walk, so the previous field's text and
        // overflow mark must go first.
        floatText_.Reset();
        long c = field.Next();
        if (c == '-' || c == '+') {
            if (c == '-') {
                floatText_.Append('-');
            }
            c = field.Next();
        }
        // Digits on both sides of the point share this count, so ".5" and "5." each have one,
        // while "." alone has none and is no number.
        int digits = 0;
        c = CollectDigits(field, c, &digits);
        if (c == '.') {
            floatText_.Append('.');
            c = CollectDigits(field, field.Next(), &digits);
        }
        // An exponent is read only after a mantissa digit, and its own digits are counted apart.
        // "1e" leaves the text "1e", from which the conversion takes just the "1".
        if (digits > 0 && (c == 'e' || c == 'E')) {
            floatText_.Append('e');
            c = field.Next();
            if (c == '-' || c == '+') {
                floatText_.Append(static_cast<char>(c));
                c = field.Next();
            }
            int exponentDigits = 0;
            c = CollectDigits(field, c, &exponentDigits);
        }
        field.GiveBack(c);
        return digits;
    }

    Step Float(const ScanFormatItem<CharT>& item)
    {
        ScanField<CharT> field(input_, item.width);
        int digits = CollectFloat(field);
        // Tested first, because characters were dropped and the text no longer stands for the
        // whole field.
        if (floatText_.Overflowed()) {
            return Step::kError;
        }
        if (digits == 0) {
            return Step::kStop;
        }
        // A trial conversion into scratch: text that gives no number stops the walk before an
        // argument is taken or the destination touched.
        long double scratch = 0;
        if (!StoreFloat(floatText_.Text(), FloatSize::kLongDouble, &scratch)) {
            return Step::kStop;
        }
        void* dest = nullptr;
        Step step = Assign(item, &dest);
        if (dest != nullptr && StoreFloat(floatText_.Text(), item.floatSize, dest)) {
            ++assigned_;
        }
        return step;
    }

    bool Belongs(const ScanFormatItem<CharT>& item, long c) const
    {
        if (item.type == 's') {
            return !Chars::IsSpace(c);
        }
        return item.type == 'c' || InScanSet(item, c);
    }

    // Reads the field of a 'c', 's' or '[' conversion into sink (null when suppressed); returns the count of
    // characters taken, or -1 when the destination filled up.
    long ReadString(const ScanFormatItem<CharT>& item, StringSink<CharT>* sink)
    {
        bool isChars = item.type == 'c';
        // A plain %c is one character, whereas 0 means no limit for the others. Once the width is
        // used up, Next reports kEndOfInput without reading, and giving that back does nothing.
        ScanField<CharT> field(input_, isChars && item.width == 0 ? 1 : item.width);
        long taken = 0;
        long c = field.Next();
        // The end test must come first: Belongs would accept kEndOfInput for 'c', 's' and a
        // negated set, and the loop would not finish.
        for (; c != kEndOfInput && Belongs(item, c); c = field.Next()) {
            if (sink != nullptr && !sink->Put(field, c)) {
                return -1;
            }
            ++taken;
        }
        field.GiveBack(c);
        return taken;
    }

    Step String(const ScanFormatItem<CharT>& item)
    {
        // A suppressed item takes neither a destination nor a size from the list.
        if (item.suppress) {
            if (ReadString(item, nullptr) == 0) {
                return Step::kStop;
            }
            processed_ = true;
            return Step::kGo;
        }
        // String destinations bypass Assign because two arguments belong to each: the pointer,
        // then its size as an unsigned int. Both are taken before either is checked, which keeps
        // the list in step.
        void* dest = va_arg(args_, void*);
        size_t size = va_arg(args_, unsigned int);
        if (dest == nullptr) {
            return Step::kError;
        }
        bool wide = item.WideDestination();
        if (size == 0 || size > (wide ? kMaxWideDestination : kMaxNarrowDestination)) {
            return Step::kStop;
        }
        StringSink<CharT> sink(dest, size, wide, item.type != 'c');
        long taken = ReadString(item, &sink);
        // A field that does not fit is cleared rather than cut short, and it is not counted as
        // assigned.
        if (taken < 0) {
            sink.Clear();
            return Step::kStop;
        }
        if (taken == 0) {
            return Step::kStop;
        }
        // A 'c' field gets no terminator, so its destination is an array of characters and not a
        // string.
        if (item.type != 'c') {
            sink.Terminate();
        }
        processed_ = true;
        ++assigned_;
        return Step::kGo;
    }

    ScanInput<CharT> input_;
    const CharT* format_;
    va_list args_;
    FloatText floatText_;
    int assigned_ = 0;
    bool processed_ = false;
};

template <typename CharT>
int RunEngine(SecScanStream* stream, const CharT* format, va_list argList)
{
    // Returns before an engine exists, so nothing is read and CloseSource is not called.
    if (stream == nullptr || format == nullptr) {
        return kInputEnded;
    }
    // The engine is a temporary that is gone at the end of this statement, so its argument copy
    // and float text are released before the source is closed.
    int result = ScanEngine<CharT>(stream, format, argList).Run();
    CloseSource(stream);
    return result;
}

}  // namespace
}  // namespace scan
}  // namespace QoC

extern "C" {

ROTATE_CROP_EXPORT int SecInputS(SecScanStream* stream, const char* format, va_list argList)
{
    return QoC::scan::RunEngine(stream, format, argList);
}

ROTATE_CROP_EXPORT int SecInputSW(SecScanStream* stream, const wchar_t* format, va_list argList)
{
    return QoC::scan::RunEngine(stream, format, argList);
}

}  // extern "C"

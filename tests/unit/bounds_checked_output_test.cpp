/*
 * Exercises the bounds-checked printf family in two ways. In the differential half,
 * FormatGenerator builds random formats of one conversion, CompareWithStars adds the arguments
 * their '*' fields need, and CompareNarrow holds the checked functions against snprintf at several
 * buffer sizes; CompareWide does so against swprintf for fixed formats. The other half states
 * literal results for deliberate differences, limits, refused arguments and the engine's own
 * codes. The generator carries state from Make to TakeStars, so a format has to be compared before
 * another is made.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "rotate_crop/bounds_checked.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// Differential test: formats both sides implement alike must give the platform's text and count.

constexpr size_t kBig = 8192;

// Runs one format through snprintf and through sprintf_s, snprintf_s and snprintf_truncated_s with
// buffers that fit, fit exactly, and are one or more characters short.
template <typename... Args>
void CompareNarrow(const std::string& format, Args... args)
{
    // The whole text is needed as the reference, hence the check against kBig. A failed ASSERT
    // leaves only this function, so the calling loops test HasFailure.
    std::vector<char> expected(kBig);
    const int length = std::snprintf(expected.data(), kBig, format.c_str(), args...);
    ASSERT_GE(length, 0) << format;
    ASSERT_LT(length, static_cast<int>(kBig)) << format;
    const std::string text(expected.data(), static_cast<size_t>(length));

    std::vector<char> out(kBig, '#');
    EXPECT_EQ(sprintf_s(out.data(), kBig, format.c_str(), args...), length) << format;
    EXPECT_EQ(std::string(out.data()), text) << format;

    // Sizes count the terminator: a text of 5 characters is tried with 6, 5, 2 and 1, and only 6
    // fits.
    const size_t sizes[] = {static_cast<size_t>(length) + 1, static_cast<size_t>(length),
                            static_cast<size_t>(length) / 2, 1};
    for (size_t size : sizes) {
        // Texts of length 0 or 1 give a zero size here; destMax 0 is refused without writing,
        // which would leave no terminator to read back.
        if (size == 0) {
            continue;
        }
        const bool fits = size > static_cast<size_t>(length);
        // Refilling removes the text and terminator of the previous call, so the comparison sees
        // only what this one wrote.
        std::fill(out.begin(), out.end(), '#');
        EXPECT_EQ(sprintf_s(out.data(), size, format.c_str(), args...), fits ? length : -1) << format << " " << size;
        EXPECT_EQ(std::string(out.data()), fits ? text : "") << format << " in " << size;

        std::fill(out.begin(), out.end(), '#');
        // Unlike sprintf_s, which clears the buffer, this keeps what fits and returns the number
        // kept: length 5 in size 5 gives 4.
        const int cut = snprintf_truncated_s(out.data(), size, format.c_str(), args...);
        EXPECT_EQ(cut, fits ? length : static_cast<int>(size) - 1) << format << " " << size;
        EXPECT_EQ(std::string(out.data()), text.substr(0, size - 1)) << format << " cut to " << size;

        std::fill(out.begin(), out.end(), '#');
        // The buffer is large enough here, so only count cuts the text. Length 5 with count 4
        // returns -1, yet the four characters stay.
        const size_t count = size - 1;
        EXPECT_EQ(snprintf_s(out.data(), kBig, count, format.c_str(), args...),
                  count >= static_cast<size_t>(length) ? length : -1)
            << format << " count " << count;
        EXPECT_EQ(std::string(out.data()), text.substr(0, count)) << format << " count " << count;
    }
}

// Source of random formats with one conversion each. The sequence depends on the seed alone,
// because mt19937 is fully specified and % takes the place of the library distributions; a failing
// format therefore returns on the next run.
class FormatGenerator {
public:
    // Long precisions go up to longPrecision (integers stop at the 512-digit cap, where the two differ).
    FormatGenerator(unsigned seed, unsigned longPrecision) : random_(seed), longPrecision_(longPrecision) {}

    // "%" [flags] [width] [.precision] [size] type, with a literal text around it.
    std::string Make(const std::string& flags, const std::string& sizes, char type, bool precision = true)
    {
        std::string f = Pick({"", "x", "<<", "a b "}) + "%";
        for (char flag : flags) {
            if (Chance(3)) {
                f += flag;
            }
        }
        // Draws 0 and 3 add no width. A drawn number 0 adds a lone '0', which reads as the zero
        // flag.
        const int width = static_cast<int>(random_() % 4);
        if (width == 1) {
            f += std::to_string(random_() % 30);
        } else if (width == 2) {
            f += '*';
            star_ |= 1;
        }
        const int prec = precision ? static_cast<int>(random_() % 5) : 0;
        if (prec == 1) {
            f += "." + std::to_string(random_() % 25);
        } else if (prec == 2) {
            f += ".*";
            star_ |= 2;
        } else if (prec == 3) {
            f += ".";
        } else if (prec == 4 && Chance(4)) {
            // Yields 200 up to and including longPrecision_: 700 gives a divisor of 501. A limit
            // of 199 would make the divisor zero, so it must be at least 200.
            f += "." + std::to_string(200 + random_() % (longPrecision_ - 199));  // long texts, and the heap buffer for floats
        }
        if (!sizes.empty()) {
            const size_t n = random_() % (sizes.size() + 1);
            if (n < sizes.size()) {
                f += SizeText(sizes[n]);
            }
        }
        f += type;
        return f + Pick({"", "y", ">>"});
    }

    // Which '*' fields the last format has (1 width, 2 precision); cleared by the call.
    int TakeStars()
    {
        // Make only adds bits, so without this reset the stars of one format would leak into the
        // next.
        const int stars = star_;
        star_ = 0;
        return stars;
    }

    // Covers -20 to 20: a negative width means left-justified, a negative precision counts as not
    // given.
    int StarValue() { return static_cast<int>(random_() % 41) - 20; }

    template <typename T>
    T Pick(std::initializer_list<T> values)
    {
        return values.begin()[random_() % values.size()];
    }
    std::string Pick(std::initializer_list<const char*> values) { return Pick<const char*>(values); }
    bool Chance(unsigned n) { return random_() % n == 0; }

private:
    // Size codes: H hh, h, l, L ll, j, z, t, D long double.
    static std::string SizeText(char code)
    {
        switch (code) {
            case 'H': return "hh";
            case 'L': return "ll";
            case 'D': return "L";
            default: return std::string(1, code);
        }
    }

    std::mt19937 random_;
    unsigned longPrecision_;
    int star_ = 0;
};

// Calls CompareNarrow with the '*' arguments the format asks for, then the value.
template <typename T>
void CompareWithStars(FormatGenerator& gen, const std::string& format, T value)
{
    const int stars = gen.TakeStars();
    const int a = gen.StarValue();
    const int b = gen.StarValue();
    // Width precedes precision in the argument list, so a feeds the width and b the precision.
    if (stars == 3) {
        CompareNarrow(format, a, b, value);
    } else if (stars == 1 || stars == 2) {
        CompareNarrow(format, a, value);
    } else {
        CompareNarrow(format, value);
    }
}

// Values at or next to the char, short, int and 64-bit limits, where a wrong narrowing or sign
// extension changes the text.
const long long kIntegers[] = {0,       1,        -1,      7,         42,         -42,       127,      128,
                               255,     -128,     32767,   -32768,    65535,      INT_MAX,   INT_MIN,  UINT_MAX,
                               1234567, -9876543, INT64_MAX, INT64_MIN, 0x1234abcd5678LL, -0x7fedcba98765LL};

// The integer argument as the size code passes it through the variable arguments.
template <typename F>
void WithInteger(char size, bool isSigned, long long v, F call)
{
    // h and hh values travel as int, since variable arguments are promoted, and the formatter
    // narrows them. The listed sizes pass 64 bits, which relies on long, intmax_t, size_t and
    // ptrdiff_t being as wide as long long.
    switch (size) {
        case 'l': case 'L': case 'j': case 'z': case 't':
            isSigned ? call(static_cast<long long>(v)) : call(static_cast<unsigned long long>(v));
            return;
        default: isSigned ? call(static_cast<int>(v)) : call(static_cast<unsigned int>(v)); return;
    }
}

TEST(BoundsCheckedOutput, IntegersMatchThePlatform)
{
    FormatGenerator gen(1, SEC_INT_PRECISION_MAX);
    for (int i = 0; i < 6000; ++i) {
        const char type = gen.Pick({'d', 'i', 'u', 'o', 'x', 'X'});
        const bool isSigned = type == 'd' || type == 'i';
        const std::string format = gen.Make("-+ #0", "Hhl" "Ljzt", type);
        // The size letter the generator chose decides how the value travels.
        char size = 0;
        // No flag, type or trailing text holds one of these letters, so a hit is the size: "%-lld"
        // gives 'L', and "%hhd" gives 'h', which travels as int too.
        const size_t at = format.find_first_of("hljzt", format.find('%'));
        if (at != std::string::npos) {
            size = format.compare(at, 2, "ll") == 0 ? 'L' : format[at];
        }
        const long long value = kIntegers[static_cast<size_t>(i) % (sizeof(kIntegers) / sizeof(kIntegers[0]))];
        WithInteger(size, isSigned, value, [&](auto v) { CompareWithStars(gen, format, v); });
        if (HasFatalFailure() || HasFailure()) {
            return;
        }
    }
}

TEST(BoundsCheckedOutput, FloatsMatchThePlatform)
{
    const double doubles[] = {0.0, -0.0, 1.5, -2.25, 1e300, -1e-300, 123456.789, 0.1, 5e-324, DBL_MAX,
                              DBL_MIN, HUGE_VAL, -HUGE_VAL, std::nan(""), 999999.5, 1e15};
    // 1e4000 and 1e-4000 lie outside double, so a detour through double would show. LDBL_MAX under
    // %Lf is the longest text: 4933 digits and up to 700 decimals stay below kBig.
    const long double longs[] = {1.0L, -3.25L, 1e4000L, 1e-4000L, 0.0L, LDBL_MAX};
    FormatGenerator gen(2, 700);
    for (int i = 0; i < 4000; ++i) {
        const char type = gen.Pick({'e', 'E', 'f', 'F', 'g', 'G'});
        if (gen.Chance(4)) {
            std::string format = gen.Make("-+ #0", "", type);
            // The trailing texts hold no type letter, so the last match is the conversion:
            // "x%.3ey" becomes "x%.3Ley".
            format.insert(format.find_last_of("eEfFgG"), "L");
            CompareWithStars(gen, format, longs[static_cast<size_t>(i) % (sizeof(longs) / sizeof(longs[0]))]);
        } else {
            CompareWithStars(gen, gen.Make("-+ #0", "", type),
                             doubles[static_cast<size_t>(i) % (sizeof(doubles) / sizeof(doubles[0]))]);
        }
        if (HasFailure()) {
            return;
        }
    }
}

TEST(BoundsCheckedOutput, TextMatchesThePlatform)
{
    const char* strings[] = {"", "a", "hello", "a longer piece of text, forty characters", "tab\tnew\nline"};
    const int chars[] = {'a', 'Z', ' ', '%', '~'};
    int x = 0;
    const void* pointers[] = {&x, strings, reinterpret_cast<const void*>(uintptr_t{0x1000})};
    FormatGenerator gen(3, 300);
    for (int i = 0; i < 3000; ++i) {
        const size_t k = static_cast<size_t>(i);
        switch (i % 3) {
            case 0: CompareWithStars(gen, gen.Make("-", "", 's'), strings[k % 5]); break;
            // The C standard leaves a precision undefined for %c and %p, so the platform would be
            // no reference there.
            case 1: CompareWithStars(gen, gen.Make("-", "", 'c', false), chars[k % 5]); break;
            default: CompareWithStars(gen, gen.Make("-0", "", 'p', false), pointers[k % 3]); break;
        }
        if (HasFailure()) {
            return;
        }
    }
    CompareNarrow("100%% sure, %d%%", 5);
    CompareNarrow("%s=%d, %-6s|%5.2f|%#x|%c", "key", -17, "ab", 3.14159, 255u, 'q');
    CompareNarrow("%ls and %lc", L"wide", static_cast<wint_t>(L'w'));
    CompareNarrow("%lf %le %#lg %-12.4lG|", 2.5, -1e-7, 100.0, 6.02e23);
    CompareNarrow("%d %s %c %5.1f %lld %-4x|%%|%p", -1, "two", '3', 4.25, 5LL, 6u, static_cast<void*>(&x));
}

// Wide output against swprintf for the conversions both read the same way.
template <typename... Args>
void CompareWide(const wchar_t* format, Args... args)
{
    std::vector<wchar_t> expected(kBig);
    const int length = std::swprintf(expected.data(), kBig, format, args...);
    ASSERT_GE(length, 0);
    std::vector<wchar_t> out(kBig, L'#');
    EXPECT_EQ(swprintf_s(out.data(), kBig, format, args...), length);
    EXPECT_EQ(std::wstring(out.data()), std::wstring(expected.data()));
    out.assign(kBig, L'#');
    // Room for all but the terminator must fail. The text needs at least one character, or destMax
    // would be 0.
    EXPECT_EQ(swprintf_s(out.data(), static_cast<size_t>(length), format, args...), -1);
    EXPECT_EQ(out[0], L'\0');
}

TEST(BoundsCheckedOutput, WideMatchesThePlatform)
{
    // %ls and %lc replace %s and %c, which the wide engine reads as wide and swprintf as narrow.
    // %hhd of 300 prints the low byte, 44.
    CompareWide(L"%d|%5i|%-+7d|%05u|%#o|%#x|%X|%lld|%hhd", -12, 34, 56, 78u, 8u, 255u, 0xABCu, -(1LL << 40), 300);
    CompareWide(L"%ls|%10ls|%-4.2ls|%lc|%3lc", L"wide", L"right", L"cut", static_cast<wint_t>(L'x'),
                static_cast<wint_t>(L'y'));
    CompareWide(L"%f|%.3e|%G|%-10.1f|%+Lf", 1.25, -3e100, 1e-10, 2.5, 7.5L);
    CompareWide(L"%%|%p", reinterpret_cast<void*>(uintptr_t{0xbeef}));
}

// ---------------------------------------------------------------------------------------------------
// Behaviour that differs from the platform on purpose, limits and the public results.

std::string Sprintf(size_t destMax, const char* format, ...)
{
    // Joins result and text, as in "5:hello", so one comparison covers both. destMax may not
    // exceed kBig, the true size.
    std::vector<char> out(kBig, '#');
    va_list args;
    va_start(args, format);
    const int result = vsprintf_s(out.data(), destMax, format, args);
    va_end(args);
    return std::to_string(result) + ":" + out.data();
}

TEST(BoundsCheckedOutput, DeliberateDifferences)
{
    EXPECT_EQ(Sprintf(64, "[%s][%8s][%-8s]", nullptr, nullptr, nullptr), "28:[(null)][  (null)][(null)  ]");
    EXPECT_EQ(Sprintf(64, "[%p][%7p]", nullptr, nullptr), "16:[(nil)][  (nil)]");
    int n = 0;
    // Nothing is stored through the pointer, and the "ab" already formatted is dropped.
    EXPECT_EQ(Sprintf(64, "ab%n", &n), "-1:");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Sprintf(64, "%a", 1.0), "-1:");
    EXPECT_EQ(Sprintf(64, "%A", 1.0), "-1:");
    EXPECT_EQ(Sprintf(64, "%D", 1), "-1:");
    EXPECT_EQ(Sprintf(64, "abc%"), "-1:");
    EXPECT_EQ(Sprintf(64, "%5.2"), "-1:");
    EXPECT_EQ(Sprintf(64, "%05s|%-05c|%05c", "ab", 'x', 'y'), "17:   ab|x    |    y");

    std::vector<char> out(1024);
    // Precision 1000 is cut to 512 digits, 511 zeros and the 7. The sign is not counted: 1 + 512 +
    // the '|' make 514 below.
    ASSERT_EQ(sprintf_s(out.data(), out.size(), "%.1000d", 7), 512);
    EXPECT_EQ(std::string(out.data()), std::string(511, '0') + "7");
    ASSERT_EQ(sprintf_s(out.data(), out.size(), "%-+.*d|", 900, -7), 514);
    EXPECT_EQ(std::string(out.data()), "-" + std::string(511, '0') + "7|");
}

TEST(BoundsCheckedOutput, SizeLetters)
{
    EXPECT_EQ(Sprintf(64, "%I64d %I64x %I32d %Id %Iu", -(1LL << 40), 1ULL << 36, -5, -(1LL << 33), 1ULL << 35),
              "52:-1099511627776 1000000000 -5 -8589934592 34359738368");
    EXPECT_EQ(Sprintf(64, "[%Is][%5Iz]", "x"), "8:[Is][Iz]");  // 'I' before a non-integer is text
    EXPECT_EQ(Sprintf(64, "%qd %qx %Zd %Nd %wc %ws", 1LL << 40, 1ULL << 34, -(1LL << 35), 3,
                      static_cast<wint_t>(L'w'), L"ide"),
              "44:1099511627776 400000000 -34359738368 3 w ide");
    // Values are cut to the size: 70000 - 65536 = 4464, 257 - 256 = 1, 65537 - 65536 = 1.
    EXPECT_EQ(Sprintf(64, "%hd %hhu %hu %S %C", 70000, 257, 65537u, L"up", static_cast<wint_t>(L'C')),
              "13:4464 1 1 up C");
    EXPECT_EQ(Sprintf(64, "%hs %hc", "narrow", 'n'), "8:narrow n");
}

TEST(BoundsCheckedOutput, WidthAndPrecisionLimits)
{
    std::vector<char> out(16);
    // A running value above 21474836 may not take another digit.
    EXPECT_EQ(sprintf_s(out.data(), out.size(), "%2147483690d", 1), -1);
    // 21474836 may still take the 9, which makes 214748369; the 0 of the case above would then
    // pass INT_MAX. Only 15 of the padding spaces fit.
    EXPECT_EQ(snprintf_truncated_s(out.data(), out.size(), "%214748369d", 1), 15);
    EXPECT_EQ(std::string(out.data()), std::string(15, ' '));
    EXPECT_EQ(sprintf_s(out.data(), out.size(), "%.2147483690d", 1), -1);
    EXPECT_EQ(sprintf_s(out.data(), out.size(), "%*d", INT_MAX, 1), -1);
    EXPECT_EQ(sprintf_s(out.data(), out.size(), "%.*d", INT_MAX, 1), -1);
    EXPECT_EQ(Sprintf(64, "[%*d][%.*d]", -4, 7, -3, 7), "9:[7   ][7]");
    // Digits after a '*' field keep counting from it, and from 0 after a negative precision.
    EXPECT_EQ(Sprintf(64, "[%*1d][%.*2d][%.*99999999999d]", 1, 7, -1, 7, -1, 7), "-1:");
    // Width 1 then digit 1 is 11, hence ten spaces and the 7; precision -1 restarts at 0, so the
    // digit 2 gives 07.
    EXPECT_EQ(Sprintf(64, "[%*1d][%.*2d]", 1, 7, -1, 7), "17:[          7][07]");
}

TEST(BoundsCheckedOutput, WideCharactersNeedTheLocale)
{
    EXPECT_EQ(Sprintf(64, "[%lc]", static_cast<wint_t>(0x20AC)), "-1:");
    EXPECT_EQ(Sprintf(64, "[%ls]", L"\x20AC"), "-1:");
    // The locale is process-wide, so the test sets "C" again at its end.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(Sprintf(64, "[%lc|%.3ls|%.2ls]", static_cast<wint_t>(0x20AC), L"\x20AC\x20AC", L"\x20AC"),
              "10:[\xE2\x82\xAC|\xE2\x82\xAC|]");  // precision counts bytes; a character never splits
    wchar_t wide[16];
    // In wide output the precision counts characters: the bytes E2 82 AC are one, so %.1hs stops
    // before the '!'.
    ASSERT_EQ(swprintf_s(wide, 16, L"[%hs|%.1hs]", "\xC3\xA9\xE2\x82\xAC", "\xE2\x82\xAC!"), 6);
    EXPECT_EQ(std::wstring(wide), L"[\x00E9\x20AC|\x20AC]");
    EXPECT_EQ(swprintf_s(wide, 16, L"%hs", "\xE2\x82"), -1);  // a cut multi-byte sequence
    std::setlocale(LC_CTYPE, "C");
}

TEST(BoundsCheckedOutput, PrecisionStopsReadingTheString)
{
    const char unterminated[3] = {'a', 'b', 'c'};
    const wchar_t wideUnterminated[2] = {L'x', L'y'};
    // The arrays have no terminator, so the precision alone must end the read.
    EXPECT_EQ(Sprintf(64, "%.3s|%.2ls|%.0s", unterminated, wideUnterminated, unterminated), "7:abc|xy|");
}

TEST(BoundsCheckedOutput, PublicResults)
{
    char out[16];
    EXPECT_EQ(sprintf_s(out, 5, "%s", "abcde"), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(sprintf_s(out, 5, "%s", "abcd"), 4);
    EXPECT_STREQ(out, "abcd");

    std::memset(out, '#', sizeof(out));
    // A cut by count keeps the text. With count equal to destMax, as in the next case, the buffer
    // itself runs out and the result is cleared.
    EXPECT_EQ(snprintf_s(out, sizeof(out), 3, "%s", "abcdef"), -1);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(snprintf_s(out, 4, 4, "%s", "abcdef"), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(snprintf_s(out, 4, 9, "%s", "abc"), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(snprintf_s(out, sizeof(out), 3, "%s", "abc"), 3);
    EXPECT_EQ(snprintf_s(out, sizeof(out), 3, "%a", 1.0), -1);
    EXPECT_STREQ(out, "");

    // A cut text counts as success here: the return value is the 7 characters kept.
    EXPECT_EQ(snprintf_truncated_s(out, 8, "%s", "0123456789"), 7);
    EXPECT_STREQ(out, "0123456");
    EXPECT_EQ(snprintf_truncated_s(out, 8, "%n", nullptr), -1);
    EXPECT_STREQ(out, "");
}

TEST(BoundsCheckedOutput, RefusedArguments)
{
    char out[8] = "keep";
    EXPECT_EQ(sprintf_s(nullptr, 8, "x"), -1);
    // With a destMax of 0 or above the limit the buffer is not touched; with a valid one, a null
    // format or an excessive count empties it.
    EXPECT_EQ(sprintf_s(out, 0, "x"), -1);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(sprintf_s(out, SEC_STRING_MAX_LEN + 1, "x"), -1);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(sprintf_s(out, 8, nullptr), -1);
    EXPECT_STREQ(out, "");

    std::strcpy(out, "keep");
    EXPECT_EQ(snprintf_s(out, 8, SEC_SNPRINTF_MAX_COUNT + 1, "x"), -1);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "keep");
    EXPECT_EQ(snprintf_truncated_s(out, 0, "x"), -1);
    EXPECT_STREQ(out, "keep");

    wchar_t wide[8] = L"keep";
    EXPECT_EQ(swprintf_s(wide, SEC_WCHAR_STRING_MAX_LEN + 1, L"x"), -1);
    EXPECT_EQ(std::wstring(wide), L"keep");
    // The limit itself is accepted. It exceeds the 8 characters of wide, so this relies on only
    // the text and terminator being written.
    EXPECT_EQ(swprintf_s(wide, SEC_WCHAR_STRING_MAX_LEN, L"%d", 12), 2);
    EXPECT_EQ(std::wstring(wide), L"12");
}

int EngineFor(char* out, size_t count, const char* format, va_list args)
{
    return SecVsnprintfImpl(out, count, format, args);
}

int EngineFor(wchar_t* out, size_t count, const wchar_t* format, va_list args)
{
    return SecVswprintfImpl(out, count, format, args);
}

// Calls the output engine of the character type directly.
template <typename Ch>
int Engine(Ch* out, size_t count, const Ch* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = EngineFor(out, count, format, args);
    va_end(args);
    return result;
}

TEST(BoundsCheckedOutput, EngineResults)
{
    char out[8];
    std::memset(out, '#', sizeof(out));
    // The engine tells a cut text from an error. count includes the terminator: 4 gives "123" and
    // a zero, and the fifth byte keeps its '#'.
    EXPECT_EQ(Engine(out, 4, "%d", 123456), SEC_PRINTF_TRUNCATED);
    EXPECT_EQ(std::string(out, 5), std::string("123\0#", 5));
    EXPECT_EQ(Engine(out, 4, "%d", 123), 3);
    EXPECT_STREQ(out, "123");
    EXPECT_EQ(Engine(out, 8, "ab%q"), SEC_PRINTF_ERROR);
    EXPECT_EQ(out[0], '\0');
    // The parts come once and in order: a second precision, a width after the size letter and a
    // '*' after digits are errors.
    EXPECT_EQ(Engine(out, 8, "%.5.3d", 1), SEC_PRINTF_ERROR);
    EXPECT_EQ(Engine(out, 8, "%l5d", 1), SEC_PRINTF_ERROR);
    EXPECT_EQ(Engine(out, 8, "%5*d", 1, 2), SEC_PRINTF_ERROR);
    EXPECT_EQ(Engine(static_cast<char*>(nullptr), 8, "x"), SEC_PRINTF_ERROR);
    EXPECT_EQ(Engine(out, 0, "x"), SEC_PRINTF_ERROR);
}

TEST(BoundsCheckedOutput, WideEngineSwapsCharacterDefaults)
{
    wchar_t out[64];
    // Plain s and c follow the character type of the output, S and C take the other one, and h or
    // l fix it.
    ASSERT_EQ(Engine(out, 64, L"%s|%S|%hs|%ls|%c|%C|%hc", L"w", "n", "h", L"l", static_cast<wint_t>(L'a'), 'b',
                         'c'),
              13);
    EXPECT_EQ(std::wstring(out), L"w|n|h|l|a|b|c");
    EXPECT_EQ(Engine(out, 4, L"%s", L"abcdef"), SEC_PRINTF_TRUNCATED);
    EXPECT_EQ(std::wstring(out), L"abc");
    EXPECT_EQ(Engine(out, 64, L"[%s][%p]", static_cast<wchar_t*>(nullptr), nullptr), 15);
    EXPECT_EQ(std::wstring(out), L"[(null)][(nil)]");
    EXPECT_EQ(Engine(out, 64, L"%n", nullptr), SEC_PRINTF_ERROR);
}

}  // namespace

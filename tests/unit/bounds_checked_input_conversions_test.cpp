// Conversions of the narrow input engine through sscanf_s: string sizes, scan sets, 'n', literals, floating
// text, size letters and the result convention.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "rotate_crop/bounds_checked.h"
#include "support/named_cases.h"

namespace {

// A destination that starts out holding a marker text, so that "untouched" and "cleared" can be told apart.
struct Text {
    char data[16];
    Text() { std::strcpy(data, "marker"); }
};

struct StringCase {
    const char* format;
    const char* input;
    unsigned size;
    int result;
    const char* stored;  // what the destination holds afterwards
};

// One string conversion into a 16-character destination that claims the given size.
const StringCase kStringCases[] = {
    {"%s", "abc", 4, 1, "abc"},
    {"%s", "abcd", 4, 0, ""},                // no room for the terminator: cleared, not counted
    {"%5s", "abcdef", 3, 0, ""},             // the destination fills before the width does
    {"%5s", "abcdef", 6, 1, "abcde"},
    {"%2s", "abcdef", 3, 1, "ab"},
    {"%s", "  \t\nword rest", 16, 1, "word"},  // leading whitespace skipped
    {"%s", "abc", 0, 0, "marker"},            // size 0 stops the scan
    {"%s", "abc", 0x80000000u, 0, "marker"},  // size above the limit stops the scan
    {"%c", " x", 1, 1, " arker"},              // no whitespace skipped, no terminator
    {"%3c", "abcdef", 3, 1, "abcker"},
    {"%4c", "abcdef", 3, 0, "\0arker"},       // does not fit: first element cleared
    {"%3c", "ab", 3, 1, "abrker"},            // input ends inside the field: what was read is kept
    {"%[abc]", "abcabd", 16, 1, "abcab"},
    {"%[^,],", "left,right", 16, 1, "left"},
    {"%[]a]", "a]]ab", 16, 1, "a]]a"},        // ']' first is a member
    {"%[^]a]", "xyz]", 16, 1, "xyz"},
    {"%[a-c]", "abcd", 16, 1, "abc"},
    {"%[-a]", "-a-b", 16, 1, "-a-"},          // '-' first is a member
    {"%[a-]", "a-a-b", 16, 1, "a-a-"},        // '-' last is a member
    {"%[z-a]", "za-m", 16, 1, "za-"},         // a backwards range is its two ends and '-'
    {"%[0-9a-f]", "3fa9g", 16, 1, "3fa9"},
    {"%3[a-z]", "abcdef", 16, 1, "abc"},
    {"%[a-z]", "123", 16, 0, "marker"},       // no member: matching failure
    {"%[abc", "abc", 16, 0, "marker"},        // the set never closes: the scan ends
    {"%[a-z]", "abcdefghijklmnopq", 16, 0, ""},
};

class StringConversion : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringConversion, RespectsItsSize)
{
    const StringCase& c = GetParam();
    Text dest;
    EXPECT_EQ(sscanf_s(c.input, c.format, dest.data, c.size), c.result);
    EXPECT_EQ(std::memcmp(dest.data, c.stored, std::strlen(c.stored) + (c.stored[0] == '\0' ? 1 : 0)), 0)
        << "left " << dest.data;
}

// "<format>_on_<input>_size<n>".
struct StringCaseName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return rctest::FormatOnInput()(info) + "_size" + std::to_string(info.param.size);
    }
};

INSTANTIATE_TEST_SUITE_P(BoundsCheckedInput, StringConversion, ::testing::ValuesIn(kStringCases), StringCaseName());

TEST(BoundsCheckedInput, AFieldThatDoesNotFitStopsTheScanAfterTheFieldsBefore)
{
    int first = 0;
    Text word;
    int after = 99;
    EXPECT_EQ(sscanf_s("7 abcdef 8", "%d %5s %d", &first, word.data, 3u, &after), 1);
    EXPECT_EQ(first, 7);
    EXPECT_STREQ(word.data, "");
    EXPECT_EQ(after, 99);
}

TEST(BoundsCheckedInput, WideDestinationsFromNarrowInput)
{
    wchar_t wide[8] = L"xxxxxxx";
    EXPECT_EQ(sscanf_s("word", "%ls", wide, 8u), 1);
    EXPECT_STREQ(wide, L"word");
    EXPECT_EQ(sscanf_s("upper", "%S", wide, 8u), 1);
    EXPECT_STREQ(wide, L"upper");
    EXPECT_EQ(sscanf_s("set]", "%l[a-z]", wide, 8u), 1);
    EXPECT_STREQ(wide, L"set");
    wchar_t one[2] = {L'x', L'y'};
    EXPECT_EQ(sscanf_s("q", "%C", one, 1u), 1);
    EXPECT_EQ(one[0], L'q');
    EXPECT_EQ(one[1], L'y');
    EXPECT_EQ(sscanf_s("toolong", "%ws", wide, 4u), 0);
    EXPECT_EQ(wide[0], L'\0');
    char narrow[8] = "xxxxxxx";
    EXPECT_EQ(sscanf_s("forced", "%hS", narrow, 8u), 1);  // 'h' forces char
    EXPECT_STREQ(narrow, "forced");
}

TEST(BoundsCheckedInput, SuppressedStringsTakeNoArguments)
{
    Text second;
    EXPECT_EQ(sscanf_s("skip keep", "%*s %s", second.data, 16u), 1);
    EXPECT_STREQ(second.data, "keep");
    EXPECT_EQ(sscanf_s("abcXdef", "%*[a-c]X%s", second.data, 16u), 1);
    EXPECT_STREQ(second.data, "def");
    EXPECT_EQ(sscanf_s("ab", "%*2c%s", second.data, 16u), 0);  // input ends after a processed field
}

TEST(BoundsCheckedInput, NullDestinationsAreErrors)
{
    int value = 0;
    EXPECT_EQ(sscanf_s("abc", "%s", static_cast<char*>(nullptr), 4u), -1);
    EXPECT_EQ(sscanf_s("1 abc", "%d %s", &value, static_cast<char*>(nullptr), 4u), -1);
    EXPECT_EQ(sscanf_s("12 ", "%d", static_cast<int*>(nullptr)), -1);
    EXPECT_EQ(sscanf_s("1.5 ", "%f", static_cast<float*>(nullptr)), -1);
    // Once the input has ended the result is the count of fields assigned, whatever came after.
    EXPECT_EQ(sscanf_s("12", "%d", static_cast<int*>(nullptr)), 0);
    EXPECT_EQ(sscanf_s("1 2", "%d %n", &value, static_cast<int*>(nullptr)), -1);
}

TEST(BoundsCheckedInput, CountConversionStoresCharactersUsedWithoutCounting)
{
    int value = 0;
    int used = -1;
    signed char usedChar = -1;
    short usedShort = -1;
    long long usedLong = -1;
    EXPECT_EQ(sscanf_s("  42  rest", "%d%n %hhn%hn%lln", &value, &used, &usedChar, &usedShort, &usedLong), 1);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(usedChar, 6);
    EXPECT_EQ(usedShort, 6);
    EXPECT_EQ(usedLong, 6);
    used = -1;
    EXPECT_EQ(sscanf_s("5", "%d%*n%n", &value, &used), 1);  // '*' stores nothing and takes no argument
    EXPECT_EQ(used, 1);
    EXPECT_EQ(sscanf_s("abc", "%n", &used), 0);
    EXPECT_EQ(used, 0);
}

TEST(BoundsCheckedInput, LiteralsAndPercent)
{
    int a = 0;
    int b = 0;
    EXPECT_EQ(sscanf_s("a1b2", "a%db%d", &a, &b), 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(sscanf_s("1x2", "%dy%d", &a, &b), 1);  // an ordinary character that differs stops the scan
    EXPECT_EQ(sscanf_s("50 %", "%d %%", &a), 1);
    EXPECT_EQ(sscanf_s("50%7", "%d%%%d", &a, &b), 2);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(sscanf_s("1 q", "%d %a", &a), -1);  // a type letter that is no conversion must match, else error
    EXPECT_EQ(sscanf_s("1 a 3", "%d %a %d", &a, &b), 2);
    EXPECT_EQ(sscanf_s("1    2", "%d %d", &a, &b), 2);  // one format blank skips any run, or none
    EXPECT_EQ(sscanf_s("1,2", "%d ,%d", &a, &b), 2);
}

TEST(BoundsCheckedInput, ResultConvention)
{
    int a = 0;
    Text word;
    EXPECT_EQ(sscanf_s("", "%s", word.data, 16u), -1);
    EXPECT_STREQ(word.data, "");  // an empty input clears the first string destination
    EXPECT_EQ(sscanf_s("", "%d", &a), -1);
    EXPECT_EQ(sscanf_s("   ", "%d", &a), -1);
    EXPECT_EQ(sscanf_s("abc", "%d", &a), 0);
    EXPECT_EQ(sscanf_s("1", "%d %d", &a, &a), 1);
    EXPECT_EQ(sscanf_s("abc", "abd"), 0);
    EXPECT_EQ(sscanf_s("ab", "abc"), -1);
    EXPECT_EQ(sscanf_s("5", "%*d"), 0);  // a suppressed conversion was processed
    EXPECT_EQ(sscanf_s("-", "%d", &a), -1);  // input ended before any conversion
    EXPECT_EQ(sscanf_s(nullptr, "%d", &a), -1);
    EXPECT_EQ(sscanf_s("1", nullptr), -1);
    EXPECT_EQ(sscanf_s("1", "%"), -1);   // a item without a type letter
    EXPECT_EQ(sscanf_s("1", "%5"), -1);
    EXPECT_EQ(sscanf_s("1 2", "%d %", &a), -1);
}

TEST(BoundsCheckedInput, WidthLimit)
{
    int a = 0;
    EXPECT_EQ(sscanf_s("12345", "%214748369d", &a), 1);
    EXPECT_EQ(a, 12345);
    EXPECT_EQ(sscanf_s("12345", "%2147483690d", &a), -1);
    EXPECT_EQ(sscanf_s("12345", "%0d", &a), 1);  // width 0 is no width
    EXPECT_EQ(sscanf_s("12345", "%3d%d", &a, &a), 2);
    EXPECT_EQ(a, 45);
}

struct IntegerCase {
    const char* format;
    const char* input;
    long long value;
    int result;
};

const IntegerCase kIntegerCases[] = {
    {"%lli", "0x1f", 31, 1},   {"%lli", "017", 15, 1},  {"%lli", "-0X10", -16, 1}, {"%lli", "19", 19, 1},
    {"%lli", "08", 0, 1},      {"%llx", "0xff", 255, 1}, {"%llx", "FF", 255, 1},    {"%llx", "0x", 0, 1},
    {"%llo", "777", 511, 1},   {"%llo", "8", -7, 0},     {"%lld", "+12", 12, 1},    {"%lld", "- 1", -7, 0},
    {"%3lld", "-1234", -12, 1}, {"%2llx", "0x5", 0, 1},   {"%llu", "42abc", 42, 1},  {"%lld", "x", -7, 0},
    {"%Ld", "7", 7, 1},        {"%jd", "7", 7, 1},       {"%zd", "7", 7, 1},        {"%td", "7", 7, 1},
    {"%qd", "7", 7, 1},        {"%I64d", "7", 7, 1},     {"%Id", "7", 7, 1},        {"%NFlld", "7", 7, 1},
    {"%LLD", "-3", -3, 1},     {"%llX", "a", 10, 1},
};

class IntegerConversion : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerConversion, PrefixesAndBases)
{
    const IntegerCase& c = GetParam();
    long long value = -7;
    EXPECT_EQ(sscanf_s(c.input, c.format, &value), c.result);
    EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(BoundsCheckedInput, IntegerConversion, ::testing::ValuesIn(kIntegerCases),
                         rctest::FormatOnInput());

TEST(BoundsCheckedInput, NarrowIntegersAndPointers)
{
    int narrow = 0;
    EXPECT_EQ(sscanf_s("-5", "%I32d", &narrow), 1);
    EXPECT_EQ(narrow, -5);
    void* pointer = nullptr;
    EXPECT_EQ(sscanf_s("0x7ffe12345678", "%p", &pointer), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 0x7ffe12345678u);
}

struct FloatingCase {
    const char* input;
    const char* format;
    double value;
    int result;
};

const FloatingCase kFloatingCases[] = {
    {"1.5e3", "%lf", 1500.0, 1}, {"-.5", "%lf", -0.5, 1},   {"+2", "%lf", 2.0, 1},
    {".x", "%lf", -7.0, 0},      {"-", "%lf", -7.0, -1},    {"1e+", "%lf", 1.0, 1},
    {"1.2345", "%3lf", 1.2, 1},  {"2E-2", "%lf", 0.02, 1},  {"7.", "%le", 7.0, 1},
    {"inf", "%lf", -7.0, 0},     {"nan", "%lg", -7.0, 0},   {"0x10", "%lf", 0.0, 1},  // no other forms
    {"3.25", "%Fle", 3.25, 1},   {"1e5x", "%lG", 1e5, 1},   {"-0", "%lE", -0.0, 1},
};

class FloatingConversion : public ::testing::TestWithParam<FloatingCase> {};

TEST_P(FloatingConversion, ReadsTheText)
{
    const FloatingCase& c = GetParam();
    double value = -7.0;
    EXPECT_EQ(sscanf_s(c.input, c.format, &value), c.result);
    EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(BoundsCheckedInput, FloatingConversion, ::testing::ValuesIn(kFloatingCases),
                         rctest::FormatOnInput());

TEST(BoundsCheckedInput, FloatingSizesAndSkips)
{
    float single = 0;
    EXPECT_EQ(sscanf_s("0.1", "%f", &single), 1);
    EXPECT_EQ(single, 0.1f);
    EXPECT_EQ(sscanf_s("0.1", "%hf", &single), 1);
    EXPECT_EQ(single, 0.1f);
    long double extended = 0;
    EXPECT_EQ(sscanf_s("0.1", "%Lf", &extended), 1);
    EXPECT_EQ(extended, 0.1L);
    double dbl = 0;
    EXPECT_EQ(sscanf_s("1e3", "%*f%n", &single), 0);
    EXPECT_EQ(sscanf_s("1e3 2", "%*f %lf", &dbl), 1);
    EXPECT_EQ(dbl, 2.0);
}

TEST(BoundsCheckedInput, LongFloatingTextGrowsItsBuffer)
{
    std::string digits = "1" + std::string(2000, '0') + "e-2000";
    double value = 0;
    EXPECT_EQ(sscanf_s(digits.c_str(), "%lf", &value), 1);
    EXPECT_EQ(value, 1.0);
    std::string fraction = "0." + std::string(5000, '3');
    EXPECT_EQ(sscanf_s(fraction.c_str(), "%lf", &value), 1);
    EXPECT_DOUBLE_EQ(value, 1.0 / 3.0);
}

// SecClearDestBuf is what vsscanf_s calls when it refuses its input; a non-empty (too long) buffer only
// clears an 's' destination.
void ClearDest(const char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SecClearDestBuf(buffer, format, args);
    va_end(args);
}

struct ClearCase {
    const char* buffer;
    const char* format;
    unsigned size;
    bool cleared;
};

const ClearCase kClearCases[] = {
    {"", "%s", 4, true},       {"", "x%c", 4, true},     {"", "%[a-z]", 4, true},  {"", "%[a-z", 4, false},
    {"", "%*s%s", 4, false},   {"", "%d%s", 4, false},   {"", "%s", 0, false},     {"", "no conversion", 4, false},
    {"long", "%s", 4, true},   {"long", "%c", 4, false}, {"long", "%[a]", 4, false}, {"", "%99999999999s", 4, false},
    {"", "%5S", 4, true},
};

class ClearDestBuf : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearDestBuf, ClearsOnlyTheFirstStringDestination)
{
    const ClearCase& c = GetParam();
    Text dest;
    ClearDest(c.buffer, c.format, dest.data, c.size);
    EXPECT_EQ(dest.data[0] == '\0', c.cleared);
}

// "<format>_size<n>", after "<buffer>_" when the refused buffer is not empty.
struct ClearCaseName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        const ClearCase& c = info.param;
        const std::string buffer = c.buffer[0] != '\0' ? rctest::Identifier(c.buffer) + "_" : "";
        return buffer + rctest::Identifier(c.format) + "_size" + std::to_string(c.size);
    }
};

INSTANTIATE_TEST_SUITE_P(BoundsCheckedInput, ClearDestBuf, ::testing::ValuesIn(kClearCases), ClearCaseName());

TEST(BoundsCheckedInput, ClearDestBufWideAndNullDestinations)
{
    wchar_t wide[4] = L"abc";
    ClearDest("", "%ls", wide, 4u);
    EXPECT_EQ(wide[0], L'\0');
    EXPECT_EQ(wide[1], L'b');
    ClearDest("", "%s", static_cast<char*>(nullptr), 4u);  // nothing to clear, nothing happens
}

}  // namespace

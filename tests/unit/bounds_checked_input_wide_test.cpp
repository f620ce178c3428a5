// The wide input engine through swscanf_s, and the conversions between narrow and wide text in both engines.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstring>
#include <string>

#include "rotate_crop/bounds_checked.h"

namespace {

// One scan walks through the kinds of conversion in turn. The blank before "%l[a-c]" matters
// because a set does not skip white space, and the set stops at ']', which the literal ']' then
// uses up. "%2lc" stores two characters and no terminator, so chars[2] keeps its 'x'. "%n" stores
// the position but is not counted, hence 7 and not 8.
TEST(BoundsCheckedInputWide, ConversionsOverWideText)
{
    int number = 0;
    long long big = 0;
    double real = 0;
    wchar_t word[8] = {};
    char narrow[8] = {};
    wchar_t set[8] = {};
    wchar_t chars[3] = {L'x', L'x', L'x'};
    int used = 0;
    EXPECT_EQ(swscanf_s(L" -17 0x1F 2.5e1 wide narrow abc]xy", L"%d %lli %lf %ls %s %l[a-c]]%2lc%n", &number, &big,
                        &real, word, 8u, narrow, 8u, set, 8u, chars, 3u, &used),
              7);
    EXPECT_EQ(number, -17);
    EXPECT_EQ(big, 31);
    EXPECT_EQ(real, 25.0);
    EXPECT_STREQ(word, L"wide");
    EXPECT_STREQ(narrow, "narrow");
    EXPECT_STREQ(set, L"abc");
    EXPECT_EQ(chars[0], L'x');
    EXPECT_EQ(chars[1], L'y');
    EXPECT_EQ(chars[2], L'x');
    EXPECT_EQ(used, 34);  // all of the input
}

TEST(BoundsCheckedInputWide, SizesResultsAndLiterals)
{
    wchar_t word[8] = L"marker";
    int value = 0;
    // Input that ends before the first conversion gives -1, yet the destination is still emptied,
    // so the old "marker" cannot be taken for a result.
    EXPECT_EQ(swscanf_s(L"", L"%ls", word, 8u), -1);
    EXPECT_EQ(word[0], L'\0');
    // Seven characters and a terminator need 8 places. With 4 the conversion fails and leaves an
    // empty string, not a cut one.
    EXPECT_EQ(swscanf_s(L"toolong", L"%ls", word, 4u), 0);
    EXPECT_EQ(word[0], L'\0');
    EXPECT_EQ(swscanf_s(L"abc", L"%ls", word, 0u), 0);
    EXPECT_EQ(swscanf_s(L"abc", L"%ls", word, 0x20000000u), 0);  // above the wide limit
    // The largest size accepted. It is far more than word holds, which does no harm here because
    // just "abc" and its terminator are written.
    EXPECT_EQ(swscanf_s(L"abc", L"%ls", word, 0x1FFFFFFFu), 1);
    EXPECT_EQ(swscanf_s(L"k=5", L"k=%d", &value), 1);
    EXPECT_EQ(value, 5);
    // A literal that fails to match ends the scan with the count so far, here 0. It is not an
    // error like the next two calls, whose formats are bad and give -1 even after a stored value.
    EXPECT_EQ(swscanf_s(L"k:5", L"k=%d", &value), 0);
    EXPECT_EQ(swscanf_s(L"5 q", L"%d %a", &value), -1);
    EXPECT_EQ(swscanf_s(L"5", L"%", &value), -1);
    EXPECT_EQ(swscanf_s(nullptr, L"%d", &value), -1);
    EXPECT_EQ(swscanf_s(L"5", nullptr), -1);
    EXPECT_EQ(swscanf_s(L"99999999999999999999", L"%d", &value), 1);
    EXPECT_EQ(value, -1);
    char narrow[4] = "abc";
    EXPECT_EQ(swscanf_s(L"", L"%hs", narrow, 4u), -1);
    EXPECT_EQ(narrow[0], '\0');
}

TEST(BoundsCheckedInputWide, WideScanSetsWithCharactersBeyondOneByte)
{
    wchar_t out[8] = {};
    // The input's fourth letter, U+03C9, lies one past the end of the range at U+03C8, so the set
    // stops after three.
    EXPECT_EQ(swscanf_s(L"\u03b1\u03b2\u03b3\u03c9x", L"%l[\u03b1-\u03c8]", out, 8u), 1);
    EXPECT_STREQ(out, L"\u03b1\u03b2\u03b3");
    EXPECT_EQ(swscanf_s(L"\u4e2d\u6587 rest", L"%l[^ ]", out, 8u), 1);
    EXPECT_STREQ(out, L"\u4e2d\u6587");
}

// Switches the character type locale for one test.
class Utf8Locale {
public:
    // The name is copied into a string before the switch, since a later setlocale call may
    // overwrite the text the first one returned.
    Utf8Locale() : old_(setlocale(LC_CTYPE, nullptr)) { ok_ = setlocale(LC_CTYPE, "C.UTF-8") != nullptr; }
    ~Utf8Locale() { setlocale(LC_CTYPE, old_.c_str()); }
    bool Ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

TEST(BoundsCheckedInputWide, MultiByteTextBetweenTheEngines)
{
    // Must outlive the scans below: how multi-byte text converts depends on the locale in force at
    // the time of the call.
    Utf8Locale locale;
    if (!locale.Ok()) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    wchar_t wide[8] = {};
    EXPECT_EQ(sscanf_s("h\xC3\xA9llo", "%ls", wide, 8u), 1);
    EXPECT_STREQ(wide, L"h\u00e9llo");
    EXPECT_EQ(sscanf_s("a\xFF" "b", "%ls", wide, 8u), 1);  // a byte that starts no character
    EXPECT_STREQ(wide, L"a?b");
    // Both bytes of the unfinished character together become a single '?'.
    EXPECT_EQ(sscanf_s("\xE4\xB8", "%ls", wide, 8u), 1);  // the input ends inside a character
    EXPECT_STREQ(wide, L"?");
    // The 'x' that breaks the sequence off is kept as a character of its own, not swallowed with
    // the bad byte.
    EXPECT_EQ(sscanf_s("\xC3x", "%ls", wide, 8u), 1);  // a sequence broken off by a character of its own
    EXPECT_STREQ(wide, L"?x");
    wchar_t one[2] = {L'-', L'-'};
    EXPECT_EQ(sscanf_s("\xC3\xA9x", "%lc", one, 2u), 1);  // the width counts characters, not bytes
    EXPECT_EQ(one[0], L'\u00e9');
    EXPECT_EQ(one[1], L'-');
    EXPECT_EQ(sscanf_s("\xC3\xA9\xC3\xA9\xC3\xA9", "%2ls", wide, 8u), 1);
    EXPECT_STREQ(wide, L"\u00e9\u00e9");

    char narrow[8] = {};
    EXPECT_EQ(swscanf_s(L"\u00e9t\u00e9", L"%s", narrow, 8u), 1);
    EXPECT_STREQ(narrow, "\xC3\xA9t\xC3\xA9");
    // Each letter takes two bytes in UTF-8, so four of them fill all 8 and leave no room for the
    // terminator.
    EXPECT_EQ(swscanf_s(L"\u00e9\u00e9\u00e9\u00e9", L"%s", narrow, 8u), 0);  // 8 bytes and the terminator
    EXPECT_EQ(narrow[0], '\0');
    EXPECT_EQ(swscanf_s(L"\xD800z", L"%s", narrow, 8u), 1);  // a lone surrogate does not convert
    EXPECT_STREQ(narrow, "?z");
}

void ClearDestW(const wchar_t* buffer, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    SecClearDestBufW(buffer, format, args);
    va_end(args);
}

TEST(BoundsCheckedInputWide, ClearDestBufW)
{
    wchar_t wide[4] = L"abc";
    ClearDestW(L"", L"%ls", wide, 4u);
    EXPECT_EQ(wide[0], L'\0');
    char narrow[4] = "abc";
    ClearDestW(L"", L"%c", narrow, 4u);
    EXPECT_EQ(narrow[0], '\0');
    std::strcpy(narrow, "abc");
    // With input present "%c" leaves the buffer alone, while "%s" below empties it whatever the
    // input is.
    ClearDestW(L"long", L"%c", narrow, 4u);
    EXPECT_EQ(narrow[0], 'a');
    ClearDestW(L"long", L"%s", narrow, 4u);
    EXPECT_EQ(narrow[0], '\0');
}

}  // namespace

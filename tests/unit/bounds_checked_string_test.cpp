/*
 * Runs one table of string copies and appends through both the narrow and the wide functions, then
 * checks token splitting, line input and the version query on their own. For each row RunCase
 * prepares a buffer, works out the source pointer, lets the Call overload for the character type
 * pick the function, and compares the return code and the buffer. The wide run leaves out the rows
 * without a wide form and swaps the narrow length limit for the wide one. Line input is tested by
 * pointing standard input at a temporary file for as long as an object lives.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "rotate_crop/bounds_checked.h"
#include "support/named_cases.h"
#include "support/test_env.h"

namespace {

enum class Op { Copy, CopyN, Cat, CatN, CopyError, CopyNError };

// Where the source comes from: a separate literal, none, or a place inside the destination buffer.
constexpr int kLiteral = -1;
// The markers are negative because any value from 0 up is an offset into the destination buffer.
constexpr int kNullSrc = -2;
constexpr int kNullDest = -3;  // marks a case with a null destination

// An empty result and a null one differ: "" asks only that the string in dest is empty, while
// nullptr asks that all 80 characters of the buffer are unchanged. count matters only to the
// CopyN, CatN and CopyNError rows.
struct StringCase {
    const char* what;
    Op op;
    const char* destInit;  // nullptr: the buffer holds no terminator within destMax
    size_t destMax;
    int src;  // kLiteral, kNullSrc, kNullDest or an offset into the destination buffer
    const char* literal;
    size_t count;
    errno_t code;
    const char* result;  // the string in dest afterwards; nullptr: the buffer is untouched
};

// One past the narrow limit. WideSize recognises this exact value, so rows about the limit must
// use it.
constexpr size_t kBig = SEC_STRING_MAX_LEN + 1;

// Sizes include the terminator: "abcdefg" fills a destMax of 8, and appending "cdefgh" to "ab"
// needs 2 + 6 + 1 = 9 and fails. For the counted copies it is the cut text that must fit, so count
// 9 with destMax 4 is fine for "ab", but a count above the limit is refused however short the
// source is. Copying a string onto itself succeeds, appending it to itself is a range error, and a
// source starting further inside dest is an overlap.
const StringCase kCases[] = {
    {"copy fits", Op::Copy, "", 8, kLiteral, "abcdefg", 0, SEC_OK, "abcdefg"},
    {"copy destMax characters", Op::Copy, "", 8, kLiteral, "abcdefgh", 0, SEC_ERANGE_CLEARED, ""},
    {"copy destMax 0", Op::Copy, "old", 0, kLiteral, "a", 0, SEC_ERANGE, nullptr},
    {"copy destMax above limit", Op::Copy, "old", kBig, kLiteral, "a", 0, SEC_ERANGE, nullptr},
    {"copy null dest", Op::Copy, "old", 8, kNullDest, "a", 0, SEC_EINVAL, nullptr},
    {"copy null src", Op::Copy, "old", 8, kNullSrc, nullptr, 0, SEC_EINVAL_CLEARED, ""},
    {"copy onto itself", Op::Copy, "abc", 8, 0, nullptr, 0, SEC_OK, "abc"},
    {"copy onto itself, too long", Op::Copy, nullptr, 8, 0, nullptr, 0, SEC_ERANGE_CLEARED, ""},
    {"copy from inside dest", Op::Copy, "abcdef", 16, 2, nullptr, 0, SEC_EOVERLAP_CLEARED, ""},
    {"copy long text", Op::Copy, "", 64, kLiteral, "0123456789012345678901234567890123456789", 0, SEC_OK,
     "0123456789012345678901234567890123456789"},
    {"error path: onto itself", Op::CopyError, "abc", 8, 0, nullptr, 0, SEC_OK, "abc"},
    {"error path: too long", Op::CopyError, "", 4, kLiteral, "abcd", 0, SEC_ERANGE_CLEARED, ""},
    {"error path: null src", Op::CopyError, "old", 4, kNullSrc, nullptr, 0, SEC_EINVAL_CLEARED, ""},
    {"error path: destMax 0", Op::CopyError, "old", 0, kLiteral, "a", 0, SEC_ERANGE, nullptr},

    {"ncopy count 0", Op::CopyN, "old", 8, kLiteral, "abc", 0, SEC_OK, ""},
    {"ncopy count below length", Op::CopyN, "old", 8, kLiteral, "abcdef", 3, SEC_OK, "abc"},
    {"ncopy count above length", Op::CopyN, "old", 8, kLiteral, "ab", 5, SEC_OK, "ab"},
    {"ncopy count = destMax, fits", Op::CopyN, "", 4, kLiteral, "abc", 4, SEC_OK, "abc"},
    {"ncopy count = destMax, too long", Op::CopyN, "old", 4, kLiteral, "abcd", 4, SEC_ERANGE_CLEARED, ""},
    {"ncopy count above destMax, cut fits", Op::CopyN, "", 4, kLiteral, "ab", 9, SEC_OK, "ab"},
    {"ncopy count above limit", Op::CopyN, "old", 8, kLiteral, "ab", kBig, SEC_ERANGE_CLEARED, ""},
    {"ncopy null src", Op::CopyN, "old", 8, kNullSrc, nullptr, 2, SEC_EINVAL_CLEARED, ""},
    {"ncopy null dest", Op::CopyN, "old", 8, kNullDest, "ab", 2, SEC_EINVAL, nullptr},
    {"ncopy destMax 0", Op::CopyN, "old", 0, kLiteral, "ab", 2, SEC_ERANGE, nullptr},
    {"ncopy onto itself cuts", Op::CopyN, "abcdef", 8, 0, nullptr, 3, SEC_OK, "abc"},
    {"ncopy from inside dest", Op::CopyN, "abcdef", 8, 1, nullptr, 3, SEC_EOVERLAP_CLEARED, ""},
    {"ncopy error path: count 0", Op::CopyNError, "old", 8, kLiteral, "ab", 0, SEC_OK, ""},
    {"ncopy error path: count above limit", Op::CopyNError, "old", 8, kLiteral, "ab", kBig, SEC_ERANGE_CLEARED, ""},

    {"cat fits", Op::Cat, "ab", 8, kLiteral, "cdefg", 0, SEC_OK, "abcdefg"},
    {"cat one too many", Op::Cat, "ab", 8, kLiteral, "cdefgh", 0, SEC_ERANGE_CLEARED, ""},
    {"cat no terminator in dest", Op::Cat, nullptr, 8, kLiteral, "x", 0, SEC_EINVAL_CLEARED, ""},
    {"cat null src", Op::Cat, "ab", 8, kNullSrc, nullptr, 0, SEC_EINVAL_CLEARED, ""},
    {"cat null dest", Op::Cat, "ab", 8, kNullDest, "x", 0, SEC_EINVAL, nullptr},
    {"cat destMax 0", Op::Cat, "ab", 0, kLiteral, "x", 0, SEC_ERANGE, nullptr},
    {"cat onto itself", Op::Cat, "ab", 8, 0, nullptr, 0, SEC_ERANGE_CLEARED, ""},
    {"cat from inside dest", Op::Cat, "abcd", 16, 1, nullptr, 0, SEC_EOVERLAP_CLEARED, ""},
    {"cat empty source", Op::Cat, "ab", 8, kLiteral, "", 0, SEC_OK, "ab"},

    {"ncat takes count", Op::CatN, "ab", 8, kLiteral, "cdefgh", 3, SEC_OK, "abcde"},
    {"ncat count 0", Op::CatN, "ab", 8, kLiteral, "cd", 0, SEC_OK, "ab"},
    {"ncat too long", Op::CatN, "ab", 8, kLiteral, "cdefghij", 6, SEC_ERANGE_CLEARED, ""},
    {"ncat count above limit", Op::CatN, "ab", 8, kLiteral, "c", kBig, SEC_ERANGE_CLEARED, ""},
    {"ncat no terminator in dest", Op::CatN, nullptr, 8, kLiteral, "x", 1, SEC_EINVAL_CLEARED, ""},
    {"ncat null src", Op::CatN, "ab", 8, kNullSrc, nullptr, 1, SEC_EINVAL_CLEARED, ""},
    {"ncat from inside dest", Op::CatN, "abcd", 16, 1, nullptr, 2, SEC_EOVERLAP_CLEARED, ""},
};

template <typename Ch>
std::basic_string<Ch> Widen(const char* s)
{
    return std::basic_string<Ch>(s, s + std::strlen(s));
}

errno_t Call(Op op, char* d, size_t m, const char* s, size_t n)
{
    switch (op) {
        case Op::Copy: return strcpy_s(d, m, s);
        case Op::CopyN: return strncpy_s(d, m, s, n);
        case Op::Cat: return strcat_s(d, m, s);
        case Op::CatN: return strncat_s(d, m, s, n);
        case Op::CopyError: return strcpy_error(d, m, s);
        case Op::CopyNError: return strncpy_error(d, m, s, n);
    }
    return -1;
}

// The -1 is not reached from the table, because WideCases removes the two error path operations
// first.
errno_t Call(Op op, wchar_t* d, size_t m, const wchar_t* s, size_t n)
{
    switch (op) {
        case Op::Copy: return wcscpy_s(d, m, s);
        case Op::CopyN: return wcsncpy_s(d, m, s, n);
        case Op::Cat: return wcscat_s(d, m, s);
        case Op::CatN: return wcsncat_s(d, m, s, n);
        default: return -1;  // the error paths have no wide form
    }
}

// The wide limit replaces the narrow one in the wide forms.
size_t WideSize(size_t n)
{
    // Without this the limit rows would pass the narrow limit plus one to functions that have
    // their own limit.
    return n == kBig ? SEC_WCHAR_STRING_MAX_LEN + 1 : n;
}

template <typename Ch>
void RunCase(const StringCase& c)
{
    Ch buffer[80];
    for (Ch& ch : buffer) {
        // The filler leaves no terminator anywhere, so a row with a null destInit really has an
        // unterminated destination.
        ch = Ch('#');
    }
    if (c.destInit != nullptr) {
        const auto init = Widen<Ch>(c.destInit);
        std::copy(init.begin(), init.end() + 0, buffer);
        buffer[init.size()] = Ch(0);
    }
    Ch before[80];
    std::copy(buffer, buffer + 80, before);

    // Kept in a named variable because src may point into it during the call. A null literal
    // becomes "" since Widen takes the length of its argument.
    const auto literal = Widen<Ch>(c.literal == nullptr ? "" : c.literal);
    // An offset makes the source part of the destination buffer itself, which is how the overlap
    // and onto itself rows arise.
    const Ch* src = c.src == kLiteral ? literal.c_str() : c.src >= 0 ? buffer + c.src : nullptr;
    Ch* dest = c.src == kNullDest ? nullptr : buffer;
    const bool wide = sizeof(Ch) != 1;
    const size_t destMax = wide ? WideSize(c.destMax) : c.destMax;
    const size_t count = wide ? WideSize(c.count) : c.count;

    EXPECT_EQ(Call(c.op, dest, destMax, src, count), c.code) << c.what << (wide ? " (wide)" : "");
    if (c.result == nullptr) {
        EXPECT_TRUE(std::equal(buffer, buffer + 80, before)) << c.what << " changed the destination";
    } else {
        EXPECT_EQ(std::basic_string<Ch>(buffer), Widen<Ch>(c.result)) << c.what << (wide ? " (wide)" : "");
    }
}

// The cases with a wide form (the error paths have none).
std::vector<StringCase> WideCases()
{
    std::vector<StringCase> cases;
    for (const StringCase& c : kCases) {
        if (c.op != Op::CopyError && c.op != Op::CopyNError) {
            cases.push_back(c);
        }
    }
    return cases;
}

// GoogleTest accepts only letters, digits and underscores in parameter names, and they must be
// unique, so the free text goes through Identifier and no two rows may end up with the same name.
struct WhatName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return rctest::Identifier(info.param.what);
    }
};

class BoundsCheckedStringNarrow : public ::testing::TestWithParam<StringCase> {};
class BoundsCheckedStringWide : public ::testing::TestWithParam<StringCase> {};

TEST_P(BoundsCheckedStringNarrow, ResultAndDestination) { RunCase<char>(GetParam()); }
TEST_P(BoundsCheckedStringWide, ResultAndDestination) { RunCase<wchar_t>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(BoundsCheckedString, BoundsCheckedStringNarrow, ::testing::ValuesIn(kCases), WhatName());
INSTANTIATE_TEST_SUITE_P(BoundsCheckedString, BoundsCheckedStringWide, ::testing::ValuesIn(WideCases()), WhatName());

TEST(BoundsCheckedString, CopiesOfEveryShortLengthAndAlignment)
{
    alignas(8) char src[48];
    alignas(8) char dest[64];
    for (size_t shift = 0; shift < 9; ++shift) {
        for (size_t len = 0; len < 40; ++len) {
            // Both buffers are refilled each round, since the length drops back to 0 at every new
            // shift and old text would hide a missing terminator or a stray write. The furthest
            // byte checked is 8 + 39 + 1 = 48, inside the 64.
            std::memset(src, 0, sizeof(src));
            std::memset(dest, '#', sizeof(dest));
            for (size_t i = 0; i < len; ++i) {
                src[(shift % 2) + i] = static_cast<char>('A' + i);
            }
            ASSERT_EQ(strcpy_s(dest + shift, 48, src + (shift % 2)), SEC_OK);
            ASSERT_EQ(std::strcmp(dest + shift, src + (shift % 2)), 0);
            ASSERT_EQ(dest[shift + len + 1], '#') << "wrote past the terminator";
        }
    }
}

TEST(BoundsCheckedString, TokensSkipDelimiterRuns)
{
    // A writable array, not a literal, because splitting writes terminators into the text.
    // Leading, doubled and trailing delimiters must give no empty tokens.
    char text[] = ",,alpha;;beta,gamma;";
    char* context = nullptr;
    EXPECT_STREQ(strtok_s(text, ",;", &context), "alpha");
    EXPECT_STREQ(strtok_s(nullptr, ",;", &context), "beta");
    EXPECT_STREQ(strtok_s(nullptr, ",;", &context), "gamma");
    EXPECT_EQ(strtok_s(nullptr, ",;", &context), nullptr);
    // The context rests on the terminator, so asking again after the end keeps returning null.
    EXPECT_EQ(*context, '\0');
    EXPECT_EQ(strtok_s(nullptr, ",;", &context), nullptr);

    char onlyDelimiters[] = ";;;";
    EXPECT_EQ(strtok_s(onlyDelimiters, ";", &context), nullptr);
    EXPECT_EQ(context, onlyDelimiters + 3);

    char untouched[] = "a b";
    char* kept = untouched;
    // With null delimiters or a null context the call must give up before it changes the text or
    // the caller's context.
    EXPECT_EQ(strtok_s(untouched, nullptr, &kept), nullptr);
    EXPECT_EQ(kept, untouched);
    EXPECT_EQ(strtok_s(untouched, " ", nullptr), nullptr);
    EXPECT_STREQ(untouched, "a b");
    char* none = nullptr;
    EXPECT_EQ(strtok_s(nullptr, " ", &none), nullptr);
}

TEST(BoundsCheckedString, WideTokens)
{
    wchar_t text[] = L"  one two  ";
    wchar_t* context = nullptr;
    EXPECT_EQ(std::wstring(wcstok_s(text, L" ", &context)), L"one");
    EXPECT_EQ(std::wstring(wcstok_s(nullptr, L" ", &context)), L"two");
    EXPECT_EQ(wcstok_s(nullptr, L" ", &context), nullptr);
}

// Feeds standard input from a file for the lifetime of the object.
class StdinFromText {
public:
    explicit StdinFromText(const std::string& text)
    {
        rctest::WriteFile(dir_.File("in"), text);
        std::fflush(stdin);
        // Keeps the original input open under a second descriptor, because freopen closes the one
        // stdin is using.
        saved_ = dup(fileno(stdin));
        // EXPECT and not ASSERT, as a fatal assertion returns from the function and cannot be used
        // in a constructor.
        EXPECT_NE(std::freopen(dir_.File("in").c_str(), "r", stdin), nullptr);
    }
    // dup2 puts the original input back under the descriptor stdin now uses, and the spare copy is
    // then closed. clearerr drops the end-of-file mark left by reading the file, which would
    // otherwise stay set on the stream.
    ~StdinFromText()
    {
        dup2(saved_, fileno(stdin));
        close(saved_);
        clearerr(stdin);
    }

private:
    rctest::TempDir dir_;
    int saved_ = -1;
};

TEST(BoundsCheckedString, GetsDropsTheLineEnd)
{
    // The text covers each kind of line end: "\r\n" is dropped whole, an empty line gives "" and
    // not null, a line longer than the buffer comes in two reads, and the last line counts
    // although nothing ends it. Only the read after that returns null.
    StdinFromText input("first line\r\n\r\nabcdefghij\nlast");
    char line[8];
    char wide[32];
    ASSERT_EQ(gets_s(wide, sizeof(wide)), wide);
    EXPECT_STREQ(wide, "first line");
    ASSERT_EQ(gets_s(wide, sizeof(wide)), wide);
    EXPECT_STREQ(wide, "");
    ASSERT_EQ(gets_s(line, sizeof(line)), line);
    EXPECT_STREQ(line, "abcdefg");  // at most destMax - 1 characters; the rest stays for the next read
    ASSERT_EQ(gets_s(line, sizeof(line)), line);
    EXPECT_STREQ(line, "hij");
    ASSERT_EQ(gets_s(line, sizeof(line)), line);
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(gets_s(line, sizeof(line)), nullptr);

    EXPECT_EQ(gets_s(nullptr, 8), nullptr);
    EXPECT_EQ(gets_s(line, 0), nullptr);
    EXPECT_EQ(gets_s(line, SEC_STRING_MAX_LEN + 1), nullptr);
}

TEST(BoundsCheckedString, Version)
{
    unsigned short number = 0;
    const char* text = GetVxSecureCVersion(&number);
    EXPECT_EQ(number, 0x050B);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::strlen(text), 0u);
    // The number is optional, and the comparison is of pointers: both calls must return the same
    // stored text.
    EXPECT_EQ(GetVxSecureCVersion(nullptr), text);
}

}  // namespace

/*
 * Checks the bounded memory copies, moves and fills by table, each row giving a call and the state
 * its destination must end in. The narrow copy rows run inside a fresh arena, and a second arena,
 * changed by plain memmove or memset as the row says, must match it byte for byte. The fill and
 * wide rows do the same with buffers of their own. Separate tests cover the limits on which
 * functions differ, and short operations at many alignments and lengths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rotate_crop/bounds_checked.h"
#include "support/named_cases.h"

namespace {

using CopyFunction = errno_t (*)(void*, size_t, const void*, size_t);

// Every call works inside one arena, so the table can place source and destination anywhere relative
// to each other, and the expected arena is worked out independently of the function under test.
constexpr size_t kArena = 96;
constexpr size_t kDest = 32;  // the destination starts here
constexpr long kNull = -1;

// Copied covers count bytes, Cleared covers all destMax bytes whatever count was, and Untouched
// means the whole arena keeps its first contents.
enum class After { Untouched, Copied, Cleared };

struct CopyCase {
    const char* name;
    long dest;  // arena offset or kNull
    size_t destMax;
    long src;  // arena offset or kNull
    size_t count;
    errno_t code;
    After after;
};

// The overlap rows sit on the exact border. With the destination at 32 and a count of 8, a source
// at 24 ends at byte 31 and is accepted, while one at 25 also holds byte 32 and is refused; on the
// other side 40 is accepted and 39 refused. The last two rows fix the order of the checks: null
// source, count, overlap. The row above the limit raises count too, because memcpy_sOptTc accepts
// a large destMax when count is small.
const CopyCase kCopyCases[] = {
    {"plain_copy", kDest, 16, 0, 16, SEC_OK, After::Copied},
    {"count_0_writes_nothing", kDest, 16, 0, 0, SEC_OK, After::Untouched},
    {"dest_equal_to_src", kDest, 16, kDest, 8, SEC_OK, After::Untouched},
    {"destMax_0", kDest, 0, 0, 0, SEC_ERANGE, After::Untouched},
    {"destMax_above_the_limit_count_too", kDest, SEC_MEM_MAX_LEN + 1, 0, SEC_MEM_MAX_LEN + 2, SEC_ERANGE,
     After::Untouched},
    {"null_dest", kNull, 16, 0, 4, SEC_EINVAL, After::Untouched},
    {"null_src", kDest, 16, kNull, 4, SEC_EINVAL_CLEARED, After::Cleared},
    {"count_one_above_destMax", kDest, 16, 0, 17, SEC_ERANGE_CLEARED, After::Cleared},
    {"source_ends_where_dest_begins", kDest, 16, kDest - 8, 8, SEC_OK, After::Copied},
    {"source_one_byte_into_dest", kDest, 16, kDest - 7, 8, SEC_EOVERLAP_CLEARED, After::Cleared},
    {"dest_ends_where_source_begins", kDest, 16, kDest + 8, 8, SEC_OK, After::Copied},
    {"source_starts_inside_dest", kDest, 16, kDest + 7, 8, SEC_EOVERLAP_CLEARED, After::Cleared},
    {"null_src_wins_over_count", kDest, 4, kNull, 9, SEC_EINVAL_CLEARED, After::Cleared},
    {"count_wins_over_overlap", kDest, 4, kDest + 1, 9, SEC_ERANGE_CLEARED, After::Cleared},
};

std::vector<unsigned char> FreshArena()
{
    // The bytes run from 1 to 96, so no two are equal and none is zero: a copy from a wrong offset
    // and a cleared byte both show.
    std::vector<unsigned char> arena(kArena);
    for (size_t i = 0; i < kArena; ++i) {
        arena[i] = static_cast<unsigned char>(i + 1);
    }
    return arena;
}

// Copied needs real offsets for both ends and Cleared needs one for the destination, since kNull
// would point before the arena. memmove keeps the result right for the overlapping rows that the
// Memmove suite expects to succeed.
std::vector<unsigned char> Expected(const CopyCase& c, After after)
{
    std::vector<unsigned char> arena = FreshArena();
    if (after == After::Copied) {
        std::memmove(arena.data() + c.dest, arena.data() + c.src, c.count);
    } else if (after == After::Cleared) {
        std::memset(arena.data() + c.dest, 0, c.destMax);
    }
    return arena;
}

// The expected code and state are arguments, not read from the row, so that a row can be reused
// where a function has another outcome.
void RunCopyCase(CopyFunction function, const CopyCase& c, errno_t code, After after)
{
    std::vector<unsigned char> arena = FreshArena();
    void* dest = c.dest == kNull ? nullptr : arena.data() + c.dest;
    const void* src = c.src == kNull ? nullptr : arena.data() + c.src;
    EXPECT_EQ(function(dest, c.destMax, src, c.count), code);
    EXPECT_EQ(arena, Expected(c, after));
}

template <typename Function>
struct Named {
    const char* name;
    Function function;
};

const Named<CopyFunction> kCopyFunctions[] = {
    {"memcpy_s", memcpy_s}, {"memcpy_sOptAsm", memcpy_sOptAsm}, {"memcpy_sOptTc", memcpy_sOptTc}};

class CopyFamily : public ::testing::TestWithParam<std::tuple<Named<CopyFunction>, CopyCase>> {};

TEST_P(CopyFamily, ResultsAndDestination)
{
    const CopyCase& c = std::get<1>(GetParam());
    RunCopyCase(std::get<0>(GetParam()).function, c, c.code, c.after);
}

INSTANTIATE_TEST_SUITE_P(BoundsCheckedMemory, CopyFamily,
                         ::testing::Combine(::testing::ValuesIn(kCopyFunctions), ::testing::ValuesIn(kCopyCases)),
                         rctest::PairName());

class Memmove : public ::testing::TestWithParam<CopyCase> {};

// A row refused for overlap by the copies must succeed here, such as 8 bytes moved from 25 to 32.
// count_wins_over_overlap overlaps as well, but its code is the range error, so that expectation
// stays.
TEST_P(Memmove, AllowsOverlapAndKeepsTheOtherChecks)
{
    const CopyCase& c = GetParam();
    const bool overlapping = c.code == SEC_EOVERLAP_CLEARED;
    RunCopyCase(memmove_s, c, overlapping ? SEC_OK : c.code, overlapping ? After::Copied : c.after);
}

INSTANTIATE_TEST_SUITE_P(BoundsCheckedMemory, Memmove, ::testing::ValuesIn(kCopyCases), rctest::CaseName());

// Only destMax is out of range; the count of 8 stays inside the arena, so the one call that goes
// through writes nothing beyond it.
TEST(BoundsCheckedMemory, OptTcTrustsAnOversizedDestMax)
{
    const CopyCase big = {"destMax_above_the_limit", kDest, SEC_MEM_MAX_LEN + 1, 0, 8, SEC_OK, After::Copied};
    RunCopyCase(memcpy_sOptTc, big, SEC_OK, After::Copied);
    RunCopyCase(memcpy_s, big, SEC_ERANGE, After::Untouched);
    RunCopyCase(memcpy_sOptAsm, big, SEC_ERANGE, After::Untouched);
}

TEST(BoundsCheckedMemory, InlineCopiesAtEveryAlignmentAndLength)
{
    alignas(8) unsigned char src[80];
    for (size_t i = 0; i < sizeof(src); ++i) {
        src[i] = static_cast<unsigned char>(0xA0 + i);
    }
    for (CopyFunction function : {memcpy_sOptAsm, memcpy_sOptTc, memcpy_s}) {
        for (size_t shift = 0; shift < 9; ++shift) {
            for (size_t n = 1; n <= 70; ++n) {
                alignas(8) unsigned char dest[80] = {};
                // The source shift alternates between 0 and 1 while the destination shift climbs
                // to 8, so both equal and unequal alignments occur. The highest guard byte is 8 +
                // 70 = 78, still inside the 80.
                ASSERT_EQ(function(dest + shift, sizeof(dest) - shift, src + (shift % 2), n), SEC_OK);
                ASSERT_EQ(std::memcmp(dest + shift, src + (shift % 2), n), 0) << n << " at " << shift;
                ASSERT_EQ(dest[shift + n], 0) << "wrote past " << n;
            }
        }
    }
}

using FillFunction = errno_t (*)(void*, size_t, int, size_t);

struct FillCase {
    const char* name;
    bool nullDest;
    size_t destMax;
    size_t count;
    errno_t code;
    size_t filled;  // bytes holding the fill value afterwards
};

// Unlike the copies, a fill with destMax 0 and count 0 succeeds. A count above destMax is an error
// that still fills all destMax bytes, with the fill value and not with zero.
const FillCase kFillCases[] = {
    {"fill_part", false, 16, 5, SEC_OK, 5},
    {"fill_all", false, 16, 16, SEC_OK, 16},
    {"destMax_0_count_0", false, 0, 0, SEC_OK, 0},
    {"destMax_0_count_1", false, 0, 1, SEC_ERANGE, 0},
    {"null_dest", true, 16, 4, SEC_EINVAL, 0},
    {"count_above_destMax_fills_destMax", false, 16, 17, SEC_ERANGE_CLEARED, 16},
    {"destMax_above_the_limit", false, SEC_MEM_MAX_LEN + 1, SEC_MEM_MAX_LEN + 2, SEC_ERANGE, 0},
};

const Named<FillFunction> kFillFunctions[] = {
    {"memset_s", memset_s}, {"memset_sOptAsm", memset_sOptAsm}, {"memset_sOptTc", memset_sOptTc}};

class FillFamily : public ::testing::TestWithParam<std::tuple<Named<FillFunction>, FillCase>> {};

TEST_P(FillFamily, ResultsAndDestination)
{
    const FillCase& c = std::get<1>(GetParam());
    unsigned char buffer[24];
    std::memset(buffer, 0x11, sizeof(buffer));
    // 0x1AB does not fit in a byte: only its low part, 0xAB, may be stored, as with memset.
    EXPECT_EQ(std::get<0>(GetParam()).function(c.nullDest ? nullptr : buffer, c.destMax, 0x1AB, c.count), c.code);
    for (size_t i = 0; i < sizeof(buffer); ++i) {
        ASSERT_EQ(buffer[i], i < c.filled ? 0xAB : 0x11) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BoundsCheckedMemory, FillFamily,
                         ::testing::Combine(::testing::ValuesIn(kFillFunctions), ::testing::ValuesIn(kFillCases)),
                         rctest::PairName());

TEST(BoundsCheckedMemory, FillOptTcTrustsAnOversizedDestMax)
{
    unsigned char buffer[8] = {};
    EXPECT_EQ(memset_sOptTc(buffer, SEC_MEM_MAX_LEN + 1, 7, 3), SEC_OK);
    EXPECT_EQ(buffer[2], 7);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(memset_sOptAsm(buffer, SEC_MEM_MAX_LEN + 1, 9, 3), SEC_ERANGE);
    EXPECT_EQ(buffer[0], 7);
}

TEST(BoundsCheckedMemory, InlineFillsAtEveryAlignmentAndLength)
{
    for (FillFunction function : {memset_sOptAsm, memset_sOptTc}) {
        for (size_t shift = 0; shift < 9; ++shift) {
            for (size_t n = 0; n <= 40; ++n) {
                alignas(8) unsigned char buffer[56] = {};
                // destMax equals n, the tightest size allowed, which at n = 0 is the empty fill
                // that must succeed.
                ASSERT_EQ(function(buffer + shift, n, 0x5C, n), SEC_OK);
                for (size_t i = 0; i < sizeof(buffer); ++i) {
                    ASSERT_EQ(buffer[i], (i >= shift && i < shift + n) ? 0x5C : 0) << n << " at " << shift;
                }
            }
        }
    }
}

using WideFunction = errno_t (*)(wchar_t*, size_t, const wchar_t*, size_t);

// destMax, src and count are in wide characters, not bytes, and the destination is fixed at arena
// + 16.
struct WideCase {
    const char* name;
    bool nullDest;
    size_t destMax;
    long src;  // offset into the arena, kNull for none
    size_t count;
    errno_t code;
    After after;
};

// The count is checked before the null destination: 9 with a null destination gives SEC_ERANGE,
// while 4 gives SEC_EINVAL.
const WideCase kWideCases[] = {
    {"copy", false, 8, 0, 8, SEC_OK, After::Copied},
    {"count_above_destMax", false, 8, 0, 9, SEC_ERANGE_CLEARED, After::Cleared},
    {"count_above_destMax_null_dest", true, 8, 0, 9, SEC_ERANGE, After::Untouched},
    {"null_dest", true, 8, 0, 4, SEC_EINVAL, After::Untouched},
    {"null_src", false, 8, kNull, 4, SEC_EINVAL_CLEARED, After::Cleared},
    {"wide_limit", false, SEC_WCHAR_STRING_MAX_LEN + 1, 0, 1, SEC_ERANGE, After::Untouched},
    {"destMax_0", false, 0, 0, 0, SEC_ERANGE, After::Untouched},
};

const Named<WideFunction> kWideFunctions[] = {{"wmemcpy_s", wmemcpy_s}, {"wmemmove_s", wmemmove_s}};

class WideFamily : public ::testing::TestWithParam<std::tuple<Named<WideFunction>, WideCase>> {};

TEST_P(WideFamily, CopiesCountInWideCharacters)
{
    const WideCase& c = std::get<1>(GetParam());
    wchar_t arena[32];
    wchar_t expected[32];
    for (size_t i = 0; i < 32; ++i) {
        // Values above 0xFFFF need more than two bytes, so a copy that drops the upper half of a
        // character fails.
        arena[i] = expected[i] = static_cast<wchar_t>(0x10000 + i);
    }
    wchar_t* dest = arena + 16;
    if (c.after == After::Copied) {
        std::memmove(expected + 16, expected + c.src, c.count * sizeof(wchar_t));
    } else if (c.after == After::Cleared) {
        std::memset(expected + 16, 0, c.destMax * sizeof(wchar_t));
    }
    EXPECT_EQ(std::get<0>(GetParam()).function(c.nullDest ? nullptr : dest, c.destMax,
                                                c.src == kNull ? nullptr : arena + c.src, c.count),
              c.code);
    EXPECT_EQ(std::memcmp(arena, expected, sizeof(arena)), 0);
}

INSTANTIATE_TEST_SUITE_P(BoundsCheckedMemory, WideFamily,
                         ::testing::Combine(::testing::ValuesIn(kWideFunctions), ::testing::ValuesIn(kWideCases)),
                         rctest::PairName());

// Source 0..3 and destination 2..5 share two characters. The copy refuses and clears, while the
// move puts abcd after the first two letters, giving ababcd.
TEST(BoundsCheckedMemory, WideOverlapDiffersBetweenCopyAndMove)
{
    wchar_t arena[16] = {L'a', L'b', L'c', L'd', L'e', L'f'};
    EXPECT_EQ(wmemcpy_s(arena + 2, 8, arena, 4), SEC_EOVERLAP_CLEARED);
    EXPECT_EQ(arena[2], 0);
    EXPECT_EQ(arena[9], 0);
    wchar_t moved[16] = {L'a', L'b', L'c', L'd', L'e', L'f'};
    EXPECT_EQ(wmemmove_s(moved + 2, 8, moved, 4), SEC_OK);
    EXPECT_EQ(std::wstring(moved, 6), L"ababcd");
}

}  // namespace

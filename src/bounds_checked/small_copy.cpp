/*
 * Copies and fills byte ranges, handling short ones in place and giving those above inlineMax to
 * memcpy or memset. Aligned ranges go in 8-byte words first, and a byte loop finishes the rest or
 * does the whole unaligned range.
 */
#include <cstring>

#include "bounds_checked/sec_checks.h"

namespace QoC {
namespace Sec {

namespace {

constexpr size_t kWord = sizeof(uint64_t);

bool WordAligned(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % kWord == 0;
}

}  // namespace

void CopySmall(void* dest, const void* src, size_t n, size_t inlineMax)
{
    if (n > inlineMax) {
        std::memcpy(dest, src, n);
        return;
    }
    auto* d = static_cast<unsigned char*>(dest);
    const auto* s = static_cast<const unsigned char*>(src);
    size_t i = 0;
    if (WordAligned(d) && WordAligned(s)) {
        for (; i + kWord <= n; i += kWord) {
            // Fixed-size memcpy compiles to one load and one store and keeps aliasing rules intact.
            uint64_t word;
            std::memcpy(&word, s + i, kWord);
            std::memcpy(d + i, &word, kWord);
        }
    }
    // With n = 20 and aligned addresses, two words are done and four bytes remain.
    for (; i < n; ++i) {
        d[i] = s[i];
    }
}

void FillSmall(void* dest, int c, size_t n, size_t inlineMax)
{
    if (n > inlineMax) {
        std::memset(dest, c, n);
        return;
    }
    auto* d = static_cast<unsigned char*>(dest);
    const auto byte = static_cast<unsigned char>(c);
    size_t i = 0;
    if (WordAligned(d)) {
        // The multiplication repeats the byte in all eight positions: 0x2A becomes
        // 0x2A2A2A2A2A2A2A2A.
        const uint64_t word = 0x0101010101010101ULL * byte;
        for (; i + kWord <= n; i += kWord) {
            std::memcpy(d + i, &word, kWord);
        }
    }
    for (; i < n; ++i) {
        d[i] = byte;
    }
}

}  // namespace Sec
}  // namespace QoC

/*
 * Turns the digits of an integer field into the bits that are stored. The magnitude is built digit
 * by digit with a sticky overflow mark, and the sign is kept apart. RangedValue then applies the
 * rule for the signedness and size, and StoreInteger keeps the low bits that fit the destination.
 */
#include "bounds_checked/input/scan_integer.h"

#include <limits>

namespace QoC {
namespace scan {
namespace {

constexpr uint64_t kAllBits = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kTwoTo63 = uint64_t{1} << 63;
constexpr uint64_t kTwoTo32 = uint64_t{1} << 32;

// Unsigned wraparound gives the two's complement bits: magnitude 1 with a minus sign becomes all
// bits set.
uint64_t Negated(const ScannedInteger& value) { return value.negative ? 0 - value.magnitude : value.magnitude; }

uint64_t Signed64(const ScannedInteger& value)
{
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (value.overflow) {
        return value.negative ? kTwoTo63 : kMax;
    }
    if (!value.negative && value.magnitude >= kTwoTo63) {
        return kMax;
    }
    // A magnitude of exactly 2^63 is still valid here, because its negation is the smallest 64-bit
    // value.
    if (value.negative && value.magnitude > kTwoTo63) {
        return kTwoTo63;
    }
    return Negated(value);
}

// int, short and char: -1 for a positive value beyond 64-bit signed, 0 for a negative one.
uint64_t SignedNarrow(const ScannedInteger& value)
{
    // The limit is that of 64 bits, not of the destination: 4294967297 passes and an int keeps its
    // low bits, 1.
    bool tooLarge = value.overflow || (value.negative ? value.magnitude > kTwoTo63 : value.magnitude >= kTwoTo63);
    if (tooLarge) {
        return value.negative ? 0 : kAllBits;
    }
    return Negated(value);
}

uint64_t Unsigned(const ScannedInteger& value, IntSize size)
{
    if (value.overflow) {
        return kAllBits;
    }
    if (size == IntSize::kInt && value.negative && value.magnitude > kTwoTo32) {
        return kAllBits;
    }
    return Negated(value);
}

}  // namespace

void AddDigit(ScannedInteger* value, unsigned base, unsigned digit)
{
    if (value->overflow) {
        return;
    }
    // Tests before multiplying, so the product cannot wrap. In base 10, 1844674407370955161
    // accepts a digit 5, giving 2^64 - 1, but a 6 sets overflow.
    if (value->magnitude > (kAllBits - digit) / base) {
        value->overflow = true;
        return;
    }
    value->magnitude = value->magnitude * base + digit;
}

uint64_t RangedValue(const ScannedInteger& value, bool isSigned, IntSize size)
{
    if (!isSigned) {
        return Unsigned(value, size);
    }
    return size == IntSize::k64 ? Signed64(value) : SignedNarrow(value);
}

void StoreInteger(void* dest, IntSize size, uint64_t bits)
{
    switch (size) {
        case IntSize::kChar:
            *static_cast<unsigned char*>(dest) = static_cast<unsigned char>(bits);
            break;
        case IntSize::kShort:
            *static_cast<unsigned short*>(dest) = static_cast<unsigned short>(bits);
            break;
        case IntSize::kInt:
            *static_cast<unsigned int*>(dest) = static_cast<unsigned int>(bits);
            break;
        case IntSize::k64:
            *static_cast<uint64_t*>(dest) = bits;
            break;
    }
}

}  // namespace scan
}  // namespace QoC

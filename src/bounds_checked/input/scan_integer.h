// The value an integer conversion stores, from the digits it read, by destination size and signedness.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_INTEGER_H
#define ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_INTEGER_H

#include <cstdint>

#include "bounds_checked/input/scan_item.h"

namespace QoC {
namespace scan {

struct ScannedInteger {
    uint64_t magnitude = 0;  // the digits' value, meaningless after overflow
    bool overflow = false;   // the digits passed 2^64 - 1
    bool negative = false;
};

// Adds one digit of base to value; sets overflow instead when the value would pass 2^64 - 1.
void AddDigit(ScannedInteger* value, unsigned base, unsigned digit);

// The bits to store (the low bits of the result are what a destination of the given size keeps): saturated
// for 64-bit signed destinations, all bits set or the sign's extreme for narrower ones, two's complement
// negation otherwise.
uint64_t RangedValue(const ScannedInteger& value, bool isSigned, IntSize size);

// Stores the low bits of bits into the destination of the given size.
void StoreInteger(void* dest, IntSize size, uint64_t bits);

}  // namespace scan
}  // namespace QoC

#endif

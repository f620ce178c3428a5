// Helpers shared by the bounds-checked functions: size limits per element type and range tests.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_SEC_CHECKS_H
#define ROTATE_CROP_BOUNDS_CHECKED_SEC_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "rotate_crop/bounds_checked.h"

namespace QoC {
namespace Sec {

// The largest size or count, in elements, for strings of Ch.
template <typename Ch>
constexpr size_t MaxLen()
{
    return sizeof(Ch) == 1 ? SEC_STRING_MAX_LEN : SEC_WCHAR_STRING_MAX_LEN;
}

template <typename Ch>
constexpr bool SizeOk(size_t destMax)
{
    return destMax >= 1 && destMax <= MaxLen<Ch>();
}

// True when [a, a + n) and [b, b + n) share an element; equal starts count as no overlap, the callers
// handle them on their own.
template <typename T>
inline bool Overlaps(const T* a, const T* b, size_t n)
{
    // Compared as integers: the two pointers may belong to unrelated objects.
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = n * sizeof(T);
    return (x < y && y < x + bytes) || (y < x && x < y + bytes);
}

// The address of p as an integer, for order tests between unrelated objects.
template <typename T>
inline uintptr_t Addr(const T* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Length of s, looking at no more than max elements (max when there is no terminator).
template <typename Ch>
inline size_t BoundedLen(const Ch* s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n] != Ch(0)) {
        ++n;
    }
    return n;
}

// The checks every string function starts with, in order: size, destination, source. Returns true when
// the call is refused, with the result in *code (a null source leaves an empty string).
template <typename Ch>
inline bool RefuseString(Ch* dest, size_t destMax, const Ch* src, errno_t* code)
{
    if (!SizeOk<Ch>(destMax)) {
        *code = SEC_ERANGE;
    } else if (dest == nullptr) {
        *code = SEC_EINVAL;
    } else if (src == nullptr) {
        dest[0] = Ch(0);
        *code = SEC_EINVAL_CLEARED;
    } else {
        return false;
    }
    return true;
}

// Copies n bytes between non-overlapping ranges; up to inlineMax bytes without a library call, in 8-byte
// words when both addresses allow it.
void CopySmall(void* dest, const void* src, size_t n, size_t inlineMax);
// Fills n bytes; up to inlineMax bytes inline, in 8-byte words when dest allows it.
void FillSmall(void* dest, int c, size_t n, size_t inlineMax);

}  // namespace Sec
}  // namespace QoC

#endif

// strcpy_s, strncpy_s, their refused-call paths and the wide forms. A refused call with a usable
// destination leaves an empty string in it.
#include <cstring>

#include "bounds_checked/sec_checks.h"

namespace {

using QoC::Sec::Addr;
using QoC::Sec::BoundedLen;
using QoC::Sec::MaxLen;
using QoC::Sec::Overlaps;
using QoC::Sec::SizeOk;

// Narrow copies below 33 bytes are done inline; wide copies always go through memcpy.
template <typename Ch>
constexpr size_t InlineCopyMax()
{
    return sizeof(Ch) == 1 ? 32 : 0;
}

// Copies a string that fits, terminator included (len elements), unless the ranges overlap.
template <typename Ch>
errno_t CopyFitting(Ch* dest, const Ch* src, size_t len)
{
    if (Overlaps(dest, src, len)) {
        dest[0] = Ch(0);
        return SEC_EOVERLAP_CLEARED;
    }
    QoC::Sec::CopySmall(dest, src, len * sizeof(Ch), InlineCopyMax<Ch>());
    return SEC_OK;
}

template <typename Ch>
errno_t CopyError(Ch* dest, size_t destMax, const Ch* src)
{
    errno_t code;
    if (QoC::Sec::RefuseString(dest, destMax, src, &code)) {
        return code;
    }
    const size_t n = BoundedLen(src, destMax);
    if (n < destMax) {
        // dest equal to src: the string is already in place. Otherwise (a direct call with arguments
        // the fast path would take) do what the fast path does.
        return dest == src ? SEC_OK : CopyFitting(dest, src, n + 1);
    }
    dest[0] = Ch(0);
    return SEC_ERANGE_CLEARED;
}

template <typename Ch>
errno_t Copy(Ch* dest, size_t destMax, const Ch* src)
{
    if (dest != src && dest != nullptr && src != nullptr && SizeOk<Ch>(destMax)) {
        const size_t n = BoundedLen(src, destMax);
        if (n < destMax) {
            return CopyFitting(dest, src, n + 1);
        }
    }
    return CopyError(dest, destMax, src);
}

// The counted copy once pointers, destMax and count (1 or more) are known to be valid.
template <typename Ch>
errno_t CopyCounted(Ch* dest, size_t destMax, const Ch* src, size_t count)
{
    size_t n;
    if (count < destMax) {
        n = BoundedLen(src, count);
    } else {
        n = BoundedLen(src, destMax);
        if (n == destMax) {
            dest[0] = Ch(0);
            return SEC_ERANGE_CLEARED;
        }
    }
    // n characters and the terminator; dest equal to src just cuts the string at n.
    if ((Addr(src) < Addr(dest) && Addr(src + n) >= Addr(dest)) ||
        (Addr(dest) < Addr(src) && Addr(dest + n) >= Addr(src))) {
        dest[0] = Ch(0);
        return SEC_EOVERLAP_CLEARED;
    }
    if (dest != src) {
        std::memcpy(dest, src, n * sizeof(Ch));
    }
    dest[n] = Ch(0);
    return SEC_OK;
}

template <typename Ch>
errno_t CopyCountedError(Ch* dest, size_t destMax, const Ch* src, size_t count)
{
    errno_t code;
    if (QoC::Sec::RefuseString(dest, destMax, src, &code)) {
        return code;
    }
    if (count > MaxLen<Ch>()) {
        dest[0] = Ch(0);
        return SEC_ERANGE_CLEARED;
    }
    if (count == 0) {
        dest[0] = Ch(0);
        return SEC_OK;
    }
    return CopyCounted(dest, destMax, src, count);
}

template <typename Ch>
errno_t CopyN(Ch* dest, size_t destMax, const Ch* src, size_t count)
{
    if (dest != nullptr && src != nullptr && SizeOk<Ch>(destMax) && count >= 1 && count <= MaxLen<Ch>()) {
        return CopyCounted(dest, destMax, src, count);
    }
    return CopyCountedError(dest, destMax, src, count);
}

}  // namespace

extern "C" {

ROTATE_CROP_EXPORT errno_t strcpy_s(char* dest, size_t destMax, const char* src)
{
    return Copy(dest, destMax, src);
}

ROTATE_CROP_EXPORT errno_t wcscpy_s(wchar_t* dest, size_t destMax, const wchar_t* src)
{
    return Copy(dest, destMax, src);
}

ROTATE_CROP_EXPORT errno_t strcpy_error(char* dest, size_t destMax, const char* src)
{
    return CopyError(dest, destMax, src);
}

ROTATE_CROP_EXPORT errno_t strncpy_s(char* dest, size_t destMax, const char* src, size_t count)
{
    return CopyN(dest, destMax, src, count);
}

ROTATE_CROP_EXPORT errno_t wcsncpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count)
{
    return CopyN(dest, destMax, src, count);
}

ROTATE_CROP_EXPORT errno_t strncpy_error(char* dest, size_t destMax, const char* src, size_t count)
{
    return CopyCountedError(dest, destMax, src, count);
}

}  // extern "C"

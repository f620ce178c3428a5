// strcat_s, strncat_s and the wide forms.
#include <cstring>

#include "bounds_checked/sec_checks.h"

namespace {

using QoC::Sec::Addr;
using QoC::Sec::BoundedLen;
using QoC::Sec::MaxLen;
using QoC::Sec::SizeOk;

// Appends src to the string in dest. With limited set, at most count characters of src are taken.
template <typename Ch>
errno_t Append(Ch* dest, size_t destMax, const Ch* src, size_t count, bool limited)
{
    errno_t code;
    if (QoC::Sec::RefuseString(dest, destMax, src, &code)) {
        return code;
    }
    if (limited && count > MaxLen<Ch>()) {
        dest[0] = Ch(0);
        return SEC_ERANGE_CLEARED;
    }
    const size_t dLen = BoundedLen(dest, destMax);  // destMax when dest holds no terminator
    const size_t sLen = BoundedLen(src, limited ? count : destMax - dLen);
    Ch* end = dest + dLen;
    // end + sLen may lie past the destination when the text does not fit: compared as an integer.
    if ((Addr(dest) < Addr(src) && Addr(end) + sLen * sizeof(Ch) >= Addr(src)) ||
        (Addr(src) < Addr(dest) && Addr(src + sLen) >= Addr(dest))) {
        dest[0] = Ch(0);
        return (dLen == destMax && Addr(src) >= Addr(end)) ? SEC_EINVAL_CLEARED : SEC_EOVERLAP_CLEARED;
    }
    if (dest == src || dLen + sLen >= destMax) {
        dest[0] = Ch(0);
        return dLen == destMax ? SEC_EINVAL_CLEARED : SEC_ERANGE_CLEARED;
    }
    std::memcpy(end, src, sLen * sizeof(Ch));
    end[sLen] = Ch(0);
    return SEC_OK;
}

}  // namespace

extern "C" {

ROTATE_CROP_EXPORT errno_t strcat_s(char* dest, size_t destMax, const char* src)
{
    return Append(dest, destMax, src, 0, false);
}

ROTATE_CROP_EXPORT errno_t wcscat_s(wchar_t* dest, size_t destMax, const wchar_t* src)
{
    return Append(dest, destMax, src, 0, false);
}

ROTATE_CROP_EXPORT errno_t strncat_s(char* dest, size_t destMax, const char* src, size_t count)
{
    return Append(dest, destMax, src, count, true);
}

ROTATE_CROP_EXPORT errno_t wcsncat_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count)
{
    return Append(dest, destMax, src, count, true);
}

}  // extern "C"

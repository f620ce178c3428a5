// memcpy_s and its variants, memmove_s and the wide-character forms.
#include <cstring>

#include "bounds_checked/sec_checks.h"

namespace {

using QoC::Sec::Overlaps;

constexpr size_t kInlineCopyMax = 64;

// The checks copies and moves share, in order: size, destination, source, count. Returns true when the
// call is refused, with the result in *code and the destination cleared where the code says so.
bool RefuseCopy(void* dest, size_t destMax, const void* src, size_t count, errno_t* code)
{
    if (destMax == 0 || destMax > SEC_MEM_MAX_LEN) {
        *code = SEC_ERANGE;
    } else if (dest == nullptr) {
        *code = SEC_EINVAL;
    } else if (src == nullptr || count > destMax) {
        std::memset(dest, 0, destMax);
        *code = src == nullptr ? SEC_EINVAL_CLEARED : SEC_ERANGE_CLEARED;
    } else {
        return false;
    }
    return true;
}

// The ordered analysis of a copy that the fast path refused.
errno_t CopyError(void* dest, size_t destMax, const void* src, size_t count)
{
    errno_t code;
    if (RefuseCopy(dest, destMax, src, count, &code)) {
        return code;
    }
    if (Overlaps(static_cast<const unsigned char*>(dest), static_cast<const unsigned char*>(src), count)) {
        std::memset(dest, 0, destMax);
        return SEC_EOVERLAP_CLEARED;
    }
    return SEC_OK;  // count 0, or dest equal to src
}

// Everything but the size limit that a copy needs to go ahead at once.
bool CopyCanRun(void* dest, size_t destMax, const void* src, size_t count)
{
    if (count == 0 || dest == nullptr || src == nullptr || count > destMax || dest == src) {
        return false;
    }
    return !Overlaps(static_cast<const unsigned char*>(dest), static_cast<const unsigned char*>(src), count);
}

}  // namespace

extern "C" {

ROTATE_CROP_EXPORT errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count)
{
    if (destMax <= SEC_MEM_MAX_LEN && CopyCanRun(dest, destMax, src, count)) {
        std::memcpy(dest, src, count);
        return SEC_OK;
    }
    return CopyError(dest, destMax, src, count);
}

ROTATE_CROP_EXPORT errno_t memcpy_sOptAsm(void* dest, size_t destMax, const void* src, size_t count)
{
    if (destMax <= SEC_MEM_MAX_LEN && CopyCanRun(dest, destMax, src, count)) {
        QoC::Sec::CopySmall(dest, src, count, kInlineCopyMax);
        return SEC_OK;
    }
    return CopyError(dest, destMax, src, count);
}

// Trusts destMax: a size above the limit still copies when everything else holds.
ROTATE_CROP_EXPORT errno_t memcpy_sOptTc(void* dest, size_t destMax, const void* src, size_t count)
{
    if (CopyCanRun(dest, destMax, src, count)) {
        QoC::Sec::CopySmall(dest, src, count, kInlineCopyMax);
        return SEC_OK;
    }
    return CopyError(dest, destMax, src, count);
}

ROTATE_CROP_EXPORT errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count)
{
    errno_t code;
    if (RefuseCopy(dest, destMax, src, count, &code)) {
        return code;
    }
    if (dest != src && count != 0) {
        std::memmove(dest, src, count);
    }
    return SEC_OK;
}

}  // extern "C"

namespace {

using ByteFunction = errno_t (*)(void*, size_t, const void*, size_t);

// The wide forms check in wide characters, then hand the byte function sizes four times as large.
errno_t WideMemory(ByteFunction run, wchar_t* dest, size_t destMax, const wchar_t* src, size_t count)
{
    if (destMax == 0 || destMax > SEC_WCHAR_STRING_MAX_LEN) {
        return SEC_ERANGE;
    }
    if (count > destMax) {
        if (dest == nullptr) {
            return SEC_ERANGE;
        }
        std::memset(dest, 0, destMax * sizeof(wchar_t));
        return SEC_ERANGE_CLEARED;
    }
    return run(dest, destMax * sizeof(wchar_t), src, count * sizeof(wchar_t));
}

}  // namespace

extern "C" {

ROTATE_CROP_EXPORT errno_t wmemcpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count)
{
    return WideMemory(memcpy_s, dest, destMax, src, count);
}

ROTATE_CROP_EXPORT errno_t wmemmove_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count)
{
    return WideMemory(memmove_s, dest, destMax, src, count);
}

}  // extern "C"

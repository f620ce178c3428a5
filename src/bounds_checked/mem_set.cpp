// memset_s and its variants. A refused fill with a usable destination fills all of it with the value.
#include <cstring>

#include "bounds_checked/sec_checks.h"

namespace {

constexpr size_t kInlineFillMax = 32;

errno_t FillError(void* dest, size_t destMax, int c, size_t count)
{
    if (destMax == 0 || destMax > SEC_MEM_MAX_LEN) {
        return SEC_ERANGE;
    }
    if (dest == nullptr) {
        return SEC_EINVAL;
    }
    (void)count;  // here count > destMax
    std::memset(dest, c, destMax);
    return SEC_ERANGE_CLEARED;
}

}  // namespace

extern "C" {

ROTATE_CROP_EXPORT errno_t memset_s(void* dest, size_t destMax, int c, size_t count)
{
    if (dest != nullptr && destMax <= SEC_MEM_MAX_LEN && count <= destMax) {
        std::memset(dest, c, count);
        return SEC_OK;
    }
    return FillError(dest, destMax, c, count);
}

ROTATE_CROP_EXPORT errno_t memset_sOptAsm(void* dest, size_t destMax, int c, size_t count)
{
    if (dest != nullptr && destMax <= SEC_MEM_MAX_LEN && count <= destMax) {
        QoC::Sec::FillSmall(dest, c, count, kInlineFillMax);
        return SEC_OK;
    }
    return FillError(dest, destMax, c, count);
}

// Trusts destMax: a size above the limit still fills when count fits.
ROTATE_CROP_EXPORT errno_t memset_sOptTc(void* dest, size_t destMax, int c, size_t count)
{
    if (dest != nullptr && count <= destMax) {
        QoC::Sec::FillSmall(dest, c, count, kInlineFillMax);
        return SEC_OK;
    }
    return FillError(dest, destMax, c, count);
}

}  // extern "C"

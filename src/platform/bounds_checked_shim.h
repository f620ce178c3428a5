// The bounds-checked functions the platform helpers call. Until the library's own family is in the
// tree, a minimal stand-in with the same contract for the calls made here.
#ifndef ROTATE_CROP_PLATFORM_BOUNDS_CHECKED_SHIM_H
#define ROTATE_CROP_PLATFORM_BOUNDS_CHECKED_SHIM_H

#if __has_include("rotate_crop/bounds_checked.h")
#include "rotate_crop/bounds_checked.h"
#else
#include <cstddef>
#include <cstring>

namespace platform_shim {
inline int memset_s(void* dest, size_t destMax, int c, size_t count)
{
    if (dest == nullptr || destMax == 0 || count > destMax) {
        return 22;
    }
    std::memset(dest, c, count);
    return 0;
}
}  // namespace platform_shim
using platform_shim::memset_s;
#endif

#endif

/* Compiled as C only: the public C headers must need no C++. */
#include "rotate_crop/bounds_checked.h"
#include "rotate_crop/vxa_allocator.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

int rc_c_header_check(void);

int rc_c_header_check(void)
{
    char buffer[4];
    return memset_s(buffer, sizeof(buffer), 0, sizeof(buffer)) == SEC_OK ? 0 : 1;
}

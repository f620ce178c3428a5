/*
 * Returns a constant version string, and writes the version number through a non-null pointer.
 */
#include "bounds_checked/sec_checks.h"

extern "C" {

ROTATE_CROP_EXPORT const char* GetVxSecureCVersion(unsigned short* verNumber)
{
    if (verNumber != nullptr) {
        *verNumber = SEC_VERSION_NUMBER;
    }
    return "rotate_crop bounds-checked functions V5.11";
}

}  // extern "C"

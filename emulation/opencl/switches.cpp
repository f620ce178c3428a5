/*
 * Reads on/off switches from the environment: unset, empty or exactly "0" is off, and other text,
 * even "00", is on.
 */
#include "switches.h"

#include <cstdlib>
#include <cstring>

namespace emu {

namespace {

bool SwitchOn(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

bool NoGpu() { return SwitchOn("ROTATE_CROP_EMU_NO_GPU"); }

bool NoImport() { return SwitchOn("ROTATE_CROP_EMU_NO_IMPORT"); }

}  // namespace emu

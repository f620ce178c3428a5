/*
 * Reads the driver's settings from environment variables, with one parser for on/off values and
 * one for counts.
 */
#include "switches.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace emu {

namespace {

bool SwitchOn(const char* name)
{
    const char* value = std::getenv(name);
    // Unset, empty and exactly "0" mean off; "1", "no" and even "00" mean on.
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// A positive decimal count, or 0 for anything else (unset, empty, trailing text, out of range).
size_t CountSwitch(const char* name)
{
    const char* value = std::getenv(name);
    // Without this test strtoull would accept leading blanks and a sign, and turn "-1" into a huge
    // count.
    if (value == nullptr || value[0] < '0' || value[0] > '9') {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long count = std::strtoull(value, &end, 10);
    return errno == 0 && *end == '\0' ? static_cast<size_t>(count) : 0;
}

}  // namespace

bool NoGpu() { return SwitchOn("ROTATE_CROP_EMU_NO_GPU"); }

bool NoImport() { return SwitchOn("ROTATE_CROP_EMU_NO_IMPORT"); }

size_t MaxWorkGroup() { return CountSwitch("ROTATE_CROP_EMU_MAX_WORK_GROUP"); }

size_t KernelWorkGroup() { return CountSwitch("ROTATE_CROP_EMU_KERNEL_WORK_GROUP"); }

const char* DriverVersion()
{
    const char* value = std::getenv("ROTATE_CROP_EMU_DRIVER_VERSION");
    // The text belongs to the environment: callers must not free it.
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace emu

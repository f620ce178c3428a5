// Pieces of the exported helpers that tests drive with fixed inputs.
#ifndef ROTATE_CROP_PLATFORM_MISC_HELPERS_H
#define ROTATE_CROP_PLATFORM_MISC_HELPERS_H

#include <cstdint>
#include <ctime>
#include <string>

namespace QoC {

// The device path of the charger's trim-flag file.
extern const char* const kTrimChargerFlagFile;

// Reads the trim-flag file at path (the first two characters as a decimal number); true when it is 1.
bool ReadChargeTrimChargerFlag(const std::string& path);

// The stamp of GetTimeString for the broken-down local time t.
int32_t FormatTimeString(char* out, const struct tm& t);

// Entry of the 14-bit gamma table for input i (0 ... 16383).
int32_t GammaEntry(int32_t i, float gamma);

}  // namespace QoC

#endif

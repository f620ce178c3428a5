// Small exported helpers for the host and sibling modules: the charger's trim flag, a row-file writer for
// online debugging, a compact local-time stamp, a 14-bit gamma curve, and a check over the results of work run in parallel.
#ifndef ROTATE_CROP_MISC_HELPERS_H
#define ROTATE_CROP_MISC_HELPERS_H

#include <cstdint>
#include <vector>

#include "rotate_crop/export.h"

class ROTATE_CROP_EXPORT TrimCharger {
public:
    // True when the charger's trim-flag file reads 1. The file is read once per process; a missing or
    // unreadable file gives false for good.
    static bool GetTrimChargerFlag();
};

// Status of one piece of parallel work: 0 is success, any other value an error.
enum RetStatus : int32_t {
    RET_SUCCESS = 0,
    RET_FAILED = -1,
};

// Writes rowCount rows of rowBytes bytes, taken every pitch bytes from buf, to path; appends when append
// is non-zero, else replaces the file. Failures are logged, not returned. buf is only read; it is not const
// because hosts link against this typed (mangled) name.
ROTATE_CROP_EXPORT void LoadOnlineBack(uint8_t* buf, int32_t rowBytes, int32_t rowCount, int32_t pitch,
                                       const char* path, int32_t append);

// Size of the buffer GetTimeString writes into.
constexpr int32_t kTimeStringSize = 256;

// Writes the local time as "YYYYMMDD_HHMMSS" into out (kTimeStringSize characters). Returns 0, or -989
// when the text could not be written (out then holds an empty string if it is usable).
ROTATE_CROP_EXPORT int32_t GetTimeString(char* out);

// Maps 3 * height rows of width 14-bit samples from src to dst through the curve x^gamma, advancing both by
// stride samples per row. Samples above 16383 take the value of 16383. The sixth argument is not used.
// src is only read; it is not const because hosts link against this typed (mangled) name.
ROTATE_CROP_EXPORT void ApplyGammaTest(uint16_t* src, uint16_t* dst, int32_t width, int32_t height,
                                       int32_t stride, int32_t unused, float gamma);

// 0 when every result is 0 (also for none); otherwise logs the first non-zero result and returns errStatus.
// okStatus does not affect the result.
ROTATE_CROP_EXPORT RetStatus ParallelReturnValidate(const std::vector<RetStatus>& results, RetStatus okStatus,
                                                    RetStatus errStatus);

#endif

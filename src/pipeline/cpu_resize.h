// The CPU crop-and-rescale's pixel arithmetic, shared by the routine and its tests.
#ifndef ROTATE_CROP_PIPELINE_CPU_RESIZE_H
#define ROTATE_CROP_PIPELINE_CPU_RESIZE_H

#include <cmath>
#include <cstdint>

namespace rc {

// a * (1 - w) + w * b: w * b rounded, the rest one fused multiply-add.
inline float Lerp(float a, float b, float w) { return std::fma(a, 1.0f - w, w * b); }

// Limited to 0..65535, truncated, low 8 bits kept.
inline uint8_t StoreSample(float v)
{
    const float limited = v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v);
    return static_cast<uint8_t>(static_cast<uint32_t>(limited) & 0xFFu);
}

}  // namespace rc

#endif

/*
 * Converts between double, binary16 bit patterns and float with explicit bit arithmetic. Narrowing
 * handles NaN, overflow and subnormals first, so the normal path only meets magnitudes from 2^-14
 * up to below 65520. Widening takes the fields apart, rebuilds the magnitude and puts the sign in
 * last. Rounding relies on nearbyint, so ties go to even under the default floating-point rounding
 * mode.
 */
#include "pipeline/binary16.h"

#include <cmath>
#include <cstring>

namespace rc {

namespace {

constexpr uint16_t kSignBit = 0x8000;
constexpr uint16_t kInfinity = 0x7C00;
constexpr uint16_t kQuietNan = 0x7E00;
constexpr int kMantissaBits = 10;
constexpr int kExponentBias = 15;
// Halfway between the largest finite value 65504 and 65536: from here on (ties to even) the result is infinite.
constexpr double kOverflowThreshold = 65520.0;
constexpr double kMinNormal = 6.103515625e-05;  // 2^-14

}  // namespace

Binary16 ToBinary16(double value)
{
    // signbit, unlike value < 0, also catches -0.0 and a negative NaN.
    const uint16_t sign = std::signbit(value) ? kSignBit : 0;
    if (std::isnan(value)) {
        return Binary16{static_cast<uint16_t>(sign | kQuietNan)};
    }
    const double magnitude = std::fabs(value);
    if (magnitude >= kOverflowThreshold) {
        return Binary16{static_cast<uint16_t>(sign | kInfinity)};
    }
    if (magnitude < kMinNormal) {
        // Subnormal: units of 2^-24; a result of 1024 is the smallest normal's encoding.
        const double units = std::nearbyint(std::ldexp(magnitude, 24));
        return Binary16{static_cast<uint16_t>(sign | static_cast<uint16_t>(units))};
    }
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent, fraction in [0.5, 1)
    double significand = std::nearbyint(std::ldexp(fraction, kMantissaBits + 1));  // in [1024, 2048]
    int biased = exponent - 1 + kExponentBias;
    // Rounding can carry into the next power of two: 1.9998 gives 2048, becomes 1024 with biased
    // 16, and encodes 2.0 as 0x4000.
    if (significand >= 2048.0) {
        significand = 1024.0;
        ++biased;
    }
    const auto mantissa = static_cast<uint16_t>(significand - 1024.0);
    return Binary16{static_cast<uint16_t>(sign | (biased << kMantissaBits) | mantissa)};
}

float ToFloat(Binary16 value)
{
    const uint32_t sign = static_cast<uint32_t>(value.bits & kSignBit) << 16;
    const uint32_t exponent = (value.bits >> kMantissaBits) & 0x1F;
    const uint32_t mantissa = value.bits & 0x3FF;
    float magnitude = 0.0f;
    if (exponent == 0x1F) {
        magnitude = mantissa != 0 ? std::nanf("") : INFINITY;
    } else if (exponent == 0) {
        magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    } else {
        // 0x400 restores the implicit leading bit: 0x3C00 has exponent 15 and mantissa 0, so 1024
        // * 2^-10 = 1.
        magnitude = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    }
    uint32_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof(bits));
    bits |= sign;
    float result = 0.0f;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

}  // namespace rc

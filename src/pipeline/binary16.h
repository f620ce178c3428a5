// IEEE 754 binary16 rounding of the rotation's cosine and sine.
#ifndef ROTATE_CROP_PIPELINE_BINARY16_H
#define ROTATE_CROP_PIPELINE_BINARY16_H

#include "rotate_crop/rotate_crop_pipeline.h"

namespace rc {

// Rounds directly from double (no intermediate float), to nearest, ties to even; overflow gives infinity.
Binary16 ToBinary16(double value);
// Exact widening.
float ToFloat(Binary16 value);

}  // namespace rc

#endif

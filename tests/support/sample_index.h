// Indices into test frames, from the signed geometry the library takes: sample x of row y at pitch bytes
// per row, formed in 64 bits and converted once.
#ifndef ROTATE_CROP_TESTS_SAMPLE_INDEX_H
#define ROTATE_CROP_TESTS_SAMPLE_INDEX_H

#include <cstddef>
#include <cstdint>

namespace rctest {

inline size_t At(int64_t y, int64_t pitch, int64_t x = 0) { return static_cast<size_t>(y * pitch + x); }

}  // namespace rctest

#endif

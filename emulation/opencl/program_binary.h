// The driver's program-binary container: the machine's binary behind a header with a magic text, the
// payload length and a checksum, so that a truncated or foreign binary is refused before the machine's
// compiler (which aborts on such input) ever sees it.
#ifndef ROTATE_CROP_EMU_OPENCL_PROGRAM_BINARY_H
#define ROTATE_CROP_EMU_OPENCL_PROGRAM_BINARY_H

#include <cstddef>
#include <cstdint>

namespace emu {

constexpr size_t kBinaryHeaderSize = 24;

// Container size for a payload of `payloadSize` bytes (0 stays 0: no binary).
size_t WrappedSize(size_t payloadSize);
// Writes header and payload to out (WrappedSize(payloadSize) bytes).
void WrapBinary(const unsigned char* payload, size_t payloadSize, unsigned char* out);
// The payload of a well-formed container of exactly `size` bytes, or null.
const unsigned char* UnwrapBinary(const unsigned char* binary, size_t size, size_t* payloadSize);

}  // namespace emu

#endif

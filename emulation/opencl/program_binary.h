// The driver's program-binary container: the machine's binary behind a header with a magic text, the
// payload length, a checksum and the identity of the device and driver it was built by, so that a truncated
// or foreign binary is refused before the machine's compiler (which aborts on such input) ever sees it, and
// a binary of another device or driver version is refused as the device's own driver refuses it.
#ifndef ROTATE_CROP_EMU_OPENCL_PROGRAM_BINARY_H
#define ROTATE_CROP_EMU_OPENCL_PROGRAM_BINARY_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace emu {

constexpr size_t kBinaryHeaderSize = 32;

// The identity a binary carries: a hash of the device's name and of the driver version it reports.
uint64_t BuilderIdentity(const std::string& deviceName, const std::string& driverVersion);
// Container size for a payload of `payloadSize` bytes (0 stays 0: no binary).
size_t WrappedSize(size_t payloadSize);
// Writes header and payload to out (WrappedSize(payloadSize) bytes).
void WrapBinary(const unsigned char* payload, size_t payloadSize, uint64_t builder, unsigned char* out);
// The payload of a well-formed container of exactly `size` bytes made by `builder`, or null.
const unsigned char* UnwrapBinary(const unsigned char* binary, size_t size, uint64_t builder, size_t* payloadSize);

}  // namespace emu

#endif

/*
 * Packs a program binary behind a 24-byte header and unpacks it again: magic text at offset 0,
 * payload length at 8, checksum at 16, payload at 24. WrapBinary and UnwrapBinary must agree on
 * these offsets, and both numbers are stored in the host's byte order. The checksum covers the
 * payload alone.
 */
#include "program_binary.h"

#include <cstring>

namespace emu {

namespace {

const char kMagic[8] = {'R', 'C', 'E', 'M', 'U', 'B', 'I', 'N'};

// FNV-1a, 64 bits.
uint64_t Checksum(const unsigned char* data, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

size_t WrappedSize(size_t payloadSize) { return payloadSize == 0 ? 0 : payloadSize + kBinaryHeaderSize; }

void WrapBinary(const unsigned char* payload, size_t payloadSize, unsigned char* out)
{
    const uint64_t length = payloadSize;
    const uint64_t sum = Checksum(payload, payloadSize);
    std::memcpy(out, kMagic, sizeof(kMagic));
    std::memcpy(out + 8, &length, sizeof(length));
    std::memcpy(out + 16, &sum, sizeof(sum));
    std::memcpy(out + kBinaryHeaderSize, payload, payloadSize);
}

const unsigned char* UnwrapBinary(const unsigned char* binary, size_t size, size_t* payloadSize)
{
    if (binary == nullptr || size <= kBinaryHeaderSize || std::memcmp(binary, kMagic, sizeof(kMagic)) != 0) {
        return nullptr;
    }
    uint64_t length = 0;
    uint64_t sum = 0;
    std::memcpy(&length, binary + 8, sizeof(length));
    std::memcpy(&sum, binary + 16, sizeof(sum));
    const unsigned char* payload = binary + kBinaryHeaderSize;
    // The length is compared first, so the checksum never reads past the given size: a 100-byte
    // container must state 76.
    if (length != size - kBinaryHeaderSize || Checksum(payload, length) != sum) {
        return nullptr;
    }
    *payloadSize = length;
    return payload;
}

}  // namespace emu

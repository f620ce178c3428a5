/*
 * Wraps a program binary in a 32-byte header, and checks that header before the payload is handed
 * back. WrapBinary and UnwrapBinary place the fields by fixed offsets, so a change to one must be
 * made in the other. The hash from BuilderIdentity is stored on wrapping and compared on
 * unwrapping.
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

uint64_t BuilderIdentity(const std::string& deviceName, const std::string& driverVersion)
{
    // The line break keeps the two texts apart: "ab" with "c" would otherwise hash like "a" with
    // "bc".
    const std::string both = deviceName + '\n' + driverVersion;
    return Checksum(reinterpret_cast<const unsigned char*>(both.data()), both.size());
}

size_t WrappedSize(size_t payloadSize) { return payloadSize == 0 ? 0 : payloadSize + kBinaryHeaderSize; }

void WrapBinary(const unsigned char* payload, size_t payloadSize, uint64_t builder, unsigned char* out)
{
    const uint64_t length = payloadSize;
    const uint64_t sum = Checksum(payload, payloadSize);
    std::memcpy(out, kMagic, sizeof(kMagic));
    // The three numbers follow the 8-byte magic, 8 bytes each in the machine's byte order.
    std::memcpy(out + 8, &length, sizeof(length));
    std::memcpy(out + 16, &sum, sizeof(sum));
    std::memcpy(out + 24, &builder, sizeof(builder));
    std::memcpy(out + kBinaryHeaderSize, payload, payloadSize);
}

const unsigned char* UnwrapBinary(const unsigned char* binary, size_t size, uint64_t builder, size_t* payloadSize)
{
    if (binary == nullptr || size <= kBinaryHeaderSize || std::memcmp(binary, kMagic, sizeof(kMagic)) != 0) {
        return nullptr;
    }
    uint64_t length = 0;
    uint64_t sum = 0;
    uint64_t madeBy = 0;
    std::memcpy(&length, binary + 8, sizeof(length));
    std::memcpy(&sum, binary + 16, sizeof(sum));
    std::memcpy(&madeBy, binary + 24, sizeof(madeBy));
    const unsigned char* payload = binary + kBinaryHeaderSize;
    // The length is compared first, so Checksum cannot read past the buffer: a 100-byte container
    // must say 68.
    if (length != size - kBinaryHeaderSize || madeBy != builder || Checksum(payload, length) != sum) {
        return nullptr;
    }
    *payloadSize = length;
    return payload;
}

}  // namespace emu

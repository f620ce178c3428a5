// Feeds records with arbitrary integer fields and angle over a small real frame to the frame checks and
// to AlgoRotateCrop (no GPU started, so an accepted record ends at the missing instance).
// Input: rotationA (8 bytes), isYUV, size, width, height, stride (4 bytes each), then one byte that, when
// present and odd, gives a record size other than 124.
//
// The frame is a heap block of exactly its size (AddressSanitizer fences it) and never larger than the
// record's size says. Whatever the fields: an accepted record describes a frame inside that size,
// a refused one returns -995, and the frame is never changed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rotate_crop/rotate_crop.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace {

constexpr int32_t kFrameBytes = 40 * 20 * 3 / 2;  // a 32x20 NV12 frame with 40-byte rows
constexpr uint8_t kPattern = 0x5A;

template <typename T>
T Take(const uint8_t*& p)
{
    T v;
    std::memcpy(&v, p, sizeof(v));
    p += sizeof(v);
    return v;
}

bool Accepted(const TagAlgoRotateCropInfo& info)
{
    if (info.width <= 0 || info.height <= 0 || info.stride < info.width) {
        return false;
    }
    __int128 bytes = static_cast<__int128>(info.stride) * info.height;  // no product of the fields wraps
    if (info.isYUV != 0) {
        bytes = bytes * 3 / 2;
    }
    return bytes <= info.size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 28) {
        return 0;
    }
    std::vector<uint8_t> frame(kFrameBytes, kPattern);
    alignas(8) static uint8_t ibuf[64];  // stands in for the host's descriptor; nothing may use it without a GPU
    TagAlgoRotateCropInfo info{};
    info.clFilePath = "/nonexistent/";
    info.srcYuv = frame.data();
    info.ibufSrcYuv = reinterpret_cast<vxa_ibuf*>(ibuf);
    const uint8_t* p = data;
    info.rotationA = Take<double>(p);
    info.isYUV = Take<int32_t>(p);
    const int32_t claimed = Take<int32_t>(p);
    info.size = claimed < kFrameBytes ? claimed : kFrameBytes;
    info.width = Take<int32_t>(p);
    info.height = Take<int32_t>(p);
    info.stride = Take<int32_t>(p);
    const uint64_t recordSize = (size > 28 && (data[28] & 1) != 0) ? data[28] : sizeof(info);

    const int32_t check = CheckArgParamSize(&info);
    if ((check == ROTATE_CROP_OK) != Accepted(info) || (check != ROTATE_CROP_OK && check != ROTATE_CROP_ERR_PARAM)) {
        __builtin_trap();
    }
    const int32_t ret = AlgoRotateCrop(&info, recordSize);
    if (ret == ROTATE_CROP_OK || ((recordSize != sizeof(info) || check != ROTATE_CROP_OK) && ret != ROTATE_CROP_ERR_PARAM)) {
        __builtin_trap();
    }
    for (uint8_t byte : frame) {
        if (byte != kPattern) {
            __builtin_trap();
        }
    }
    return 0;
}

// Exported helpers for the host: row-file writer, time stamp, 14-bit gamma curve, check of parallel results.
#include "rotate_crop/misc_helpers.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "log/log_prefix.h"
#include "platform/misc_helpers.h"
#include "rotate_crop/bounds_checked.h"
#include "rotate_crop/rotate_utils.h"

namespace QoC {

namespace {

constexpr int32_t kBoundsCheckFailed = -989;
constexpr int32_t kGammaMax = 0x3FFF;  // 14-bit samples
constexpr int32_t kGammaEntries = kGammaMax + 1;
constexpr int32_t kGammaRowsPerLine = 3;

// Double to 64-bit integer, truncating toward zero and saturating (NaN gives 0), so that every gamma
// value, including ones that make the curve infinite, has a defined table entry.
int64_t SaturatingToInt64(double value)
{
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

}  // namespace

int32_t FormatTimeString(char* out, const struct tm& t)
{
    if (sprintf_s(out, kTimeStringSize, "%d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec) < 0) {
        RC_LOGE("sprintf_s error.");
        return kBoundsCheckFailed;
    }
    return 0;
}

int32_t GammaEntry(int32_t i, float gamma)
{
    float x = static_cast<float>(i) / 16383.0f;
    float v = powf(x, gamma) * 16383.0f;
    // Only the low 32 bits of the rounded value count, as a signed number, clamped to the sample range.
    auto low = static_cast<int32_t>(static_cast<uint32_t>(SaturatingToInt64(static_cast<double>(v) + 0.5)));
    return low < 0 ? 0 : (low > kGammaMax ? kGammaMax : low);
}

}  // namespace QoC

void LoadOnlineBack(uint8_t* buf, int32_t rowBytes, int32_t rowCount, int32_t pitch, const char* path,
                    int32_t append)
{
    WriteBufToFile(buf, rowBytes, rowCount, pitch, path, append, true);
}

int32_t GetTimeString(char* out)
{
    time_t now = time(nullptr);
    struct tm local = {};
    if (localtime_r(&now, &local) == nullptr) {
        if (out != nullptr) {
            out[0] = '\0';
        }
        RC_LOGE("localtime_r error.");
        return QoC::kBoundsCheckFailed;
    }
    return QoC::FormatTimeString(out, local);
}

void ApplyGammaTest(uint16_t* src, uint16_t* dst, int32_t width, int32_t height, int32_t stride, int32_t,
                    float gamma)
{
    if (height < 1) {
        return;
    }
    if (src == nullptr || dst == nullptr) {
        RC_LOGE("null image: src %p, dst %p", static_cast<const void*>(src), static_cast<void*>(dst));
        return;
    }
    int32_t table[QoC::kGammaEntries];
    for (int32_t i = 0; i < QoC::kGammaEntries; ++i) {
        table[i] = QoC::GammaEntry(i, gamma);
    }
    int64_t rows = static_cast<int64_t>(height) * QoC::kGammaRowsPerLine;
    for (int64_t row = 0; row < rows; ++row) {
        for (int32_t j = 0; j < width; ++j) {
            uint16_t sample = src[j] > QoC::kGammaMax ? QoC::kGammaMax : src[j];  // never read past the table
            dst[j] = static_cast<uint16_t>(table[sample]);
        }
        src += stride;
        dst += stride;
    }
}

RetStatus ParallelReturnValidate(const std::vector<RetStatus>& results, RetStatus, RetStatus errStatus)
{
    for (RetStatus result : results) {
        if (result != RET_SUCCESS) {
            RC_LOGE("Parralled return is error. ret:%d", static_cast<int>(result));
            return errStatus;
        }
    }
    return RET_SUCCESS;
}

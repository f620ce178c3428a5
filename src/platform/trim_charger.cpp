// The charger's trim flag, read from the power-supply driver's file once per process.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "log/log_prefix.h"
#include "platform/device_path.h"
#include "platform/misc_helpers.h"
#include "rotate_crop/misc_helpers.h"

namespace QoC {

const char* const kTrimChargerFlagFile = "/sys/class/vx_power/charger/charge_data/is_trim_charger";

namespace {

constexpr size_t kFlagCapacity = 2;

// Seeks to the end and back: the size the file reports, or 0 when it reports none.
size_t FileSize(FILE* file)
{
    size_t size = 0;
    if (fseek(file, 0, SEEK_END) == 0) {
        long end = ftell(file);
        size = end > 0 ? static_cast<size_t>(end) : 0;
    }
    rewind(file);
    return size;
}

}  // namespace

bool ReadChargeTrimChargerFlag(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        RC_LOGW("open %s fail", path.c_str());
        return false;
    }
    size_t size = FileSize(file);
    // Files of the kernel's power-supply class often report no size: read up to the capacity then.
    size_t wanted = (size > 0 && size < kFlagCapacity) ? size : kFlagCapacity;
    char text[kFlagCapacity + 1] = {};
    size_t got = fread(text, 1, wanted, file);
    int value = atoi(text);
    RC_LOGD("read %s size: %zu, fs: %zu, rs: %zu ok trimChargerFlag:%d", path.c_str(), kFlagCapacity, size, got,
            value);
    fclose(file);
    return value == 1;
}

}  // namespace QoC

namespace {
std::atomic<bool> g_trimChargerFlagRead{false};
std::atomic<bool> g_trimChargerFlag{false};
}  // namespace

bool TrimCharger::GetTrimChargerFlag()
{
    if (!g_trimChargerFlagRead.load(std::memory_order_acquire)) {
        g_trimChargerFlag.store(QoC::ReadChargeTrimChargerFlag(QoC::DevicePath(QoC::kTrimChargerFlagFile)),
                                std::memory_order_relaxed);
        g_trimChargerFlagRead.store(true, std::memory_order_release);
    }
    return g_trimChargerFlag.load(std::memory_order_relaxed);
}

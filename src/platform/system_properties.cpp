#include "rotate_crop/system_properties.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>

#include "log/log_prefix.h"
#include "platform/device_path.h"
#include "rotate_crop/bounds_checked.h"

const char* g_openclProfilerProp = "persist.vendor.debug.torva.opencl_profiler_switch";

namespace {

using PropertyGetter = int32_t (*)(const char* name, char* value, const char* defaultValue);

constexpr const char* kVendorUtilsPath = "/vendor/lib64/libkro_utils.so";
constexpr int32_t kBoundsCheckFailed = -989;
constexpr int32_t kInvalidParameter = -995;

// Set once resolved; a failed resolution leaves it empty and the next call tries again. The library
// handle is never closed, so the getter stays valid. Atomic because callers on several threads may
// resolve it at once (they store the same value).
std::atomic<PropertyGetter> g_propertyGetter{nullptr};

}  // namespace

int32_t OHOSSystemPropertyGet(const char* name, char* value)
{
    if (name == nullptr || value == nullptr) {
        RC_LOGE("property name or value buffer is NULL.");
        return 0;
    }
    PropertyGetter getter = g_propertyGetter.load();
    if (getter != nullptr) {
        return getter(name, value, "");
    }
    void* handle = dlopen(QoC::DevicePath(kVendorUtilsPath).c_str(), RTLD_NOW);
    if (handle == nullptr) {
        RC_LOGE("Cannot dlopen /vendor/lib64/libkro_utils.so. reason: %s \n", dlerror());
        return 0;
    }
    getter = reinterpret_cast<PropertyGetter>(dlsym(handle, "GetProperty"));
    g_propertyGetter.store(getter);
    if (getter == nullptr) {
        RC_LOGE("Cannot resolve __system_property_get().\n");
        return 0;
    }
    return getter(name, value, "");
}

int32_t GetDebugFlag(int32_t* flag, const char* name)
{
    if (flag == nullptr) {
        RC_LOGE("flag of %s is NULL.", name == nullptr ? "(null)" : name);
        return kInvalidParameter;
    }
    // Sized for the longest value the getter writes, since it is told no size; only the first
    // character is examined.
    char value[kPropertyValueMax];
    int ret = memset_s(value, sizeof(value), 0, sizeof(value));
    if (ret != 0) {
        RC_LOGE("memset_s in func %s return error, ret = %d", "GetDebugFlag", ret);
        return kBoundsCheckFailed;
    }
    int32_t r = OHOSSystemPropertyGet(name, value);
    *flag = (r >= 1 && value[0] == '1') ? 1 : 0;
    return 0;
}

namespace QoC {

int32_t GetIntProperty(const std::string&)
{
    return INT32_MIN;
}

}  // namespace QoC

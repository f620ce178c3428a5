// System properties and boolean debug switches. The property store is reached through the vendor
// utility library's getter, resolved at run time.
#ifndef ROTATE_CROP_SYSTEM_PROPERTIES_H
#define ROTATE_CROP_SYSTEM_PROPERTIES_H

#include <cstdint>
#include <string>

#include "rotate_crop/export.h"

// The longest property value the platform's getter writes, terminator included. Value buffers handed to
// OHOSSystemPropertyGet must hold at least this many bytes.
constexpr int32_t kPropertyValueMax = 92;

// Name of the property that switches GPU profiling of the shared OpenCL instance.
ROTATE_CROP_EXPORT extern const char* g_openclProfilerProp;

// Reads the property name into value (kPropertyValueMax bytes); the getter's result (at least 1 when a
// value was written), or 0 when the getter cannot be obtained or an argument is null.
ROTATE_CROP_EXPORT int32_t OHOSSystemPropertyGet(const char* name, char* value);

// *flag = 1 when the property's value begins with '1', else 0; returns 0, -989 (flag unchanged) when
// the value buffer could not be cleared, or -995 for a null flag.
ROTATE_CROP_EXPORT int32_t GetDebugFlag(int32_t* flag, const char* name);

namespace QoC {

// The integer value of a property; this build consults no store and returns INT32_MIN for every name.
ROTATE_CROP_EXPORT int32_t GetIntProperty(const std::string& name);

}  // namespace QoC

#endif

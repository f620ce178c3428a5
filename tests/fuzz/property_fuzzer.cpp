// Feeds arbitrary property files of the emulated store, and arbitrary property names, to the property
// helpers. Input: the name to read up to the first newline, then the file ("name=value" lines).
// Whatever the file: the value buffer is written only inside its kPropertyValueMax bytes and holds a
// terminated text, GetDebugFlag gives 0 or 1 as the value begins with '1', and GetIntProperty answers
// INT32_MIN.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "rotate_crop/system_properties.h"

namespace {

std::string g_path;

void Check(const char* name)
{
    std::unique_ptr<char[]> value(new char[kPropertyValueMax]);  // exactly the size the getter may write
    std::memset(value.get(), 0x7F, kPropertyValueMax);
    const int32_t r = OHOSSystemPropertyGet(name, value.get());
    if (r >= 1 && std::memchr(value.get(), '\0', kPropertyValueMax) == nullptr) {
        __builtin_trap();
    }
    int32_t flag = -1;
    if (GetDebugFlag(&flag, name) != 0 || (flag != 0 && flag != 1)) {
        __builtin_trap();
    }
    if (r >= 1 && flag != (value[0] == '1' ? 1 : 0)) {
        __builtin_trap();
    }
    if (QoC::GetIntProperty(name) != INT32_MIN) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char path[] = "/tmp/rc_property_fuzz_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        std::abort();
    }
    close(fd);
    g_path = path;
    setenv("ROTATE_CROP_SYSPROP", path, 1);
    std::atexit([] { std::remove(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const auto* newline = static_cast<const char*>(std::memchr(text, '\n', size));
    const size_t nameLength = newline != nullptr ? static_cast<size_t>(newline - text) : size;
    const std::string name(text, nameLength);
    FILE* file = std::fopen(g_path.c_str(), "wb");
    const size_t rest = size - nameLength;
    if (file == nullptr || std::fwrite(text + nameLength, 1, rest, file) != rest) {
        std::abort();
    }
    std::fclose(file);
    Check(name.c_str());
    Check(g_openclProfilerProp);
    return 0;
}

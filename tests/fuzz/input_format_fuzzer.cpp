// Feeds arbitrary formats and inputs to the narrow and wide input engines through sscanf_s, swscanf_s and
// fscanf_s (a block-read memory file). Input: byte 0 says where the format ends and the text to scan
// begins; the rest is the format, then the text.
//
// A format may store any type through any argument and take any argument as a string size, so every
// argument is one address that is valid as all of them: its low 32 bits are 64, so a size argument always
// says 64 elements, and the 64 wide characters after it are writable while the memory past them is
// poisoned, so a string written past the room its size allows is reported at once.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "rotate_crop/bounds_checked.h"

namespace {

#define RC_ARGS8(a) a, a, a, a, a, a, a, a
#define RC_ARGS64(a) RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a)

// A conversion takes at most two arguments (a destination and its size).
constexpr size_t kMaxConversions = 32;
constexpr uintptr_t kSizeElements = 64;

// The shared destination: kSizeElements wide characters, poisoned memory after them.
void* Destination()
{
    static void* dest = [] {
        const size_t length = 2 * static_cast<size_t>(sysconf(_SC_PAGESIZE));
        for (uintptr_t base = uintptr_t{0x600000000000}; base < uintptr_t{0x700000000000};
             base += uintptr_t{1} << 36) {
            void* at = reinterpret_cast<void*>(base);
            void* mapped =
                mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (mapped == at) {
                char* room = static_cast<char*>(mapped) + kSizeElements;
                char* end = room + kSizeElements * sizeof(wchar_t);
                ASAN_POISON_MEMORY_REGION(end, static_cast<char*>(mapped) + length - end);
                return static_cast<void*>(room);
            }
            if (mapped != MAP_FAILED) {
                munmap(mapped, length);
            }
        }
        return static_cast<void*>(nullptr);
    }();
    return dest;
}

void CheckResult(int result, size_t conversions)
{
    if (result < -1 || result > static_cast<int>(conversions)) {
        __builtin_trap();
    }
}

void ScanFile(const std::string& text, const char* format, void* a, size_t conversions)
{
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (file == nullptr) {
        return;
    }
    CheckResult(fscanf_s(file, format, RC_ARGS64(a)), conversions);
    long at = ftell(file);
    if (at < 0 || static_cast<size_t>(at) > text.size()) {
        __builtin_trap();
    }
    fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* a = Destination();
    if (size < 1 || a == nullptr) {
        return 0;
    }
    const size_t split = 1 + data[0] % size;
    const std::string format(reinterpret_cast<const char*>(data) + 1, split - 1);
    const std::string text(reinterpret_cast<const char*>(data) + split, size - split);
    size_t conversions = 0;
    for (char c : format) {
        conversions += c == '%';
    }
    if (conversions > kMaxConversions || format.find('\0') != std::string::npos) {
        return 0;
    }
    CheckResult(sscanf_s(text.c_str(), format.c_str(), RC_ARGS64(a)), conversions);
    const std::wstring wideFormat(format.begin(), format.end());  // bytes as wide characters
    const std::wstring wideText(text.begin(), text.end());
    CheckResult(swscanf_s(wideText.c_str(), wideFormat.c_str(), RC_ARGS64(a)), conversions);
    ScanFile(text, format.c_str(), a, conversions);
    return 0;
}

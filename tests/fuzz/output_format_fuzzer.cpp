// Feeds arbitrary formats to the narrow and wide output engines through the public wrappers.
// Input: byte 0 picks the destination size, the rest is the format.
//
// A format may ask for any argument type, so every argument handed over is valid as all of them at
// once: all zero (integers 0, null strings and pointers, 0.0), then an address of zeroed memory (an
// empty narrow and wide string) chosen so that its low 32 bits, read as an int, are a small width:
// 64 once, and -16 (left-justified, no precision) once. Without those mappings, formats with '*' get
// only the zero arguments.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "rotate_crop/bounds_checked.h"

namespace {

#define RC_ARGS8(a) a, a, a, a, a, a, a, a
#define RC_ARGS64(a) RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a), RC_ARGS8(a)

// Each conversion takes at most five argument slots ('*' width, '*' precision, an aligned long double),
// so twelve conversions stay inside the 64 arguments passed.
constexpr size_t kMaxConversions = 12;

alignas(16) const wchar_t kEmpty[8] = {};

// Whatever the format, the result is a length with the terminator right after it, or -1 with a
// terminator somewhere inside the destination. ('%c' of 0 may put a terminator inside the text.)
template <typename Ch>
void CheckTerminated(const Ch* out, size_t destMax, int result)
{
    if (result >= 0) {
        if (static_cast<size_t>(result) >= destMax || out[result] != Ch(0)) {
            __builtin_trap();
        }
        return;
    }
    size_t n = 0;
    while (n < destMax && out[n] != Ch(0)) {
        ++n;
    }
    if (result != -1 || n == destMax) {
        __builtin_trap();
    }
}

void Narrow(const char* format, size_t destMax, const void* a)
{
    std::vector<char> out(destMax, '#');
    int r = sprintf_s(out.data(), destMax, format, RC_ARGS64(a));
    CheckTerminated(out.data(), destMax, r);
    r = snprintf_s(out.data(), destMax, destMax / 2, format, RC_ARGS64(a));
    CheckTerminated(out.data(), destMax, r);
    r = snprintf_truncated_s(out.data(), destMax, format, RC_ARGS64(a));
    CheckTerminated(out.data(), destMax, r);
}

void Wide(const wchar_t* format, size_t destMax, const void* a)
{
    std::vector<wchar_t> out(destMax, L'#');
    const int r = swprintf_s(out.data(), destMax, format, RC_ARGS64(a));
    CheckTerminated(out.data(), destMax, r);
}

// A zeroed, read-only page at page, and the address at offset in it; null if the page is taken. The
// pages sit in a range that AddressSanitizer leaves to the program.
const void* ZeroedAt(uintptr_t page, uintptr_t offset)
{
    void* want = reinterpret_cast<void*>(page);
    void* got = mmap(want, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != want) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(got) + offset;
}

// Widths and precisions of five or more digits are legal up to SEC_FORMAT_FIELD_MAX and produce that
// many characters (tens of millions), which under the sanitizers takes longer than the per-input time
// limit; the unit tests cover such fields and the limit. Skipping them keeps the bounded run on parsing.
// The digits of one conversion are counted together: flags between them ("%164 64 6011f") continue the
// same field.
bool HasLongDigitRun(const std::string& format)
{
    size_t run = 0;
    for (char c : format) {
        if (c >= '0' && c <= '9') {
            ++run;
        } else if (c == '%' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            run = 0;
        }
        if (run > 4) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const size_t destMax = data[0] < 200 ? 1 + data[0] % 64 : 1024;
    const std::string format(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t percents = 0;
    for (char c : format) {
        percents += c == '%';
    }
    if (percents > kMaxConversions || HasLongDigitRun(format)) {
        return 0;
    }
    const std::wstring wide(format.begin(), format.end());  // bytes as wide characters
    static const void* const kWidth64 = ZeroedAt(0x300000000000, 0x40);
    static const void* const kWidthMinus16 = ZeroedAt(0x3000FFFFF000, 0xFF0);
    const bool stars = format.find('*') != std::string::npos;
    Narrow(format.c_str(), destMax, nullptr);
    Wide(wide.c_str(), destMax, nullptr);
    for (const void* a : {kWidth64, kWidthMinus16, static_cast<const void*>(kEmpty)}) {
        if (a == nullptr || (a == kEmpty && stars)) {
            continue;  // kEmpty's low bits are a random width
        }
        Narrow(format.c_str(), destMax, a);
        Wide(wide.c_str(), destMax, a);
    }
    return 0;
}

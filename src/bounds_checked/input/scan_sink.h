// The destination of a 'c', 's' or '[' conversion: char or wchar_t elements, a size given by the caller, and
// for 's' and '[' one element kept for the terminator.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_SINK_H
#define ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_SINK_H

#include <climits>
#include <cstddef>
#include <cwchar>

#include "bounds_checked/input/scan_input.h"

namespace QoC {
namespace scan {

// Largest destination size argument, in elements.
constexpr size_t kMaxNarrowDestination = 0x7FFFFFFF;
constexpr size_t kMaxWideDestination = 0x1FFFFFFF;

// The wide character for field character c. Narrow input is a multi-byte sequence whose further bytes are
// read past the width (the width counts characters); a sequence that does not convert gives '?'.
wchar_t ToWide(ScanField<char>& field, long c);
inline wchar_t ToWide(ScanField<wchar_t>&, long c) { return static_cast<wchar_t>(c); }

// The bytes for field character c in out (room for MB_LEN_MAX); returns how many. A wide character that
// does not convert gives '?'.
inline size_t ToNarrow(ScanField<char>&, long c, char* out)
{
    out[0] = static_cast<char>(c);
    return 1;
}
size_t ToNarrow(ScanField<wchar_t>& field, long c, char* out);

template <typename CharT>
class StringSink {
public:
    StringSink(void* dest, size_t size, bool wide, bool terminated)
        : dest_(dest), room_(terminated ? size - 1 : size), wide_(wide)
    {
    }

    // Stores field character c; false when it does not fit.
    bool Put(ScanField<CharT>& field, long c)
    {
        if (wide_) {
            wchar_t element = ToWide(field, c);
            return Store(&element, 1);
        }
        char bytes[MB_LEN_MAX];
        size_t n = ToNarrow(field, c, bytes);
        return Store(bytes, n);
    }

    void Terminate() { wide_ ? SetElement<wchar_t>(used_) : SetElement<char>(used_); }
    // Leaves an empty string.
    void Clear() { wide_ ? SetElement<wchar_t>(0) : SetElement<char>(0); }

private:
    template <typename E>
    bool Store(const E* elements, size_t n)
    {
        if (n > room_ - used_) {
            return false;
        }
        E* out = static_cast<E*>(dest_) + used_;
        for (size_t i = 0; i < n; ++i) {
            out[i] = elements[i];
        }
        used_ += n;
        return true;
    }

    template <typename E>
    void SetElement(size_t at)
    {
        static_cast<E*>(dest_)[at] = 0;
    }

    void* dest_;
    size_t room_;
    size_t used_ = 0;
    bool wide_;
};

}  // namespace scan
}  // namespace QoC

#endif

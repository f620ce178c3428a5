// The text of a floating-point field, collected by the engine and converted at once.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_FLOAT_H
#define ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_FLOAT_H

#include <cstddef>

#include "bounds_checked/input/scan_item.h"

namespace QoC {
namespace scan {

// A growing character buffer: starts with 350 characters in place and doubles on the heap as needed, never
// to 214748360 characters or more. Cleared before it is given up, since it held the caller's input.
class FloatText {
public:
    FloatText() = default;
    ~FloatText();
    FloatText(const FloatText&) = delete;
    FloatText& operator=(const FloatText&) = delete;

    // Adds c; when the buffer cannot grow the character is dropped and Overflowed() tells so.
    void Append(char c);
    bool Overflowed() const { return overflowed_; }
    // Empties the buffer for the next field.
    void Reset();
    // The text so far, terminated.
    const char* Text() const { return data_; }

private:
    static constexpr size_t kInitialSize = 350;
    bool Grow();

    char local_[kInitialSize] = {};
    char* data_ = local_;
    size_t capacity_ = kInitialSize;
    size_t length_ = 0;
    bool overflowed_ = false;
};

// Converts text and stores it as float, double or long double; false when no number could be made of it.
bool StoreFloat(const char* text, FloatSize size, void* dest);

}  // namespace scan
}  // namespace QoC

#endif

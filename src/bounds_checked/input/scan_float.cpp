/*
 * Collects the characters of a floating-point field in a growing terminated buffer and turns them
 * into a number with the C library. Append adds to the text and calls Grow when it is full;
 * StoreFloat then picks the conversion that fits the destination.
 */
#include "bounds_checked/input/scan_float.h"

#include <cstdlib>
#include <cstring>

#include "rotate_crop/bounds_checked.h"

namespace QoC {
namespace scan {
namespace {

constexpr size_t kLimit = 214748360;

template <typename T>
bool ConvertInto(const char* text, void* dest, T (*convert)(const char*, char**))
{
    char* end = nullptr;
    T value = convert(text, &end);
    // Only a conversion that consumed nothing fails; dest is then left untouched.
    if (end == text) {
        return false;
    }
    *static_cast<T*>(dest) = value;
    return true;
}

}  // namespace

FloatText::~FloatText()
{
    memset_s(data_, capacity_, 0, capacity_);
    if (data_ != local_) {
        free(data_);
    }
}

bool FloatText::Grow()
{
    size_t bigger = capacity_ * 2;
    // Doubling from 350 reaches 183500800 at most, since the next step, 367001600, is past the
    // limit.
    if (bigger >= kLimit) {
        return false;
    }
    char* grown = static_cast<char*>(malloc(bigger));
    if (grown == nullptr) {
        return false;
    }
    memcpy(grown, data_, length_ + 1);
    memset_s(data_, capacity_, 0, capacity_);
    if (data_ != local_) {
        free(data_);
    }
    data_ = grown;
    capacity_ = bigger;
    return true;
}

void FloatText::Append(char c)
{
    // One place stays reserved for the terminator: 350 places hold 349 characters, and the next
    // one makes the buffer grow.
    if (length_ + 1 >= capacity_ && !Grow()) {
        overflowed_ = true;
        return;
    }
    data_[length_++] = c;
    data_[length_] = '\0';
}

void FloatText::Reset()
{
    length_ = 0;
    data_[0] = '\0';
    overflowed_ = false;
}

bool StoreFloat(const char* text, FloatSize size, void* dest)
{
    // Each destination type gets its own correctly rounded conversion.
    switch (size) {
        case FloatSize::kFloat:
            return ConvertInto<float>(text, dest, strtof);
        case FloatSize::kDouble:
            return ConvertInto<double>(text, dest, strtod);
        case FloatSize::kLongDouble:
            return ConvertInto<long double>(text, dest, strtold);
    }
    return false;
}

}  // namespace scan
}  // namespace QoC

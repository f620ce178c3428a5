// The caller's buffer as the output engines fill it: characters are stored only while room remains.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_OUTPUT_SINK_H
#define ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_OUTPUT_SINK_H

#include <cstddef>

#include "rotate_crop/bounds_checked.h"

namespace QoC {
namespace Sec {

template <typename Ch>
class OutputSink {
public:
    // count is the buffer size in elements, terminator included (at least 1).
    OutputSink(Ch* buffer, size_t count) : buffer_(buffer), room_(count - 1) {}

    void Put(Ch c)
    {
        if (length_ < room_) {
            buffer_[length_++] = c;
        } else {
            full_ = true;
        }
    }

    void Pad(Ch c, size_t n)
    {
        for (; n > 0 && length_ < room_; --n) {
            buffer_[length_++] = c;
        }
        full_ = full_ || n > 0;
    }

    // The engine's result once the format is done: the length, or SEC_PRINTF_TRUNCATED with the first
    // count - 1 characters kept and terminated.
    int Finish()
    {
        buffer_[length_] = Ch(0);
        return full_ ? SEC_PRINTF_TRUNCATED : static_cast<int>(length_);
    }

    int Fail()
    {
        buffer_[0] = Ch(0);
        return SEC_PRINTF_ERROR;
    }

private:
    Ch* buffer_;
    size_t room_;
    size_t length_ = 0;
    bool full_ = false;
};

}  // namespace Sec
}  // namespace QoC

#endif

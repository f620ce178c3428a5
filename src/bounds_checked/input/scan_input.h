// The engines' view of their source: characters one at a time with one character of push-back, a count of
// the characters used so far, and a field that stops at its width.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_INPUT_H
#define ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_INPUT_H

#include <cstdint>

#include "bounds_checked/input/scan_chars.h"

namespace QoC {
namespace scan {

template <typename CharT>
class ScanInput {
public:
    explicit ScanInput(SecScanStream* stream) : stream_(stream) {}

    // The next character, or kEndOfInput; once the source has ended it is not asked again.
    long Get()
    {
        if (ended_) {
            return kEndOfInput;
        }
        long c = ScanChars<CharT>::Read(stream_);
        if (c == kEndOfInput) {
            ended_ = true;
        } else {
            ++taken_;
        }
        return c;
    }

    // Gives back the character just read (nothing for kEndOfInput).
    void Unget(long c)
    {
        if (c != kEndOfInput) {
            ScanChars<CharT>::Unread(stream_, c);
            --taken_;
        }
    }

    // Skips whitespace; false when the input ended.
    bool SkipSpace()
    {
        long c = Get();
        while (ScanChars<CharT>::IsSpace(c)) {
            c = Get();
        }
        Unget(c);
        return c != kEndOfInput;
    }

    bool Ended() const { return ended_; }
    uint64_t Taken() const { return taken_; }

private:
    SecScanStream* stream_;
    uint64_t taken_ = 0;
    bool ended_ = false;
};

// The characters of one field: at most width of them (no limit for 0).
template <typename CharT>
class ScanField {
public:
    ScanField(ScanInput<CharT>& input, int width) : input_(input), left_(width > 0 ? width : -1) {}

    // The next character of the field, or kEndOfInput when the input or the width ran out.
    long Next()
    {
        if (left_ == 0) {
            return kEndOfInput;
        }
        long c = input_.Get();
        if (c != kEndOfInput && left_ > 0) {
            --left_;
        }
        return c;
    }

    // Gives back the character that ended the field.
    void GiveBack(long c) { input_.Unget(c); }

    // The next input character whatever the width: a further byte of a multi-byte character, which belongs
    // to the character the width already counted.
    long Continue() { return input_.Get(); }

private:
    ScanInput<CharT>& input_;
    int left_;
};

}  // namespace scan
}  // namespace QoC

#endif

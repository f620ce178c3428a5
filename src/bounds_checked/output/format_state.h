// The state machine that reads an output format: nine states, nine classes of format characters.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_FORMAT_STATE_H
#define ROTATE_CROP_BOUNDS_CHECKED_OUTPUT_FORMAT_STATE_H

namespace QoC {
namespace Sec {

enum class FormatState : unsigned char { Normal, Percent, Flag, Width, Dot, Precision, Size, Type, Invalid };

// The state after reading format character c (a char or wchar_t value) in state.
FormatState NextFormatState(FormatState state, unsigned long c);

}  // namespace Sec
}  // namespace QoC

#endif

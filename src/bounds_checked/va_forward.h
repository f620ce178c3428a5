// The body every variadic public function shares: it hands its trailing arguments to its va_list twin.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_VA_FORWARD_H
#define ROTATE_CROP_BOUNDS_CHECKED_VA_FORWARD_H

#include <cstdarg>

// va_start needs the caller's own frame, so this cannot be a function. lastNamed is the last named
// parameter; the leading arguments of vaFunction follow it, and the va_list goes last.
#define SEC_RETURN_VA_CALL(lastNamed, vaFunction, ...)               \
    va_list secForwardedArgs;                                        \
    va_start(secForwardedArgs, lastNamed);                           \
    const int secResult = vaFunction(__VA_ARGS__, secForwardedArgs); \
    va_end(secForwardedArgs);                                        \
    return secResult

#endif  // ROTATE_CROP_BOUNDS_CHECKED_VA_FORWARD_H

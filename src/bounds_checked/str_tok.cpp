// Re-entrant tokenisers: all state lives in the caller's context pointer.
#include "bounds_checked/sec_checks.h"

namespace {

template <typename Ch>
bool IsDelimiter(Ch c, const Ch* delimiters)
{
    for (; *delimiters != Ch(0); ++delimiters) {
        if (*delimiters == c) {
            return true;
        }
    }
    return false;
}

// Cuts the string in place. With "a,,b" and the delimiter "," the first call returns "a" and
// leaves context at the second comma, the next skips that comma and returns "b", and a third
// returns null.
template <typename Ch>
Ch* NextToken(Ch* token, const Ch* delimiters, Ch** context)
{
    if (delimiters == nullptr || context == nullptr) {
        return nullptr;
    }
    Ch* p = token != nullptr ? token : *context;
    if (p == nullptr) {
        return nullptr;
    }
    while (*p != Ch(0) && IsDelimiter(*p, delimiters)) {
        ++p;
    }
    // Only delimiters were left. Context stays on the terminator, so further calls with a null
    // token keep returning null.
    if (*p == Ch(0)) {
        *context = p;
        return nullptr;
    }
    Ch* start = p;
    while (*p != Ch(0) && !IsDelimiter(*p, delimiters)) {
        ++p;
    }
    // A token that ends at the terminator leaves p there, so context does not pass the string's
    // end.
    if (*p != Ch(0)) {
        *p++ = Ch(0);
    }
    *context = p;
    return start;
}

}  // namespace

extern "C" {

ROTATE_CROP_EXPORT char* strtok_s(char* strToken, const char* strDelimit, char** context)
{
    return NextToken(strToken, strDelimit, context);
}

ROTATE_CROP_EXPORT wchar_t* wcstok_s(wchar_t* strToken, const wchar_t* strDelimit, wchar_t** context)
{
    return NextToken(strToken, strDelimit, context);
}

}  // extern "C"

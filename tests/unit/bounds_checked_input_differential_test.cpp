// sscanf_s and swscanf_s against the platform's sscanf and swscanf: a large generated set of formats and
// inputs with numeric, floating and string conversions must give the same result and the same bytes in
// every destination. The generator keeps out the few places where the behaviour differs on purpose (those
// are shown in the other input tests): a negative number past 2^32 into an unsigned int, a first
// conversion that is suppressed, text that stops after a sign, and float forms other than decimal text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "rotate_crop/bounds_checked.h"

namespace {

constexpr size_t kDestBytes = 4096;  // more than any generated input, also in wide characters
constexpr int kCases = 20000;

// isString tells CallSecure to pass a size after the destination pointer.
struct Slot {
    bool isString;
};

struct Case {
    std::string format;
    std::string input;
    std::vector<Slot> slots;  // one per assigned conversion
};

class Generator {
public:
    // wideStrings: string conversions get 'l' (wchar_t destinations).
    Generator(uint64_t seed, bool wideStrings) : rng_(seed), string_size_(wideStrings ? "l" : "") {}

    Case Next()
    {
        Case c;
        int kinds[3];
        int conversions = Pick(1, 3);
        // All kinds are drawn before any text is written, because an integer placed before a float
        // must already know that the float is coming. With kinds 0, 1, 2 the flag is false for the
        // whole case, the leading integer included.
        hex_prefixes_ = true;
        for (int i = 0; i < conversions; ++i) {
            kinds[i] = Pick(0, 2);
            // The platform reads "0x" as the start of a hexadecimal float, which is not a form of floating
            // text here: a field cut short by its width must never leave one for a float conversion.
            hex_prefixes_ = hex_prefixes_ && kinds[i] != 1;
        }
        for (int i = 0; i < conversions; ++i) {
            if (i > 0) {
                Separator(&c);
            }
            // Only the second and third conversions can be suppressed, each with odds of one in
            // eight.
            bool suppress = i > 0 && Pick(0, 7) == 0;
            c.format += suppress ? "%*" : "%";
            switch (kinds[i]) {
                case 0:
                    Integer(&c);
                    break;
                case 1:
                    Float(&c);
                    break;
                default:
                    String(&c);
                    break;
            }
            // A suppressed conversion takes no argument and so gets no slot. last_string_
            // describes the conversion just written, so it must be read before the next one.
            if (!suppress) {
                c.slots.push_back({last_string_});
            }
        }
        if (Pick(0, 3) == 0) {
            c.input += Pick(0, 1) ? " tail" : "?";
        }
        return c;
    }

private:
    // Both ends are included, so Pick(0, 7) == 0 holds one time in eight.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    template <size_t N>
    const char* OneOf(const char* const (&options)[N])
    {
        // Entries that appear twice in a table are drawn twice as often, as the empty strings in
        // kBlanks and Integer's kSizes are.
        return options[Pick(0, N - 1)];
    }

    void Blanks(std::string* text)
    {
        static const char* const kBlanks[] = {"", "", " ", "  ", "\t", "\n ", " \r\n"};
        *text += OneOf(kBlanks);
    }

    void Separator(Case* c)
    {
        static const char* const kFormat[] = {" ", ",", " ; ", "", ":"};
        std::string sep = OneOf(kFormat);
        c->format += sep;
        bool mismatch = Pick(0, 15) == 0;
        if (sep == " ") {
            Blanks(&c->input);
            c->input += " ";
        } else if (sep == " ; ") {
            // A blank in the format also matches no input at all, so a bare ";" satisfies " ; ".
            // With " , " the blank is skipped and the comma then stops the scan.
            c->input += mismatch ? " , " : ";";
        } else if (!sep.empty()) {
            c->input += mismatch ? "?" : sep;
        } else {
            c->input += " ";
        }
    }

    std::string Width(int most)
    {
        return Pick(0, 2) == 0 ? std::to_string(Pick(1, most)) : "";
    }

    uint64_t Magnitude()
    {
        // Draws 3 and 4 both reach the default, which shifts by 0 to 63 bits and so yields numbers
        // of widely varying length, up to the full 64 bits.
        switch (Pick(0, 4)) {
            case 0:
                return static_cast<uint64_t>(Pick(0, 1000));
            case 1:
                return rng_() & 0xFFFFFFFFu;
            case 2:
                return rng_() & 0xFFFFu;
            default:
                return rng_() >> Pick(0, 63);
        }
    }

    void Integer(Case* c)
    {
        static const char* const kTypes[] = {"d", "i", "o", "u", "x", "X"};
        static const char* const kSizes[] = {"hh", "h", "", "", "l", "ll", "j", "z", "t"};
        std::string type = OneOf(kTypes);
        std::string size = OneOf(kSizes);
        if (Pick(0, 12) == 0) {
            type = "p";  // pointer-sized hexadecimal, no size letters
            size.clear();
        }
        // A width of up to 25 can end the field before the digits do; the rest is then left for
        // the next separator or conversion, and both engines must agree on that too.
        c->format += Width(25) + size + type;
        uint64_t magnitude = Magnitude();
        int sign = Pick(0, 3);  // 0: '-', 1: '+', else none
        bool huge = Pick(0, 20) == 0;
        bool unsignedInt = size.empty() && type != "d" && type != "i" && type != "p";
        // Applies to o, u, x and X without size letters. For example, "%u" with magnitude
        // 5000000000 and a drawn minus is written without a sign, while magnitude 4294967296 keeps
        // it because the test is strict.
        if (sign == 0 && unsignedInt && (huge || magnitude > (uint64_t{1} << 32))) {
            sign = 2;
        }
        Blanks(&c->input);
        c->input += sign == 0 ? "-" : (sign == 1 ? "+" : "");
        char digits[80];
        if (huge) {
            // Up to 20 digits followed by six more usually overflow 64 bits. This branch comes
            // before the choice of base, so the digits are decimal for every type, and under "o"
            // the field ends at the first 8 or 9.
            std::snprintf(digits, sizeof(digits), "%llu%06d", static_cast<unsigned long long>(rng_()), Pick(0, 999999));
        } else if (type == "o" || (type == "i" && Pick(0, 3) == 0)) {
            // The leading 0 makes "i" choose octal: magnitude 8 becomes "010" and reads back as 8.
            std::snprintf(digits, sizeof(digits), "0%llo", static_cast<unsigned long long>(magnitude));
        } else if (type == "x" || type == "X" || type == "p" || (type == "i" && hex_prefixes_ && Pick(0, 2) == 0)) {
            // For "i" the prefix is required, since it alone selects base 16; for x, X and p it is
            // optional and is added half the time when allowed.
            const char* prefix = hex_prefixes_ && (type == "i" || Pick(0, 1)) ? (Pick(0, 1) ? "0x" : "0X") : "";
            std::snprintf(digits, sizeof(digits), Pick(0, 1) ? "%s%llx" : "%s%llX", prefix,
                          static_cast<unsigned long long>(magnitude));
        } else {
            std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(magnitude));
        }
        c->input += digits;
        last_string_ = false;
    }

    void Float(Case* c)
    {
        static const char* const kTypes[] = {"e", "f", "g", "E", "G"};
        static const char* const kSizes[] = {"", "l", "L"};
        std::string mantissa = Pick(0, 2) == 0 ? "-" : (Pick(0, 3) == 0 ? "+" : "");
        mantissa += std::to_string(Pick(0, 1) ? Pick(0, 99999) : Pick(0, 9));
        if (Pick(0, 1)) {
            mantissa += "." + std::to_string(Pick(0, 999999));
        }
        if (Pick(0, 20) == 0) {
            mantissa = std::string(static_cast<size_t>(Pick(1, 400)), '7') + "." + std::string(static_cast<size_t>(Pick(1, 400)), '3');
        }
        std::string exponent;
        if (Pick(0, 2) == 0) {
            exponent = std::string(Pick(0, 1) ? "e" : "E") + (Pick(0, 1) ? "-" : (Pick(0, 1) ? "+" : "")) +
                       std::to_string(Pick(0, 320));
        }
        // A width may cut the mantissa anywhere after its first digit, never inside the exponent.
        std::string width;
        if (Pick(0, 3) == 0) {
            size_t firstDigit = mantissa.find_first_of("0123456789");
            width = std::to_string(Pick(static_cast<int>(firstDigit) + 1, static_cast<int>(mantissa.size())));
        }
        c->format += width + OneOf(kSizes) + OneOf(kTypes);
        Blanks(&c->input);
        c->input += mantissa + exponent;
        last_string_ = false;
    }

    std::string Word(int length, const char* alphabet)
    {
        std::string word;
        size_t n = std::strlen(alphabet);
        for (int i = 0; i < length; ++i) {
            word += alphabet[Pick(0, static_cast<int>(n) - 1)];
        }
        return word;
    }

    void String(Case* c)
    {
        static const char* const kSets[] = {"[a-z]", "[^ ]", "[0-9a-f]", "[^,;]", "[]abc]", "[-xyz]", "[abc-]",
                                            "[^]x]", "[a-cx-z]", "[^0-9]"};
        switch (Pick(0, 2)) {
            case 0:
                c->format += Width(30) + string_size_ + "s";
                // Only "s" skips leading whitespace; "c" and sets would take the blanks as data,
                // so the other two branches add none.
                Blanks(&c->input);
                c->input += Word(Pick(1, 20), "abcXYZ19_-!#.]");
                break;
            case 1: {
                int width = Pick(1, 10);
                // "c" without a width reads one character, so a width of 1 may be left out. The
                // input receives exactly as many characters as the field asks for.
                c->format += ((width == 1 && Pick(0, 1)) ? "" : std::to_string(width)) + string_size_ + "c";
                c->input += Word(width, "ab c\t,9");
                break;
            }
            default:
                c->format += Width(30) + string_size_ + OneOf(kSets);
                // The alphabet holds characters outside many of the sets, so a field may stop
                // early or fail on its first character.
                c->input += Word(Pick(1, 20), "abcdefxyz-] ,;19");
                break;
        }
        last_string_ = true;
    }

    std::mt19937_64 rng_;
    std::string string_size_;
    bool hex_prefixes_ = true;
    bool last_string_ = false;
};

// Destinations, filled with a pattern so that every byte either engine writes shows.
struct Destinations {
    // One row per slot; three rows suffice because Next writes at most three conversions.
    unsigned char bytes[3][kDestBytes];
    Destinations() { std::memset(bytes, 0x5A, sizeof(bytes)); }
};

// Calls the checked function with one pointer per slot and, after each string destination, its size.
template <size_t I, typename Fn, typename... Args>
int CallSecure(Fn fn, const std::vector<Slot>& slots, Destinations& d, Args... args)
{
    // The compile-time limit ends the template recursion, and the run-time test picks how many
    // pointers are passed. For a number followed by a string, the call becomes fn(row 0, row 1,
    // 4096).
    if constexpr (I < 3) {
        if (I < slots.size()) {
            void* dest = d.bytes[I];
            if (slots[I].isString) {
                return CallSecure<I + 1>(fn, slots, d, args..., dest, static_cast<unsigned>(kDestBytes));
            }
            return CallSecure<I + 1>(fn, slots, d, args..., dest);
        }
    }
    return fn(args...);
}

// The same recursion without sizes, since the standard functions take only pointers.
template <size_t I, typename Fn, typename... Args>
int CallPlatform(Fn fn, const std::vector<Slot>& slots, Destinations& d, Args... args)
{
    if constexpr (I < 3) {
        if (I < slots.size()) {
            void* dest = d.bytes[I];
            return CallPlatform<I + 1>(fn, slots, d, args..., dest);
        }
    }
    return fn(args...);
}

// Converts character by character, which is enough because the generator writes only ASCII.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// run returns the checked function's result and stores the platform's in its last argument. The
// loop ends after ten mismatches, so a broad failure does not flood the output.
template <typename Runner>
void Compare(uint64_t seed, bool wideStrings, Runner run)
{
    Generator generator(seed, wideStrings);
    int mismatches = 0;
    for (int i = 0; i < kCases && mismatches < 10; ++i) {
        Case c = generator.Next();
        Destinations secure;
        Destinations platform;
        int expected = 0;
        int got = run(c, secure, platform, &expected);
        // Both sides start from the same pattern and all three rows are compared, so a write to a
        // slot that the other engine left alone also counts as a mismatch.
        bool same = got == expected && std::memcmp(secure.bytes, platform.bytes, sizeof(secure.bytes)) == 0;
        if (!same) {
            ++mismatches;
            // The offset runs across the rows: 4100 is byte 4 of the second one. If only the
            // results differ, it ends at 12288, the total size.
            size_t at = 0;
            while (at < sizeof(secure.bytes) && secure.bytes[at / kDestBytes][at % kDestBytes] ==
                                                    platform.bytes[at / kDestBytes][at % kDestBytes]) {
                ++at;
            }
            ADD_FAILURE() << "format \"" << c.format << "\" input \"" << c.input << "\": " << got << " vs "
                          << expected << ", first different byte " << at;
        }
    }
}

TEST(BoundsCheckedInputDifferential, NarrowMatchesThePlatform)
{
    // The lambdas bind input and format, so the recursion only has to append destinations to a
    // variadic call.
    Compare(0x5eed0001, false, [](const Case& c, Destinations& secure, Destinations& platform, int* expected) {
        const char* in = c.input.c_str();
        const char* fmt = c.format.c_str();
        *expected = CallPlatform<0>([&](auto... a) { return std::sscanf(in, fmt, a...); }, c.slots, platform);
        return CallSecure<0>([&](auto... a) { return sscanf_s(in, fmt, a...); }, c.slots, secure);
    });
}

TEST(BoundsCheckedInputDifferential, WideMatchesThePlatform)
{
    // Standard swscanf stores char for a plain "%s", so wide strings are requested to give the
    // formats an "l" and the destinations wchar_t.
    Compare(0x5eed0002, true, [](const Case& c, Destinations& secure, Destinations& platform, int* expected) {
        // The widened strings are named variables because both calls use pointers into them.
        std::wstring input = Widen(c.input);
        std::wstring format = Widen(c.format);
        const wchar_t* in = input.c_str();
        const wchar_t* fmt = format.c_str();
        *expected = CallPlatform<0>([&](auto... a) { return std::swscanf(in, fmt, a...); }, c.slots, platform);
        return CallSecure<0>([&](auto... a) { return swscanf_s(in, fmt, a...); }, c.slots, secure);
    });
}

}  // namespace

// Tables of cases as parameterised tests: each row carries a `name`, which becomes the test's name
// (Table/Suite.Test/name), so that a failing case can be run alone with --gtest_filter or ctest -R.
#ifndef ROTATE_CROP_TESTS_NAMED_CASES_H
#define ROTATE_CROP_TESTS_NAMED_CASES_H

#include <string>
#include <tuple>

#include "platform/frame_layout.h"

namespace rctest {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return info.param.name;
    }
};

// A test-name word for a text of a table (a format, an input, a row's description): letters and digits
// stay, the rest is spelt out, so that names stay unique. Commas and colons separate words only.
inline std::string Identifier(const std::string& text)
{
    static const struct {
        char c;
        const char* word;
    } kSpelt[] = {{'-', "minus"}, {'+', "plus"}, {'.', "dot"}, {' ', "_"}, {'*', "skip"},
                  {'[', "set"},   {']', "end"},  {'=', "is"},  {',', ""},  {':', ""}};
    std::string out;
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += c;
            continue;
        }
        if (c == '%') {
            out += out.empty() ? "" : "_";  // a conversion's sign, kept only between two
            continue;
        }
        const char* word = "x";
        for (const auto& s : kSpelt) {
            word = s.c == c ? s.word : word;
        }
        out += word;
    }
    return out.empty() ? "empty" : out;
}

// For tables of conversions: "<format>_on_<input>".
struct FormatOnInput {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return Identifier(info.param.format) + "_on_" + Identifier(info.param.input);
    }
};

// The two frame formats, as a table of their own.
struct NamedFormat {
    const char* name;
    rc::FrameFormat format;
    bool Yuv() const { return format == rc::FrameFormat::kNv12; }
};
inline const NamedFormat kFormats[] = {{"luma", rc::FrameFormat::kLuma}, {"nv12", rc::FrameFormat::kNv12}};

// For tables crossed with each other (::testing::Combine of two): "<first>_<second>".
struct PairName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    }
};

}  // namespace rctest

#endif

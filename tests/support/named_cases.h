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

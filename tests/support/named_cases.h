// Tables of cases as parameterised tests: each row carries a `name`, which becomes the test's name
// (Table/Suite.Test/name), so that a failing case can be run alone with --gtest_filter or ctest -R.
#ifndef ROTATE_CROP_TESTS_NAMED_CASES_H
#define ROTATE_CROP_TESTS_NAMED_CASES_H

#include <string>

namespace rctest {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return info.param.name;
    }
};

}  // namespace rctest

#endif

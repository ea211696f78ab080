// The name generator of the parameterised tests whose cases carry a `name`:
// INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, testing::ValuesIn(kCases), ParamName());
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quorl {

struct ParamName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& case_info) const {
    return std::string(case_info.param.name);
  }
};

}  // namespace quorl

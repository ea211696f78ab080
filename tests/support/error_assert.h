// EXPECT_QUORL_ERROR(statement, number, source, description): the statement
// raises quorl::Error with exactly that number, source and description.
// Pass an empty source or description to skip checking that value.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "quorl/frame/error.h"

// A flag set in the handler and checked after it makes a statement that raises nothing fail, with
// its own text in the message. Exceptions of other types are not caught and leave the macro. The
// checks are EXPECTs, so a mismatch does not stop the test. Source and description are evaluated
// again for the comparison when not empty, so pass expressions without side effects. The do-while
// makes the whole a single statement.
#define EXPECT_QUORL_ERROR(statement, number, source, description)           \
  do {                                                                       \
    bool quorl_raised_ = false;                                              \
    try {                                                                    \
      statement;                                                             \
    } catch (const ::quorl::Error& quorl_e_) {                               \
      quorl_raised_ = true;                                                  \
      EXPECT_EQ(quorl_e_.Number(), static_cast<int32_t>(number));            \
      if (!std::string(source).empty()) {                                    \
        EXPECT_EQ(quorl_e_.Source(), source);                                \
      }                                                                      \
      if (!std::string(description).empty()) {                               \
        EXPECT_EQ(quorl_e_.Description(), description);                      \
      }                                                                      \
    }                                                                        \
    EXPECT_TRUE(quorl_raised_) << "expected quorl::Error from: " #statement; \
  } while (0)

/*
 * Turns a failed conversion into a plain false, and moves a counter beyond a number already in
 * use.
 */
#include "curriculum/course_numbering.h"

#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl::curriculum {

bool NumericValue(const std::string& text, double& value) {
  try {
    value = ToDouble(text);
    return true;
  } catch (const Error&) {
    return false;
  }
}

void RaiseCounterPast(int32_t& counter, double number) {
  // A counter of 2 and the number 2.5 give 3.5, which rounds to 4.
  if (number >= static_cast<double>(counter)) counter = RoundToLong(number + 1.0);
}

}  // namespace quorl::curriculum

// The numbering rule shared by courses and sections: identifiers made by
// AddCourse and AddSection are the decimal text of a 32-bit counter, and
// loading raises the counter past every numeric identifier read.
#pragma once

#include <cstdint>
#include <string>

namespace quorl::curriculum {

// True and the value when `text` reads as a number (the reading of
// quorl::ToDouble); false otherwise.
bool NumericValue(const std::string& text, double& value);

// When `number` is at least `counter`, the counter becomes number + 1 taken
// to the nearest whole number (halves to even). Raises overflow (6) when that
// does not fit in 32 bits.
void RaiseCounterPast(int32_t& counter, double number);

}  // namespace quorl::curriculum

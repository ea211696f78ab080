/*
 * Keeps an index with its answer; SetValues overwrites both as given and returns true.
 */
#include "quorl/assessment/dialog_box.h"

#include "quorl/frame/class_table.h"

namespace quorl {

bool DialogBox::SetValues(int16_t pIndex, const std::string& pAnswer) {
  Index = pIndex;
  Answer = pAnswer;
  return true;
}

}  // namespace quorl

using quorl::DialogBox;
QUORL_REGISTER_CLASS(DialogBox)

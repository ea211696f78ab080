// quorl::DialogBox is the dialog box a simulation player expects at one step
// of a question: the player's index number for it and the expected answer
// text. A question holds its dialog boxes in Question::DialogBoxes(), keyed by
// the step text.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <cstdint>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT DialogBox : public Object {
 public:
  const char* ClassName() const override { return "DialogBox"; }

  // The number given by the entry's `index` attribute; its meaning belongs
  // to the player.
  int16_t Index = 0;
  // The expected answer text.
  std::string Answer;

  // Sets Index and Answer; always returns true.
  bool SetValues(int16_t pIndex, const std::string& pAnswer);
};

}  // namespace quorl

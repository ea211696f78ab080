// The question-pool document as text. One writer serves QuestionPool::Save
// (the whole document, indented for a local file and raw for the object
// server, as every document of the library is stored) and
// QuestionPool::SaveToXMLNode (the question elements, raw, parsed into the
// given node), so the two cannot disagree. The text is byte for byte what
// pugixml writes for the same DOM, escaping included.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "quorl/assessment/question_pool.h"

namespace quorl {

class QuestionPoolText {
 public:
  // The XML declaration and the `questionPool` element with every question.
  static std::string Document(const QuestionPool& pool, bool indent);
  // The `question` elements only, raw.
  static std::string Questions(const QuestionPool& pool);

 private:
  class Writer;
  // The items of one asset list: its collection once the host has asked for
  // it, otherwise what the load left pending.
  template <class Fn>
  static void ForEachText(const Question& q, Question::AssetList list,
                          const std::shared_ptr<Question::TextList>& items, Fn&& fn);
  template <class Fn>
  static void ForEachStep(const Question& q, Question::AssetList list,
                          const std::shared_ptr<Question::StepTexts>& items, Fn&& fn);
  static void WriteQuestions(Writer& w, const QuestionPool& pool, int depth);
  static void WriteQuestion(Writer& w, const Question& q, int depth);
};

}  // namespace quorl

// The question-pool document, stated once for the platform's two writers:
// QuestionPool::Save writes it as text (indented for a local file, raw for
// the object server) and QuestionPool::SaveToXMLNode as DOM nodes. The text
// is byte for byte what serializing those nodes gives, escaping included.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "quorl/assessment/question_pool.h"

namespace quorl {

// Hidden: the class around it is exported, this part of it is not.
struct __attribute__((visibility("hidden"))) QuestionPool::Document {
  // Load: the pool read straight from the conforming parser's events, as
  // LoadFromXMLNode reads the DOM (the same questions, checks and errors),
  // into a list of its own whose questions join the pool's at the end. A
  // document that proves not to be well-formed leaves the pool as it was;
  // one whose question raises leaves it as the DOM reading would (the
  // questions before it added).
  static bool Load(QuestionPool& pool, const std::string& filename, const Variant& objectives,
                   const Variant& taskPool);
  class Events;

  // The XML declaration and the `questionPool` element with every question.
  static std::string Text(const QuestionPool& pool, bool indent);
  // The `question` elements appended to `node`; all of them or, when one
  // raises, none.
  static void AppendQuestions(const QuestionPool& pool, pugi::xml_node node);

  template <class W>
  static void WriteQuestions(W& w, const QuestionPool& pool);
  // A `question` element's children.
  template <class W>
  static void WriteQuestion(W& w, const Question& q);
};

}  // namespace quorl

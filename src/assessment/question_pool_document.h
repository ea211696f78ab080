// The question-pool document, stated once for the platform's two writers:
// QuestionPool::Save writes it as text (indented for a local file, raw for
// the object server) and QuestionPool::SaveToXMLNode as DOM nodes. The text
// is byte for byte what serializing those nodes gives, escaping included.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_set>

#include "quorl/assessment/question_pool.h"
#include "quorl/frame/variant.h"

namespace quorl::assessment {

// Load: the pool read straight from the conforming parser's events, as
// LoadFromXMLNode reads the DOM (the same questions, checks and errors),
// into a list of its own whose questions join the pool's at the end. A
// document that proves not to be well-formed leaves the pool as it was; one
// whose question raises leaves it as the DOM reading would (the questions
// before it added).
bool LoadQuestionPool(QuestionPool& pool, const std::string& filename, const Variant& objectives,
                      const Variant& taskPool);

// The XML declaration and the `questionPool` element with every question.
std::string QuestionPoolDocumentText(const QuestionPool& pool, bool indent);
// The `question` elements appended to `node`; all of them or, when one
// raises, none.
void AppendQuestions(const QuestionPool& pool, pugi::xml_node node);

// The private members of QuestionPool that its document reaches; accessors
// only.
struct QuestionPoolPrivate {
  // The questions held, or null when the pool never made its collection.
  static const QuestionPool::QuestionList* HeldQuestions(const QuestionPool& pool) {
    return pool.Questions_.get();
  }
  static void AddModule(QuestionPool& pool, const std::string& module,
                        std::unordered_set<std::string_view>& listed) {
    pool.AddModule(module, listed);
  }
};

}  // namespace quorl::assessment

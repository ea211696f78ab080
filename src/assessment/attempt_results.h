// Internal: the lighter read of an exam attempt that the summary counting
// uses. It is Exam.LoadFromXMLNode's own reading in a mode that builds only
// what a count of results needs: a question the count holds already is
// neither built nor cloned again for every attempt that references it.
#pragma once

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "quorl/assessment/exam.h"

namespace quorl::assessment {

// A question reference of an attempt that stands (it resolved, and its ID
// had not come before in the attempt), in document order.
struct TakenQuestion {
  // The question the known collection holds under the reference's ID
  // (shared, never changed by the read), or else the attempt's own
  // question, built as a full load builds it.
  std::shared_ptr<Question> question;
  bool known = false;
  // The Correct value the attempt's question has, or would have had.
  int16_t correct = 0;
};

// The results of attempts read against the questions `known` holds.
class AttemptResults {
 public:
  explicit AttemptResults(const Exam::QuestionList& known) : known_(known) {}

  // Reads `examNode` into `attempt` as Exam.LoadFromXMLNode does (the same
  // fields, errors and result), except that a reference whose ID `known`
  // holds builds no question (the attempt's Questions holds the known one
  // under that ID, and the read changes nothing of it, nor gives it a
  // remediation text) and that no assignment is built. Taken then lists the
  // references that stand, in order.
  bool LoadFromXMLNode(Exam& attempt, pugi::xml_node examNode, const Variant& thePool,
                       const std::string& filename);
  // Fetches the document as Exam.Load does, then reads it as above.
  bool Load(Exam& attempt, const std::string& filename, const Variant& thePool);

  // The standing references of the last read.
  const std::vector<TakenQuestion>& Taken() const { return taken_; }

 private:
  const Exam::QuestionList& known_;
  std::vector<TakenQuestion> taken_;  // kept from read to read for its room
};

}  // namespace quorl::assessment

// quorl::QuestionPool is the keyed set of all questions of a title, read from
// one question-pool document (root `questionPool`). Each question names an
// objective and a task by identifier; the load resolves them against loaded
// Objectives and TaskPool objects, or, given Variant::Null(), makes
// placeholder objects that hold only the identifier. The load validates each
// question's simulation assets and stops with a numbered error (the object-error
// base plus 641..653) naming the offending question.
//
// Loads add: neither Questions nor the module list is emptied first, so
// loading the same document twice fails at its first question (653). A raised
// error ends the load; questions completed before it stay.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_set>

#include "quorl/assessment/question.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

namespace assessment {
struct QuestionPoolPrivate;
}  // namespace assessment

class QUORL_EXPORT QuestionPool : public Object {
 public:
  using QuestionList = Collection<std::shared_ptr<Question>>;
  using TextList = Collection<std::string>;

  const char* ClassName() const override { return "QuestionPool"; }

  // Each question under the key equal to its ID (case ignored). Created on
  // first use; never null.
  std::shared_ptr<QuestionList> Questions() const;
  void SetQuestions(std::shared_ptr<QuestionList> value);

  // A new collection with the distinct modules of the loaded questions, in
  // first-seen order, each under itself as key.
  std::shared_ptr<TextList> GetModules() const;
  // A new collection holding a clone of every question whose Module equals
  // moduleName exactly (case-sensitive), in pool order, keyed by ID. Raises
  // base+650 when two such questions have IDs differing only in case.
  std::shared_ptr<QuestionList> GetQuestionsByModule(const std::string& moduleName) const;

  // Fetches the document (object URL: the load request, ObjName
  // "QuestionPool"; otherwise a local file) and loads it with
  // LoadFromXMLNode. False when it could not be fetched or parsed (the pool
  // is unchanged); raises the load's validation errors; raises when a
  // request cannot be carried out.
  //
  // `objectives` is an Objectives object or Variant::Null(); `taskPool` is a
  // TaskPool object or Variant::Null(). Any other value makes the first
  // reference that needs it fail as invalid (641 / 642).
  bool Load(const std::string& filename, const Variant& objectives, const Variant& taskPool);
  // Reads every child node of `root` as one question and adds it. Returns
  // true; raises the errors described above.
  bool LoadFromXMLNode(pugi::xml_node root, const Variant& objectives, const Variant& taskPool);

  // Writes the pool document (root `questionPool`) to a local file or the
  // object server. Returns true, also when the server replied with a message
  // (which is shown). Raises when the request or the write fails.
  bool Save(const std::string& filename);
  // Appends one `question` element per question, in collection order, to
  // `thePool`. Returns true.
  bool SaveToXMLNode(pugi::xml_node thePool) const;

 private:
  // The library's document of the pool reaches the questions held and adds
  // the modules of those it reads.
  friend struct assessment::QuestionPoolPrivate;

  void AddModule(const std::string& module, std::unordered_set<std::string_view>& listed);

  mutable std::shared_ptr<QuestionList> Questions_;
  std::shared_ptr<TextList> modules_;
};

}  // namespace quorl

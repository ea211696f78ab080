/*
 * Lists, loads, checks and saves lesson documents through the store layer. LessonObjType selects
 * the document kind passed to each store call, so it must be set before loading, listing or
 * saving. Loading first fills a LessonRead and then applies it to the lesson; saving writes the
 * lesson through WriteLesson, as SaveToXMLNode does too. The student listing filters by file name
 * and, on request, loads each remaining lesson to see whether it is complete.
 */
#include "quorl/lessons/lesson.h"

#include <string_view>
#include <utility>

#include "frame/text.h"
#include "lessons/lesson_access.h"
#include "lessons/lesson_document.h"
#include "lessons/lesson_reading.h"
#include "platform/xml.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/date.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
#include "store/persist.h"
#include "store/title_listing.h"

namespace quorl {

namespace {

// A non-empty reply to a save makes Lesson.Save false.
constexpr store::DocumentKind kLessonKind{"Lesson", "lesson", store::Form::Full, /*reply_fails_save=*/true};
constexpr store::DocumentKind kTextbookLessonKind{"TextbookLesson", "lesson", store::Form::Full,
                                                  /*reply_fails_save=*/true};

// Every type other than the textbook one uses the plain lesson kind.
const store::DocumentKind& KindOf(LessonObjTypes type) {
  return type == LessonObjTypes::LessonObjType_Textbook ? kTextbookLessonKind : kLessonKind;
}

}  // namespace

std::string LessonFileNameOf(const std::string& filename) {
  // Base name + "." + extension is the last path component itself, with a
  // dot added when it has none; found in place, without the pieces.
  std::string_view part = filename;
  // When nothing is found, rfind returns npos, and npos + 1 wraps to 0, so nothing is removed. The
  // next line relies on the same wrap.
  if (IsURL(part)) part.remove_prefix(part.rfind('/') + 1);
  part.remove_prefix(part.find_last_of("/\\") + 1);
  std::string name(part);
  if (part.find('.') == std::string_view::npos) name += '.';
  return name;
}

bool LessonNameMatchesType(const std::string& name, LessonTypes lessonType) {
  switch (lessonType) {
    case LessonTypes::All:
      return name.find("_qvl") != std::string::npos && frame::EndsWith(name, ".xml");
    case LessonTypes::Raw:
      return frame::EndsWith(name, "_qvl.xml");
    case LessonTypes::Student:
      // "unit1_qvl_7.xml" matches. The last test turns away names such as "a_qvl_b_qvl.xml", which
      // contain "_qvl_" but count as Raw, so no name is both Raw and Student.
      return name.find("_qvl_") != std::string::npos && frame::EndsWith(name, ".xml") &&
             !frame::EndsWith(name, "_qvl.xml");
  }
  // Reached only by a value that is none of the enumerators.
  return false;
}

std::shared_ptr<Lesson::AssignmentList> Lesson::LessonAssignments() {
  // The list is made on first use, so callers may dereference the result without a test. Setting a
  // null list therefore means a fresh empty one at the next call.
  if (!LessonAssignments_) LessonAssignments_ = std::make_shared<AssignmentList>();
  return LessonAssignments_;
}

void Lesson::SetLessonAssignments(std::shared_ptr<AssignmentList> value) {
  LessonAssignments_ = std::move(value);
}

std::shared_ptr<Lesson::TaskList> Lesson::Tasks() {
  // Created on demand like the assignments; CalcLessonComplete depends on this when it
  // dereferences Tasks() directly.
  if (!Tasks_) Tasks_ = std::make_shared<TaskList>();
  return Tasks_;
}

void Lesson::SetTasks(std::shared_ptr<TaskList> value) { Tasks_ = std::move(value); }

std::shared_ptr<TitleFilenameCollection> Lesson::GetLessons(const std::string& Directory,
                                                            LessonTypes lessonType) {
  // The type is used twice: as a number in the query text and, captured by value, in the name
  // filter, which applies LessonNameMatchesType.
  const store::Listing listing{
      "Lesson.GetLessons",
      KindOf(LessonObjType).obj_name,
      "&LessonType=" + IntText(static_cast<int32_t>(lessonType)),
      store::Form::Full,
      [lessonType](const std::string& name) { return LessonNameMatchesType(name, lessonType); },
      "Lesson",
      store::ReplyDirectory::Argument};
  return store::ListTitles(Directory, listing);
}

std::shared_ptr<TitleFilenameCollection> Lesson::GetStudentLessons(const std::string& Directory,
                                                                   const std::string& StudentID,
                                                                   bool completed_only,
                                                                   const Variant& taskPool) {
  auto lessons = GetLessons(Directory, LessonTypes::Student);
  // The leading "_qvl_" keeps identifiers apart: for "7" the ending is "_qvl_7.xml", which does
  // not occur in "unit1_qvl_17.xml".
  const std::string ending = "_qvl_" + StudentID + ".xml";
  auto result = std::make_shared<TitleFilenameCollection>();
  for (const auto& record : *lessons) {
    // An empty StudentID keeps the lessons of all students. This cheap name test runs first, so
    // lessons of other students are not loaded.
    if (!StudentID.empty() && record->filename.find(ending) == std::string::npos) continue;
    // Directory and file name are joined without a separator, so Directory must end with one when
    // completed_only is set.
    if (completed_only && !CalcLessonFileComplete(Directory + record->filename, taskPool)) continue;
    result->Add(record);
  }
  return result;
}

bool Lesson::CalcLessonFileComplete(const std::string& filename, const Variant& taskPool) {
  Lesson lesson;
  // A lesson that cannot be loaded counts as not complete, which drops it from a completed-only
  // listing.
  if (!lesson.Load(filename, taskPool)) return false;
  return lesson.CalcLessonComplete();
}

// A lesson without tasks counts as complete here, whereas CheckLessonSavable reports false for an
// empty list.
bool Lesson::CalcLessonComplete() {
  bool complete = true;
  for (const auto& task : *Tasks()) {
    if (!task) RaiseRuntime(errc::kObjectNotSet, "an item of Tasks is nothing", "Lesson.CalcLessonComplete");
    // The year 1899 marks a task as not done. The loop still goes on, so a null item later in the
    // list is raised in any case.
    if (task->CompletionDate.Year() == 1899) complete = false;
  }
  return complete;
}

bool Lesson::Load(const std::string& filename, const Variant& taskPool) {
  // Read straight from the parser's events; applied only once the document
  // proved well-formed, so a document that is not leaves the lesson as it was.
  lessons::LessonRead read;
  // events keeps filling read while the document is parsed, so read is declared first and outlives
  // it.
  lessons::LessonEvents events(read);
  if (!store::FetchEvents(KindOf(LessonObjType), filename, events)) return false;
  Access::LoadFromRead(*this, read, taskPool, filename);
  return true;
}

// Returns true whenever it returns; a failure can reach the caller only as an exception.
bool Lesson::LoadFromXMLNode(pugi::xml_node lessonNode, const Variant& taskPool,
                             const std::string& filename) {
  xml::RequireNode(lessonNode, "Lesson.LoadFromXMLNode");
  lessons::LessonRead read;
  lessons::ReadLessonNode(lessonNode, read);
  lessons::ApplyLesson(*this, read, taskPool, filename);
  return true;
}

// The result tells whether every task is done, not whether the lesson can be saved. A null task or
// assignment is what prevents saving, and it is reported by raising with the caller's source name.
bool lessons::CheckLessonSavable(const Lesson::TaskList& tasks, const Lesson::AssignmentList& assignments,
                                 const char* source) {
  // Starts false for an empty list, so a lesson without tasks is never reported as done.
  bool all_done = tasks.Count() > 0;
  for (const auto& task : tasks) {
    if (!task) RaiseRuntime(errc::kObjectNotSet, "an item of Tasks is nothing", source);
    if (task->CompletionDate == Date()) all_done = false;
  }
  for (const auto& assignment : assignments) {
    if (!assignment) RaiseRuntime(errc::kObjectNotSet, "an item of LessonAssignments is nothing", source);
  }
  return all_done;
}

bool Lesson::SaveToXMLNode(pugi::xml_node lessonNode) {
  xml::RequireNode(lessonNode, "Lesson.SaveToXMLNode");
  xml::DomWriter w(lessonNode, "Lesson.SaveToXMLNode");
  w.AllOrNothing([&] { lessons::WriteLesson(w, *this); });
  return true;
}

bool Lesson::Save(const std::string& filename, bool deleteOldIfChanged) {
  // Set before the store is tried, so the lesson keeps the new name even when storing fails and
  // Save returns false.
  LessonFilename = LessonFileNameOf(filename);
  const store::DocumentKind& kind = KindOf(LessonObjType);
  const bool url = IsURL(filename);
  // The document text straight from the lesson: the text the serializer
  // makes of the DOM SaveToXMLNode builds, without building that DOM.
  std::string text = store::DocumentText(kind.root, /*indent=*/!url, "Lesson.Save",
                                         [&](xml::TextWriter& w) { lessons::WriteLesson(w, *this); });

  // Only a URL gets its last part replaced by the derived name. A local path is used exactly as
  // given, without the dot that LessonFileNameOf may add.
  std::string target = url ? store::WithFileName(filename, LessonFilename) : filename;
  bool result = store::StoreText(kind, target, text);
  // The old document is deleted only after the new one is stored, so a failed save leaves it in
  // place. The outcome of the deletion does not change the result.
  if (result && store::ShouldDeleteOld(deleteOldIfChanged, load_name_, filename, target)) Delete(load_name_);
  return result;
}

bool Lesson::Delete(const std::string& filename) {
  return store::DeleteDocument(KindOf(LessonObjType), filename);
}

QUORL_REGISTER_CLASS(Lesson)

}  // namespace quorl

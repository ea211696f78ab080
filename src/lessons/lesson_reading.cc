/*
 * Gathers lesson, tutorial and menu documents into plain records of text, and turns a lesson's
 * record into objects. The DOM functions look elements up by name; the event classes rebuild the
 * same records from element depths, keeping a pointer to the string that currently receives text.
 * Both ways have to choose the same elements, such as the first title but every assignment, or one
 * document would load differently. ApplyLesson comes last and moves strings out of the record, so
 * a record serves for one application.
 */
#include "lessons/lesson_reading.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/xml.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/date.h"

namespace quorl::lessons {

namespace {

bool Named(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

// The attribute `upper`, or `lower` when `upper` is absent, through
// `find` (the value of an attribute, or null).
template <class Find>
void AttrEitherCase(Given& given, const char* upper, const char* lower, Find&& find) {
  // Presence decides, not content: an upper-case attribute that is there but empty still wins, so
  // ID="" hides id="7".
  if (const char* value = find(upper)) return given.Set(value);
  if (const char* value = find(lower)) given.Set(value);
}

// A DOM child read into `given`: the first element `name` of `node`.
void ReadChild(pugi::xml_node node, const char* name, Given& given) {
  given.has = xml::ReadText(node, name, given.text);
}

}  // namespace

// ---------------------------------------------------------------------------
// From a DOM.

void ReadLessonNode(pugi::xml_node lesson, LessonRead& read) {
  const auto find = [&](const char* name) -> const char* {
    pugi::xml_attribute a = lesson.attribute(name);
    // pugixml gives an empty string as the value of a missing attribute, so the handle is tested
    // to report absence as null.
    return a ? a.value() : nullptr;
  };
  AttrEitherCase(read.id, "ID", "id", find);
  AttrEitherCase(read.external_id, "EXTERNAL_ID", "external_id", find);
  AttrEitherCase(read.completed, "COMPLETED", "completed", find);
  ReadChild(lesson, "title", read.title);
  ReadChild(lesson, "source", read.source);
  for (pugi::xml_node ref : xml::Elements(xml::FirstElement(lesson, "taskList"), "taskRef")) {
    LessonRead::TaskRef& r = read.task_refs.emplace_back();
    xml::AssignText(ref, r.id);
    if (pugi::xml_attribute a = ref.attribute("completed")) r.completed.Set(a.value());
  }
  for (pugi::xml_node e : xml::Elements(lesson, "lessonAssignment")) {
    LessonRead::Assignment& a = read.assignments.emplace_back();
    ReadChild(e, "lessonRef", a.lesson_ref);
    ReadChild(e, "classRef", a.class_ref);
    ReadChild(e, "sectionRef", a.section_ref);
  }
}

void ReadTutorialNode(pugi::xml_node tutorial, TutorialRead& read) {
  if (pugi::xml_attribute a = tutorial.attribute("type")) read.type.Set(a.value());
  if (pugi::xml_attribute a = tutorial.attribute("spacer")) read.spacer.Set(a.value());
  ReadChild(tutorial, "title", read.title);
  pugi::xml_node list = xml::FirstElement(tutorial, "lessonList");
  // Kept apart from the files because ApplyTutorial stops early when the element is missing, not
  // when it is empty.
  read.has_list = bool(list);
  for (pugi::xml_node file : xml::Elements(list, "lessonFile"))
    xml::AssignText(file, read.files.emplace_back());
}

// ---------------------------------------------------------------------------
// From the events. An element's text is all the text below it: captured
// from its start to its end, whatever elements it holds.

void LessonEvents::Begin(std::size_t bytes) {
  // Room for the references of a lesson that is mostly its task list (a
  // reference takes at least 24 bytes of the document).
  read_.task_refs.reserve(read_.task_refs.size() + bytes / 24);
}

// Depth 1 is the lesson, 2 its children, 3 the children of a task list or an assignment. For a
// taskRef holding t1 inside the first taskList, the start at depth 3 adds a reference and aims
// capture_ at its id, and Text then appends t1 there.
void LessonEvents::StartElement(int depth, const char* name, const char** attributes) {
  if (capture_) return;  // inside an element whose text is gathered
  if (depth == 1) {
    const auto find = [&](const char* wanted) { return xml::FindAttribute(attributes, wanted); };
    AttrEitherCase(read_.id, "ID", "id", find);
    AttrEitherCase(read_.external_id, "EXTERNAL_ID", "external_id", find);
    AttrEitherCase(read_.completed, "COMPLETED", "completed", find);
    return;
  }
  if (depth == 2) {
    Given* given = nullptr;
    if (Named(name, "title")) {
      // A second title must not be captured, as its text would be appended to the first one's.
      if (!read_.title.has) given = &read_.title;
    } else if (Named(name, "source")) {
      if (!read_.source.has) given = &read_.source;
    } else if (Named(name, "taskList")) {
      // A later taskList leaves within_ at Nothing, so its taskRef elements are passed over.
      if (!seen_task_list_) within_ = Within::TaskList;
      seen_task_list_ = true;
    } else if (Named(name, "lessonAssignment")) {
      read_.assignments.emplace_back();
      within_ = Within::Assignment;
    }
    if (given) {
      given->has = true;
      capture_ = &given->text;
      capture_depth_ = depth;
    }
    return;
  }
  if (depth != 3) return;
  if (within_ == Within::TaskList) {
    if (!Named(name, "taskRef")) return;
    LessonRead::TaskRef& r = read_.task_refs.emplace_back();
    if (const char* completed = xml::FindAttribute(attributes, "completed")) r.completed.Set(completed);
    // Points into a vector element, which growth would move; while capture_ is set StartElement
    // returns at once, so nothing is added until the capture ends.
    capture_ = &r.id;
    capture_depth_ = depth;
  } else if (within_ == Within::Assignment) {
    LessonRead::Assignment& a = read_.assignments.back();
    Given* given = Named(name, "lessonRef")    ? &a.lesson_ref
                   : Named(name, "classRef")   ? &a.class_ref
                   : Named(name, "sectionRef") ? &a.section_ref
                                               : nullptr;
    if (!given || given->has) return;
    given->has = true;
    capture_ = &given->text;
    capture_depth_ = depth;
  }
}

void LessonEvents::EndElement(int depth) {
  // With a title at depth 2 that holds a child element, the child's end at depth 3 leaves the
  // capture running, so text after the child is still gathered.
  if (capture_ && depth == capture_depth_) capture_ = nullptr;
  if (depth == 2) within_ = Within::Nothing;
}

void LessonEvents::Text(int depth, std::string_view text) {
  // Appends because a child element splits the text: a, then c inside a child, then d gives acd.
  if (capture_ && depth > capture_depth_) capture_->append(text);
}

// Each level opens the next: a lessonFile at depth 5 counts only in the first lessonList of a
// tutorial, itself in the first tutorialList.
void MenuEvents::StartElement(int depth, const char* name, const char** attributes) {
  if (capture_) return;
  Given* given = nullptr;
  std::string* text = nullptr;
  if (depth == 2) {
    if (Named(name, "title")) {
      if (!read_.title.has) given = &read_.title;
    } else if (Named(name, "tutorialList")) {
      in_tutorial_list_ = !seen_tutorial_list_;
      seen_tutorial_list_ = true;
    }
  } else if (depth == 3 && in_tutorial_list_) {
    if (!Named(name, "tutorial")) return;
    // Stays valid while the tutorial is read, since the vector grows only at another start at
    // depth 3, after EndElement has cleared the pointer.
    tutorial_ = &read_.tutorials.emplace_back();
    if (const char* type = xml::FindAttribute(attributes, "type")) tutorial_->type.Set(type);
    if (const char* spacer = xml::FindAttribute(attributes, "spacer")) tutorial_->spacer.Set(spacer);
  } else if (depth == 4 && tutorial_) {
    if (Named(name, "title")) {
      if (!tutorial_->title.has) given = &tutorial_->title;
    } else if (Named(name, "lessonList")) {
      // has_list doubles as the marker for a list already seen: the first lessonList finds it
      // false and opens, a second finds it true and its files are skipped.
      in_lesson_list_ = !tutorial_->has_list;
      tutorial_->has_list = true;
    }
  } else if (depth == 5 && in_lesson_list_) {
    if (Named(name, "lessonFile")) text = &tutorial_->files.emplace_back();
  }
  // Titles also record their presence; a lessonFile has no such flag and has set text directly.
  if (given) {
    given->has = true;
    text = &given->text;
  }
  if (text) {
    capture_ = text;
    capture_depth_ = depth;
  }
}

void MenuEvents::EndElement(int depth) {
  if (capture_ && depth == capture_depth_) capture_ = nullptr;
  // No name is needed: elements at one depth cannot overlap, so whatever ends here either set this
  // state or found it already clear.
  if (depth == 2) in_tutorial_list_ = false;
  if (depth == 3) tutorial_ = nullptr;
  if (depth == 4) in_lesson_list_ = false;
}

void MenuEvents::Text(int depth, std::string_view text) {
  if (capture_ && depth > capture_depth_) capture_->append(text);
}

// ---------------------------------------------------------------------------
// Applying.

void ApplyLesson(Lesson& lesson, LessonRead& read, const Variant& taskPool, const std::string& filename) {
  lesson.LessonFilename = LessonFileNameOf(filename);

  // Up to `source`, a value that does not convert ends the load.
  if (read.id.has) lesson.LessonID = std::move(read.id.text);
  if (read.external_id.has) lesson.ExternalID = std::move(read.external_id.text);
  // The match is exact, so "True" or "1" gives false; without the attribute the lesson keeps its
  // value.
  if (read.completed.has) lesson.Completed = read.completed.text == "true";
  if (read.title.has) lesson.Title = std::move(read.title.text);
  // Converted before the tasks and assignments are touched, so a bad number leaves both lists as
  // they were.
  if (read.source.has) lesson.Source = ToInteger(read.source.text);

  // From here on a reference that cannot be resolved or added is skipped.
  const bool unresolved = taskPool.IsNull();
  // A null taskPool gives bare tasks carrying just the ID, while a pool gives clones of the tasks
  // it finds.
  std::shared_ptr<quorl::TaskPool> pool = unresolved ? nullptr : taskPool.As<quorl::TaskPool>();
  std::shared_ptr<TaskCollection> pool_tasks = pool ? pool->Tasks() : nullptr;
  auto tasks = lesson.Tasks();
  // Loading adds to the tasks already held: 3 held and 5 references reserve room for 8.
  tasks->Reserve(static_cast<std::size_t>(tasks->Count()) + read.task_refs.size());
  for (LessonRead::TaskRef& ref : read.task_refs) {
    std::shared_ptr<Task> task;
    if (unresolved) {
      task = std::make_shared<Task>();
      task->ID = std::move(ref.id);
    } else {
      // Anything but a pool resolves nothing.
      std::shared_ptr<Task> found = pool_tasks ? pool_tasks->Find(ref.id) : nullptr;
      if (!found) continue;
      // Cloned so that the completion date set below belongs to this lesson and not to the pool's
      // task.
      task = found->Clone();
    }
    if (ref.completed.has) {
      // A date that does not parse leaves the task's own date in place and the task is still
      // added.
      if (std::optional<Date> date = Date::Parse(ref.completed.text)) task->CompletionDate = *date;
    }
    const std::string& key = task->ID;    // held by the task, which the collection takes over
    tasks->TryAdd(std::move(task), key);  // a repeated ID: the first one stays
  }

  auto assignments = lesson.LessonAssignments();
  for (LessonRead::Assignment& a : read.assignments) {
    auto assignment = std::make_shared<LessonAssignment>();
    // A missing classRef or sectionRef leaves the empty text set by the constructor, which
    // WriteAssignment omits on saving.
    if (a.class_ref.has) assignment->CourseID = std::move(a.class_ref.text);
    if (a.section_ref.has) assignment->SectionID = std::move(a.section_ref.text);
    // Whatever its `lessonRef` says, it belongs to this lesson.
    assignment->LessonFilename = lesson.LessonFilename;
    assignments->Add(std::move(assignment));
  }
}

}  // namespace quorl::lessons

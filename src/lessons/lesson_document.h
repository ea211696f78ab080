// Internal: the `lesson` element, stated once as a template over the
// platform's writers (xml::DomWriter for SaveToXMLNode, xml::TextWriter for
// the documents saved as text), in document order. Errors name the writer's
// source.
#pragma once

#include "lessons/lesson_assignment_document.h"
#include "platform/xml_write.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/date.h"
#include "quorl/frame/error.h"
#include "quorl/lessons/lesson.h"

namespace quorl::lessons {

// Raises object not set (91) from `source` when an item of the tasks or the
// assignments is nothing. Returns whether the lesson counts as completed: at
// least one task and none with the zero date.
bool CheckLessonSavable(const Lesson::TaskList& tasks, const Lesson::AssignmentList& assignments,
                        const char* source);

// The attributes and children of a `lesson` element: `ID` and `EXTERNAL_ID`
// when not empty, `COMPLETED`, then `title`, `source`, `taskList` when there
// are tasks (a `completed` attribute on each `taskRef` whose date is not
// zero) and a `lessonAssignment` per assignment, without `lessonRef`.
// Every item is checked before anything is written; Completed is then
// recomputed. Once all is written each assignment takes the lesson's
// LessonFilename.
template <class W>
void WriteLesson(W& w, Lesson& lesson) {
  const auto tasks = lesson.Tasks();
  const auto assignments = lesson.LessonAssignments();
  lesson.Completed = CheckLessonSavable(*tasks, *assignments, w.Source());

  if (!lesson.LessonID.empty()) w.Attr("ID", lesson.LessonID);
  if (!lesson.ExternalID.empty()) w.Attr("EXTERNAL_ID", lesson.ExternalID);
  w.Attr("COMPLETED", BoolText(lesson.Completed));
  w.Leaf("title", lesson.Title);
  w.Leaf("source", IntText(lesson.Source));
  if (tasks->Count() > 0) {
    w.Open("taskList");
    for (const auto& task : *tasks) {
      w.Open("taskRef");
      if (task->CompletionDate != Date()) w.Attr("completed", task->CompletionDate.ToText());
      w.Text(task->ID);
      w.Close("taskRef");
    }
    w.Close("taskList");
  }
  for (const auto& assignment : *assignments) {
    w.Open("lessonAssignment");
    WriteAssignment(w, *assignment, /*with_lesson_ref=*/false);
    w.Close("lessonAssignment");
  }
  for (const auto& assignment : *assignments) assignment->LessonFilename = lesson.LessonFilename;
}

}  // namespace quorl::lessons

#include "quorl/reporting/vellard_lesson.h"

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
#include "reporting/course_protocol.h"
#include "reporting/outbox_store.h"

namespace quorl {

std::shared_ptr<Lesson> VellardLesson::theLesson() {
  if (!theLesson_) theLesson_ = std::make_shared<Lesson>();
  return theLesson_;
}

void VellardLesson::SettheLesson(std::shared_ptr<Lesson> value) { theLesson_ = std::move(value); }

bool VellardLesson::Load(const std::string& filename, const Variant& thePool, const std::string& iniLocation) {
  pugi::xml_document doc;
  if (!ReadDocument(filename, iniLocation, doc)) return false;
  return LoadFromXMLNode(reporting::RequireElement(doc, "/KORUN_INPUTS/COURSE_LIST/COURSE"), thePool, filename);
}

bool VellardLesson::LoadFromXMLNode(pugi::xml_node vellardLessonNode, const Variant& TaskPool,
                                    const std::string& URL) {
  xml::RequireNode(vellardLessonNode, "VellardLesson.LoadFromXMLNode");
  ReadCourseItems(vellardLessonNode);
  pugi::xml_node lesson = vellardLessonNode.child("LESSON");
  if (!lesson) lesson = vellardLessonNode.child("lesson");
  if (!lesson) return true;
  return theLesson()->LoadFromXMLNode(lesson, TaskPool, URL);
}

bool VellardLesson::SaveToXMLNode(pugi::xml_node vellardLessonNode) {
  xml::RequireNode(vellardLessonNode, "VellardLesson.SaveToXMLNode");
  WriteCourseItems(vellardLessonNode);
  pugi::xml_node lesson = vellardLessonNode.append_child("LESSON");
  if (theLesson()->SaveToXMLNode(lesson)) return true;
  vellardLessonNode.remove_child(lesson);
  return false;
}

bool VellardLesson::Save(const std::string& filename, bool suppressServerErrorMsg) {
  return SaveRecord(
      filename, suppressServerErrorMsg, [this](pugi::xml_node course) { return SaveToXMLNode(course); },
      [this] { return BuildSubmission(); }, reporting::kLessonKind, theLesson()->LessonID);
}

bool VellardLesson::Delete(const std::string& filename) {
  if (IsURL(filename)) return false;
  return platform::DeleteFileForced(filename);
}

std::string VellardLesson::BuildSubmission() {
  using reporting::FormValue;
  const std::shared_ptr<Lesson> lesson = theLesson();
  std::string body = "studentName=" + FormValue(StudentFirstName) + FormValue(StudentLastName);
  body += "&student_id=" + FormValue(StudentID);
  body += "&lesson_id=" + FormValue(lesson->LessonID);
  body += "&assignment_id=" + FormValue(lesson->ExternalID);
  body += "&moduleName=" + FormValue(lesson->Title);
  body += "&key=" + FormValue(access_key_);
  long n = 0;
  for (const auto& task : *lesson->Tasks()) {
    if (!task) RaiseRuntime(errc::kObjectNotSet, "a task of the lesson is nothing");
    const std::string i = IntText(n++);
    body += "&task_id" + i + "=" + FormValue(task->ID);
    body += "&completed" + i + "=" + (task->CompletionDate == Date() ? "N" : "Y");
  }
  return body;
}

QUORL_REGISTER_CLASS(VellardLesson)

}  // namespace quorl

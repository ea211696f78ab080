#include "quorl/reporting/vellard_lesson.h"

#include "lessons/lesson_document.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
#include "reporting/course_protocol.h"
#include "reporting/course_record_document.h"
#include "reporting/outbox_store.h"

namespace quorl {

namespace {

// The attributes and children of the COURSE element: the course items, then
// the lesson as a LESSON element.
template <class W>
void WriteCourse(W& w, VellardLesson& record) {
  reporting::WriteCourseItems(w, record);
  w.Open("LESSON");
  lessons::WriteLesson(w, *record.theLesson());
  w.Close("LESSON");
}

}  // namespace

std::shared_ptr<Lesson> VellardLesson::theLesson() {
  // A null given to the setter is replaced here on the next call, so the result can be used
  // without a check.
  if (!theLesson_) theLesson_ = std::make_shared<Lesson>();
  return theLesson_;
}

void VellardLesson::SettheLesson(std::shared_ptr<Lesson> value) { theLesson_ = std::move(value); }

bool VellardLesson::Load(const std::string& filename, const Variant& thePool,
                         const std::string& iniLocation) {
  pugi::xml_document doc;
  if (!ReadDocument(filename, iniLocation, doc)) return false;
  return LoadFromXMLNode(reporting::RequireElement(doc, reporting::kCoursePath), thePool, filename);
}

bool VellardLesson::LoadFromXMLNode(pugi::xml_node vellardLessonNode, const Variant& TaskPool,
                                    const std::string& URL) {
  xml::RequireNode(vellardLessonNode, "VellardLesson.LoadFromXMLNode");
  ReadCourseItems(vellardLessonNode);
  pugi::xml_node lesson = xml::FirstElement(vellardLessonNode, "LESSON");
  if (!lesson) lesson = xml::FirstElement(vellardLessonNode, "lesson");
  if (!lesson) return true;
  return theLesson()->LoadFromXMLNode(lesson, TaskPool, URL);
}

bool VellardLesson::SaveToXMLNode(pugi::xml_node vellardLessonNode) {
  xml::RequireNode(vellardLessonNode, "VellardLesson.SaveToXMLNode");
  xml::DomWriter w(vellardLessonNode, "VellardLesson.SaveToXMLNode");
  // The lambda lets the writer treat the course items and the lesson as one unit.
  w.AllOrNothing([&] { WriteCourse(w, *this); });
  return true;
}

bool VellardLesson::Save(const std::string& filename, bool suppressServerErrorMsg) {
  // A submission sends a form body, which holds any text percent-encoded:
  // only the document (a file or a post to an object URL) is built as XML
  // and refuses text XML cannot hold.
  std::string document;
  if (!filename.empty())
    document = reporting::CourseDocumentText(/*indent=*/!IsURL(filename), "VellardLesson.Save",
                                             [&](xml::TextWriter& w) { WriteCourse(w, *this); });
  return SaveRecord(
      filename, suppressServerErrorMsg, document, [this] { return BuildSubmission(); },
      reporting::kLessonKind, theLesson()->LessonID);
}

bool VellardLesson::Delete(const std::string& filename) { return reporting::DeleteCourseFile(filename); }

std::string VellardLesson::BuildSubmission() {
  using reporting::FormValue;
  const std::shared_ptr<Lesson> lesson = theLesson();
  // The two names are joined with nothing between them: Ann and Lee give studentName=AnnLee.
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
    // A default-constructed date stands for a task not completed. If the first task has that date
    // and the second a real one, the body carries completed0=N and completed1=Y.
    body += "&completed" + i + "=" + (task->CompletionDate == Date() ? "N" : "Y");
  }
  return body;
}

QUORL_REGISTER_CLASS(VellardLesson)

}  // namespace quorl

#include "roster/students_document.h"


#include "platform/xml.h"
#include "roster/student_document.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl {

namespace {

constexpr const char* kRoot = "students";

}  // namespace

std::shared_ptr<CourseCollection> Students::Document::Catalogue(const Variant& courses) {
  if (courses.IsNull()) return nullptr;
  if (auto c = courses.As<Courses>()) return c->Items();
  return std::make_shared<CourseCollection>();
}

std::string Students::Document::Text(const Students& students, const Variant& courses, bool indent) {
  const std::shared_ptr<CourseCollection> catalogue = Catalogue(courses);
  const StudentCollection& items = *students.Items();
  xml::TextWriter w(indent, "Students.Save");
  // About what a student takes, so that the text is seldom moved.
  w.Reserve(64 + static_cast<std::size_t>(items.Count()) * (indent ? 288 : 208));
  w.Declaration();
  w.Open(kRoot);
  w.Attr("autoStudentID", IntText(students.auto_student_id_));
  WriteStudents(w, items, catalogue.get());
  w.Close(kRoot);
  return w.Take();
}

}  // namespace quorl

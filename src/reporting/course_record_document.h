// Internal: the items of a course-server COURSE element, stated once as a
// template over the platform's writers (xml::DomWriter for SaveToXMLNode,
// xml::TextWriter for the document text a Save writes or posts), and the
// document around the COURSE element of the exam and lesson records.
#pragma once

#include <string>

#include "platform/xml_write.h"
#include "quorl/reporting/course_record.h"
#include "store/persist.h"

namespace quorl::reporting {

// The `ID` attribute and the children `str_Name`, `SUBMIT_HOST_V3`,
// `SUBMIT_HOST_V3_BACKUP`, `CURRENT_LOCATION`, `STUDENT` (its `ID` attribute
// when not empty, `str_FirstName`, `str_LastName`) and `INSTRUCTOR`
// (`str_FirstName`, `str_LastName`, `HOST`) of a COURSE element.
template <class W>
void WriteCourseItems(W& w, const CourseRecord& record) {
  w.Attr("ID", record.CourseID);
  w.Leaf("str_Name", record.courseName);
  w.Leaf("SUBMIT_HOST_V3", record.SubmitHost);
  w.Leaf("SUBMIT_HOST_V3_BACKUP", record.SubmitBackupHost);
  w.Leaf("CURRENT_LOCATION", record.CurrentLocation);
  w.Open("STUDENT");
  if (!record.StudentID.empty()) w.Attr("ID", record.StudentID);
  w.Leaf("str_FirstName", record.StudentFirstName);
  w.Leaf("str_LastName", record.StudentLastName);
  w.Close("STUDENT");
  w.Open("INSTRUCTOR");
  w.Leaf("str_FirstName", record.InstructorFirstName);
  w.Leaf("str_LastName", record.InstructorLastName);
  w.Leaf("HOST", record.InstructorHost);
  w.Close("INSTRUCTOR");
}

// Where the COURSE element of a course-server document stands.
inline constexpr const char* kCoursePath = "/KORUN_INPUTS/COURSE_LIST/COURSE";

// The text of a course-server document (indented for a file, raw for a
// request): the declaration, then KORUN_INPUTS/COURSE_LIST/COURSE, whose
// attributes and children `write(w)` states. Errors name `source`.
template <class Write>
std::string CourseDocumentText(bool indent, const char* source, Write&& write) {
  return store::DocumentText("KORUN_INPUTS", indent, source, [&](xml::TextWriter& w) {
    w.Open("COURSE_LIST");
    w.Open("COURSE");
    write(w);
    w.Close("COURSE");
    w.Close("COURSE_LIST");
  });
}

}  // namespace quorl::reporting

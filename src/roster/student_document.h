// Internal: the `student` element, read and written in one place for
// Student's own LoadFromXMLNode and SaveToXMLNode and for the roster, which
// looks at the Courses argument once for all its students.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "platform/xml_write.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/error.h"
#include "quorl/frame/variant.h"
#include "quorl/roster/student.h"

namespace quorl::roster {

inline constexpr const char* kStudentLoadSource = "student:LoadFromXMLNode";
inline constexpr const char* kStudentSaveSource = "Student:SaveToXMLNode";

// The catalogue a Courses argument holds, as Student's LoadFromXMLNode and
// SaveToXMLNode take it: null for the null value (references unchecked),
// an empty catalogue for a value that is no Courses object (every lookup in
// it fails the way a missing key does).
std::shared_ptr<CourseCollection> CatalogueOf(const Variant& courses);

// The children of a `student` element that a load reads, each the text of
// the first child element of its name (`first`, `middle` and `last` those
// of the first `name`), found in a DOM or gathered from a parser's events.
struct StudentFields {
  enum Field {
    kIdField,
    kFirstField,
    kMiddleField,
    kLastField,
    kClassRefField,
    kSectionRefField,
    kUsernameField,
    kPasswordField,
    kFieldCount
  };
  bool has[kFieldCount] = {};
  std::string_view text[kFieldCount];
  bool has_name = false;
};

// LoadFromXMLNode with the Courses argument already looked at: `catalogue`
// is the collection to check the references against, or null to take them
// as they are.
void ReadStudent(Student& s, pugi::xml_node node, const CourseCollection* catalogue);
// ReadStudent with the texts already found: the same checks, errors and
// changes in the same order.
void ApplyStudent(Student& s, const StudentFields& f, const CourseCollection* catalogue);

// The private members of Student that its document sets and reads;
// accessors only. The text fields are those GetPropertyIndex numbers.
struct StudentPrivate {
  static std::string& StudentID(Student& s) { return s.values_[Student::kStudentID]; }
  static std::string& LastName(Student& s) { return s.values_[Student::kLastName]; }
  static std::string& FirstName(Student& s) { return s.values_[Student::kFirstName]; }
  static std::string& MiddleInit(Student& s) { return s.values_[Student::kMiddleInit]; }
  static std::string& Course(Student& s) { return s.values_[Student::kCourse]; }
  static std::string& Section(Student& s) { return s.values_[Student::kSection]; }
  static std::string& UserName(Student& s) { return s.values_[Student::kUserName]; }
  static std::string& PasswordDigest(Student& s) { return s.password_digest_; }
  // The course of the last load or save against a catalogue.
  static std::shared_ptr<quorl::Course>& ResolvedCourse(Student& s) { return s.resolved_course_; }
};

// The children of a `student` element: `id`, `name` (`first`, `middle`
// when not empty, `last`), `classRef` and `sectionRef` when not empty,
// `username`, and `password` when a digest is held. With a catalogue, an
// unknown course raises 641 and an unknown section 642 (object-error base),
// and the section's course is remembered for a later load.
template <class W>
void WriteStudent(W& w, Student& s, const CourseCollection* catalogue) {
  w.Leaf("id", s.StudentID());
  w.Open("name");
  w.Leaf("first", s.FirstName());
  w.LeafIfNotEmpty("middle", s.MiddleInit());
  w.Leaf("last", s.LastName());
  w.Close("name");

  // The course is looked up once, for the course and the section checks.
  const std::string& course_id = s.Course();
  std::shared_ptr<quorl::Course> course;
  if (!course_id.empty()) {
    if (catalogue) {
      course = catalogue->Find(course_id);
      if (!course) Raise(kObjectError + 641, kStudentSaveSource, "Invalid course ID");
    }
    w.Leaf("classRef", course_id);
  }

  const std::string& section_id = s.Section();
  if (!section_id.empty()) {
    if (catalogue) {
      // Without a course, the lookup fails with the collection's own error.
      if (!course) course = catalogue->Item(course_id);
      if (!course->Sections()->Exists(section_id))
        Raise(kObjectError + 642, kStudentSaveSource, "Invalid Section reference");
      StudentPrivate::ResolvedCourse(s) = std::move(course);
    }
    w.Leaf("sectionRef", section_id);
  }

  w.Leaf("username", s.UserName());
  w.LeafIfNotEmpty("password", StudentPrivate::PasswordDigest(s));
}

}  // namespace quorl::roster

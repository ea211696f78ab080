// Internal: the `student` element, read and written in one place for
// Student's own LoadFromXMLNode and SaveToXMLNode and for the roster, which
// looks at the Courses argument once for all its students.
#pragma once

#include <pugixml.hpp>
#include <string_view>

#include "platform/xml_write.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/error.h"
#include "quorl/roster/student.h"

namespace quorl {

// Hidden: the class around it is exported, this part of it is not.
struct __attribute__((visibility("hidden"))) Student::Document {
  static constexpr const char* kLoadSource = "student:LoadFromXMLNode";
  static constexpr const char* kSaveSource = "Student:SaveToXMLNode";

  // LoadFromXMLNode with the Courses argument already looked at:
  // `catalogue` is the collection to check the references against, or null
  // to take them as they are.
  static void Read(Student& s, pugi::xml_node node, const CourseCollection* catalogue);

  // The children of a `student` element that a load reads, each the text of
  // the first child element of its name (`first`, `middle` and `last` those
  // of the first `name`), found in a DOM or gathered from a parser's events.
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
  struct Fields {
    bool has[kFieldCount] = {};
    std::string_view text[kFieldCount];
    bool has_name = false;
  };
  // Read with the texts already found: the same checks, errors and changes
  // in the same order.
  static void Apply(Student& s, const Fields& f, const CourseCollection* catalogue);

  // The children of a `student` element: `id`, `name` (`first`, `middle`
  // when not empty, `last`), `classRef` and `sectionRef` when not empty,
  // `username`, and `password` when a digest is held. With a catalogue, an
  // unknown course raises 641 and an unknown section 642 (object-error
  // base), and the section's course is remembered for a later load.
  template <class W>
  static void Write(W& w, Student& s, const CourseCollection* catalogue) {
    w.Leaf("id", s.values_[kStudentID]);
    w.Open("name");
    w.Leaf("first", s.values_[kFirstName]);
    w.LeafIfNotEmpty("middle", s.values_[kMiddleInit]);
    w.Leaf("last", s.values_[kLastName]);
    w.Close("name");

    // The course is looked up once, for the course and the section checks.
    const std::string& course_id = s.values_[kCourse];
    std::shared_ptr<quorl::Course> course;
    if (!course_id.empty()) {
      if (catalogue) {
        course = catalogue->Find(course_id);
        if (!course) Raise(kObjectError + 641, kSaveSource, "Invalid course ID");
      }
      w.Leaf("classRef", course_id);
    }

    const std::string& section_id = s.values_[kSection];
    if (!section_id.empty()) {
      if (catalogue) {
        // Without a course, the lookup fails with the collection's own error.
        if (!course) course = catalogue->Item(course_id);
        if (!course->Sections()->Exists(section_id))
          Raise(kObjectError + 642, kSaveSource, "Invalid Section reference");
        s.resolved_course_ = std::move(course);
      }
      w.Leaf("sectionRef", section_id);
    }

    w.Leaf("username", s.values_[kUserName]);
    w.LeafIfNotEmpty("password", s.password_digest_);
  }
};

}  // namespace quorl

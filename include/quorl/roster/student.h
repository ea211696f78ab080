// quorl::Student is one roster entry: an identifier, a three-part name, the
// course and section the student is enrolled in, a user name and an optional
// password held only as its digest. It reads and writes its own `student`
// element, checks its course and section references against a loaded
// Courses catalogue, validates itself before it joins a roster, offers its
// fields by name and by number (for sorting and filtering) and copies itself.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

class Course;
namespace roster {
struct StudentPrivate;
}  // namespace roster

class QUORL_EXPORT Student : public Object {
 public:
  const char* ClassName() const override { return "Student"; }

  // True when the student has a password (its digest is held).
  bool hasPassword = false;

  // The seven text fields live in one table of values (values_), indexed
  // as GetPropertyIndex and GetProperty number them. The setters store the
  // text unchanged.
  const std::string& StudentID() const { return values_[kStudentID]; }
  void SetStudentID(const std::string& value) { values_[kStudentID] = value; }
  const std::string& LastName() const { return values_[kLastName]; }
  void SetLastName(const std::string& value) { values_[kLastName] = value; }
  const std::string& FirstName() const { return values_[kFirstName]; }
  void SetFirstName(const std::string& value) { values_[kFirstName] = value; }
  const std::string& MiddleInit() const { return values_[kMiddleInit]; }
  void SetMiddleInit(const std::string& value) { values_[kMiddleInit] = value; }
  // A course ID (the key in Courses::Items()).
  const std::string& Course() const { return values_[kCourse]; }
  void SetCourse(const std::string& value) { values_[kCourse] = value; }
  // A section ID within the course.
  const std::string& Section() const { return values_[kSection]; }
  void SetSection(const std::string& value) { values_[kSection] = value; }
  const std::string& UserName() const { return values_[kUserName]; }
  void SetUserName(const std::string& value) { values_[kUserName] = value; }

  // True for any password when hasPassword is false; otherwise whether the
  // digest held equals EncryptPassword(password) exactly.
  bool CheckPassword(const std::string& password);
  // A non-empty password: the digest becomes EncryptPassword(password) and
  // hasPassword true. An empty one: the digest empty, hasPassword false.
  void SetPassword(const std::string& password);
  // The digest becomes `password` unchanged; hasPassword is not touched.
  void SetEncryptedPassword(const std::string& password);

  // The field index for a name, letter case ignored: StudentID 0, LastName 1,
  // FirstName 2, MiddleInit 3, Course 4, Section 5, UserName 6; -1 otherwise.
  int16_t GetPropertyIndex(const std::string& propertyName);
  // The text at `Index` (0 to 10; 7 to 10 are always empty). Raises
  // subscript out of range (9) outside 0 to 10.
  Variant GetProperty(int16_t Index);

  // Reads the `student` element `theNode`. `id` and `name` are required
  // (error when missing). With a Courses object in `courses`, `classRef`
  // and `sectionRef` are checked against it (errors 631, 632, 633 with the
  // object-error base); with Variant::Null() they are taken as they are.
  // Fields set before an error keep their new values.
  bool LoadFromXMLNode(pugi::xml_node theNode, const Variant& courses);
  // Fills `theNode`: `id`, `name` (`first`, `middle` when not empty, `last`),
  // `classRef` and `sectionRef` when not empty, `username`, and `password`
  // when a digest is held. With a Courses object, an unknown course raises
  // 641 and an unknown section 642 (object-error base). `theDoc` is the
  // document the nodes belong to (pugixml creates them through their parent,
  // so any node of that document, or the document itself, will do).
  bool SaveToXMLNode(pugi::xml_node theNode, pugi::xml_node theDoc, const Variant& courses);

  // A new Student with the same fields, hasPassword and digest; the resolved
  // course is not copied.
  std::shared_ptr<Student> Clone();

  // Checks the student before it joins a roster: an unknown course (631,
  // "Course is invalid - <id>"), an unknown section of a known course (633,
  // "Section is invalid - <id>"), a user name empty after trimming spaces
  // (636, "Username is required"). On failure sets errCode (a 16-bit
  // integer) and errDesc (text) and returns false; on success leaves them.
  bool Validate(const Variant& courses, Variant& errCode, Variant& errDesc);

 private:
  // The library's document of the `student` element sets and reads the
  // fields, the digest and the resolved course.
  friend struct roster::StudentPrivate;

  // The indexes of the fields in values_, as GetPropertyIndex numbers them.
  enum Field : std::size_t {
    kStudentID,
    kLastName,
    kFirstName,
    kMiddleInit,
    kCourse,
    kSection,
    kUserName,
    kFields
  };

  // The seven fields GetPropertyIndex names; GetProperty answers the empty
  // text for the indexes after them without storing it.
  std::array<std::string, kFields> values_;
  std::string password_digest_;
  // The course of the last load or save against a catalogue; a later load
  // checks a section without a course reference against it.
  std::shared_ptr<quorl::Course> resolved_course_;
};

}  // namespace quorl

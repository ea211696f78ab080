#include "quorl/roster/student.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/xml.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/store/security.h"

namespace quorl {

namespace {

constexpr const char* kLoadSource = "student:LoadFromXMLNode";
constexpr const char* kSaveSource = "Student:SaveToXMLNode";

// GetProperty answers indexes 0 to 10; those after the named fields are
// always empty.
constexpr int16_t kLastPropertyIndex = 10;

// The field names in table order, as GetPropertyIndex knows them.
constexpr std::string_view kFieldNames[] = {"StudentID",  "LastName", "FirstName", "MiddleInit",
                                            "Course",     "Section",  "UserName"};

// The catalogue a Courses argument holds. A value that is neither null nor a
// Courses object is taken as an empty catalogue, so every lookup in it fails
// the way a missing key does.
std::shared_ptr<CourseCollection> CatalogueOf(const Variant& courses) {
  if (auto c = courses.As<Courses>()) return c->Items();
  return std::make_shared<CourseCollection>();
}

[[noreturn]] void RaiseMissing(const char* name) {
  RaiseRuntime(errc::kObjectNotSet, std::string("student element without '") + name + "'");
}

// The first child of `node` named `name` (any node kind with a name, as
// pugixml's child() matches), found in a pass that files every child once.
inline bool Named(const char* n, const char* name, pugi::xml_node& slot, pugi::xml_node c) {
  if (slot || std::strcmp(n, name) != 0) return false;
  slot = c;
  return true;
}

// The children of a `student` element that the loader reads.
struct StudentChildren {
  pugi::xml_node id, name, classRef, sectionRef, username, password;

  explicit StudentChildren(pugi::xml_node student) {
    for (pugi::xml_node c = student.first_child(); c; c = c.next_sibling()) {
      const char* n = c.name();
      switch (n[0]) {
        case 'i':
          Named(n, "id", id, c);
          break;
        case 'n':
          Named(n, "name", name, c);
          break;
        case 'c':
          Named(n, "classRef", classRef, c);
          break;
        case 's':
          Named(n, "sectionRef", sectionRef, c);
          break;
        case 'u':
          Named(n, "username", username, c);
          break;
        case 'p':
          Named(n, "password", password, c);
          break;
        default:
          break;
      }
    }
  }
};

// The children of a `name` element.
struct NameChildren {
  pugi::xml_node first, middle, last;

  explicit NameChildren(pugi::xml_node name) {
    for (pugi::xml_node c = name.first_child(); c; c = c.next_sibling()) {
      const char* n = c.name();
      switch (n[0]) {
        case 'f':
          Named(n, "first", first, c);
          break;
        case 'm':
          Named(n, "middle", middle, c);
          break;
        case 'l':
          Named(n, "last", last, c);
          break;
        default:
          break;
      }
    }
  }
};

// xml::ReadText on a child already found.
inline bool ReadFound(pugi::xml_node child, std::string& field) {
  if (!child) return false;
  xml::AssignText(child, field);
  return true;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

bool Student::CheckPassword(const std::string& password) {
  if (!hasPassword) return true;
  return password_digest_ == EncryptPassword(password);
}

void Student::SetPassword(const std::string& password) {
  if (password.empty()) {
    password_digest_.clear();
    hasPassword = false;
    return;
  }
  // Digest first: a password the digest refuses leaves the record as it was.
  std::string digest = EncryptPassword(password);
  password_digest_ = std::move(digest);
  hasPassword = true;
}

void Student::SetEncryptedPassword(const std::string& password) { password_digest_ = password; }

int16_t Student::GetPropertyIndex(const std::string& propertyName) {
  for (std::size_t i = 0; i < std::size(kFieldNames); ++i)
    if (EqualsIgnoreCase(propertyName, kFieldNames[i])) return static_cast<int16_t>(i);
  return -1;
}

Variant Student::GetProperty(int16_t Index) {
  if (Index < 0 || Index > kLastPropertyIndex)
    RaiseRuntime(errc::kSubscriptOutOfRange, "student property " + std::to_string(Index));
  if (static_cast<std::size_t>(Index) >= values_.size()) return Variant(std::string());
  return Variant(values_[static_cast<std::size_t>(Index)]);
}

bool Student::LoadFromXMLNode(pugi::xml_node theNode, const Variant& courses) {
  if (courses.IsNull()) return Read(theNode, nullptr);
  const std::shared_ptr<CourseCollection> catalogue = CatalogueOf(courses);
  return Read(theNode, catalogue.get());
}

bool Student::Read(pugi::xml_node theNode, const Catalogue* catalogue) {
  const StudentChildren c(theNode);
  if (!c.id) RaiseMissing("id");
  xml::AssignText(c.id, values_[0]);

  if (!c.name) RaiseMissing("name");
  const NameChildren name(c.name);
  ReadFound(name.first, values_[2]);
  ReadFound(name.middle, values_[3]);
  ReadFound(name.last, values_[1]);

  std::string text;
  if (ReadFound(c.classRef, text)) {
    if (catalogue) {
      auto course = catalogue->Find(text);
      if (!course) Raise(kObjectError + 631, kLoadSource, "Invalid class reference id");
      resolved_course_ = std::move(course);
    }
    values_[4].swap(text);
  }

  if (ReadFound(c.sectionRef, text)) {
    if (catalogue) {
      // The course resolved by this load or an earlier one on this object.
      if (!resolved_course_) Raise(kObjectError + 632, kLoadSource, "section reference without valid class");
      if (!resolved_course_->Sections()->Exists(text))
        Raise(kObjectError + 633, kLoadSource, "invalid section reference");
    }
    values_[5].swap(text);
  }

  ReadFound(c.username, values_[6]);

  if (ReadFound(c.password, password_digest_)) {
    hasPassword = true;
  } else {
    // The digest held stays, but without hasPassword it is never consulted.
    hasPassword = false;
  }
  return true;
}

bool Student::SaveToXMLNode(pugi::xml_node theNode, pugi::xml_node /*theDoc*/, const Variant& courses) {
  // pugixml creates nodes through the parent they join, which belongs to the
  // caller's document; the document argument is kept for the call's shape.
  xml::AppendText(theNode, "id", StudentID());

  pugi::xml_node name = theNode.append_child("name");
  xml::AppendText(name, "first", FirstName());
  xml::AppendTextIfNotEmpty(name, "middle", MiddleInit());
  xml::AppendText(name, "last", LastName());

  if (!Course().empty()) {
    if (!courses.IsNull() && !CatalogueOf(courses)->Exists(Course()))
      Raise(kObjectError + 641, kSaveSource, "Invalid course ID");
    xml::AppendText(theNode, "classRef", Course());
  }

  if (!Section().empty()) {
    if (!courses.IsNull()) {
      // A course that is not there fails with the collection's own error.
      auto course = CatalogueOf(courses)->Item(Course());
      if (!course->Sections()->Exists(Section()))
        Raise(kObjectError + 642, kSaveSource, "Invalid Section reference");
      resolved_course_ = std::move(course);
    }
    xml::AppendText(theNode, "sectionRef", Section());
  }

  xml::AppendText(theNode, "username", UserName());
  xml::AppendTextIfNotEmpty(theNode, "password", password_digest_);
  return true;
}

void Student::Write(xml::TextWriter& w, int depth, const Catalogue* catalogue) {
  const int in = depth + 1;
  w.Open(depth, "student");
  w.Leaf(in, "id", StudentID());
  w.Open(in, "name");
  w.Leaf(in + 1, "first", FirstName());
  w.LeafIfNotEmpty(in + 1, "middle", MiddleInit());
  w.Leaf(in + 1, "last", LastName());
  w.Close(in, "name");

  if (!Course().empty()) {
    if (catalogue && !catalogue->Exists(Course())) Raise(kObjectError + 641, kSaveSource, "Invalid course ID");
    w.Leaf(in, "classRef", Course());
  }

  if (!Section().empty()) {
    if (catalogue) {
      // A course that is not there fails with the collection's own error.
      auto course = catalogue->Item(Course());
      if (!course->Sections()->Exists(Section()))
        Raise(kObjectError + 642, kSaveSource, "Invalid Section reference");
      resolved_course_ = std::move(course);
    }
    w.Leaf(in, "sectionRef", Section());
  }

  w.Leaf(in, "username", UserName());
  w.LeafIfNotEmpty(in, "password", password_digest_);
  w.Close(depth, "student");
}

std::shared_ptr<Student> Student::Clone() {
  auto copy = std::make_shared<Student>();
  copy->SetCourse(Course());
  copy->SetFirstName(FirstName());
  copy->hasPassword = hasPassword;
  copy->SetLastName(LastName());
  copy->SetMiddleInit(MiddleInit());
  copy->SetSection(Section());
  copy->SetStudentID(StudentID());
  copy->SetEncryptedPassword(password_digest_);
  copy->SetUserName(UserName());
  return copy;
}

bool Student::Validate(const Variant& courses, Variant& errCode, Variant& errDesc) {
  // With the null value there is no catalogue to check against: references
  // pass as they are, as they do in LoadFromXMLNode and SaveToXMLNode.
  if (!Course().empty() && !courses.IsNull()) {
    auto catalogue = CatalogueOf(courses);
    auto course = catalogue->Find(Course());
    if (!course) {
      errCode = Variant(static_cast<int16_t>(631));
      errDesc = Variant("Course is invalid - " + Course());
      return false;
    }
    // A section given without a course is not checked.
    if (!Section().empty() && !course->Sections()->Exists(Section())) {
      errCode = Variant(static_cast<int16_t>(633));
      errDesc = Variant("Section is invalid - " + Section());
      return false;
    }
  }
  if (IsBlank(UserName())) {
    errCode = Variant(static_cast<int16_t>(636));
    errDesc = Variant(std::string("Username is required"));
    return false;
  }
  return true;
}

}  // namespace quorl

using quorl::Student;
QUORL_REGISTER_CLASS(Student)

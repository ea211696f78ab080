#include "quorl/roster/student.h"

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

// A child element the student element cannot do without.
pugi::xml_node RequiredChild(pugi::xml_node node, const char* name) {
  pugi::xml_node child = node.child(name);
  if (!child) RaiseRuntime(errc::kObjectNotSet, std::string("student element without '") + name + "'");
  return child;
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
  if (Index < 0 || static_cast<std::size_t>(Index) >= values_.size())
    RaiseRuntime(errc::kSubscriptOutOfRange, "student property " + std::to_string(Index));
  return Variant(values_[static_cast<std::size_t>(Index)]);
}

bool Student::LoadFromXMLNode(pugi::xml_node theNode, const Variant& courses) {
  SetStudentID(xml::Text(RequiredChild(theNode, "id")));

  pugi::xml_node name = RequiredChild(theNode, "name");
  xml::ReadText(name, "first", values_[2]);
  xml::ReadText(name, "middle", values_[3]);
  xml::ReadText(name, "last", values_[1]);

  std::string text;
  if (xml::ReadText(theNode, "classRef", text)) {
    if (!courses.IsNull()) {
      auto course = CatalogueOf(courses)->Find(text);
      if (!course) Raise(kObjectError + 631, kLoadSource, "Invalid class reference id");
      resolved_course_ = std::move(course);
    }
    SetCourse(text);
  }

  if (xml::ReadText(theNode, "sectionRef", text)) {
    if (!courses.IsNull()) {
      // The course resolved by this load or an earlier one on this object.
      if (!resolved_course_) Raise(kObjectError + 632, kLoadSource, "section reference without valid class");
      auto section = resolved_course_->Sections()->Find(text);
      if (!section) Raise(kObjectError + 633, kLoadSource, "invalid section reference");
      resolved_section_ = std::move(section);
    }
    SetSection(text);
  }

  xml::ReadText(theNode, "username", values_[6]);

  if (xml::ReadText(theNode, "password", password_digest_)) {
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
      auto section = course->Sections()->Find(Section());
      if (!section) Raise(kObjectError + 642, kSaveSource, "Invalid Section reference");
      resolved_course_ = std::move(course);
      resolved_section_ = std::move(section);
    }
    xml::AppendText(theNode, "sectionRef", Section());
  }

  xml::AppendText(theNode, "username", UserName());
  xml::AppendTextIfNotEmpty(theNode, "password", password_digest_);
  return true;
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

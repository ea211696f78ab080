/*
 * Holds one roster student as a set of text fields plus a password digest, and moves it to and
 * from a `student` element. A load gathers the element's texts first and applies them in a second
 * step, which the event-driven roster load also calls, so both routes share the same checks.
 * Saving goes through the shared writer template instead. In either direction the Courses argument
 * is first turned into a catalogue, and a null one switches the reference checks off. The course a
 * load finds stays on the student, where later section checks can use it.
 */
#include "quorl/roster/student.h"

#include <iterator>
#include <string_view>

#include "platform/xml.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/store/security.h"
#include "roster/student_document.h"

namespace quorl {

namespace {

using roster::StudentFields;
using roster::StudentPrivate;

constexpr const char* kLoadSource = roster::kStudentLoadSource;
constexpr const char* kSaveSource = roster::kStudentSaveSource;

// GetProperty answers indexes 0 to 10; those after the named fields are
// always empty.
constexpr int16_t kLastPropertyIndex = 10;

// The field names in table order, as GetPropertyIndex knows them.
constexpr std::string_view kFieldNames[] = {"StudentID", "LastName", "FirstName", "MiddleInit",
                                            "Course",    "Section",  "UserName"};

[[noreturn]] void RaiseMissing(const char* name) {
  RaiseRuntime(errc::kObjectNotSet, std::string("student element without '") + name + "'");
}

// Each enumerator is the position of its name in the table that follows, and the last one sizes
// that table, so a new child has to go into both at the same place.
enum StudentChild { kId, kName, kClassRef, kSectionRef, kUsername, kPassword, kStudentChildren };
constexpr xml::ChildNames<kStudentChildren> kStudentNames = {"id",         "name",     "classRef",
                                                             "sectionRef", "username", "password"};
enum NameChild { kFirst, kMiddle, kLast, kNameChildren };
constexpr xml::ChildNames<kNameChildren> kNameNames = {"first", "middle", "last"};

// True for empty text as well as for spaces alone; a tab counts as content.
bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// The stored digest is never turned back into a password: the candidate is digested and the two
// digests are compared. Without hasPassword the digest is not looked at and any candidate passes.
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

// Takes a digest that is already made and leaves hasPassword as it was, so a caller that needs the
// flag sets it separately, as Clone does.
void Student::SetEncryptedPassword(const std::string& password) { password_digest_ = password; }

// The position found is also the index into values_, so the name table and the field numbering
// must keep the same order. Case is ignored: "lastname" gives 1. An unknown name gives -1, which
// GetProperty refuses with a subscript error.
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
  xml::RequireNode(theNode, "Student.LoadFromXMLNode");
  // The temporary shared pointer lives until the end of this statement, so the raw catalogue
  // pointer stays valid for the whole read.
  roster::ReadStudent(*this, theNode, roster::CatalogueOf(courses).get());
  return true;
}

std::shared_ptr<CourseCollection> roster::CatalogueOf(const Variant& courses) {
  if (courses.IsNull()) return nullptr;
  if (auto c = courses.As<Courses>()) return c->Items();
  return std::make_shared<CourseCollection>();
}

void roster::ReadStudent(Student& s, pugi::xml_node node, const CourseCollection* catalogue) {
  using F = StudentFields;
  const xml::Children<kStudentChildren> c(node, kStudentNames);
  // Texts of more than one node are gathered here, one per field.
  std::string scratch[F::kFieldCount];
  StudentFields f;
  // The view stored here may point into this field's scratch string, so scratch has to outlive the
  // ApplyStudent call at the end.
  auto find = [&](pugi::xml_node e, F::Field field) {
    f.has[field] = true;
    f.text[field] = xml::TextView(e, scratch[field]);
  };
  if (c.Has(kId)) find(c[kId], F::kIdField);
  if (c.Has(kName)) {
    f.has_name = true;
    const xml::Children<kNameChildren> name(c[kName], kNameNames);
    if (name.Has(kFirst)) find(name[kFirst], F::kFirstField);
    if (name.Has(kMiddle)) find(name[kMiddle], F::kMiddleField);
    if (name.Has(kLast)) find(name[kLast], F::kLastField);
  }
  if (c.Has(kClassRef)) find(c[kClassRef], F::kClassRefField);
  if (c.Has(kSectionRef)) find(c[kSectionRef], F::kSectionRefField);
  if (c.Has(kUsername)) find(c[kUsername], F::kUsernameField);
  if (c.Has(kPassword)) find(c[kPassword], F::kPasswordField);
  ApplyStudent(s, f, catalogue);
}

// Fields are assigned as the checks go, so an error leaves the earlier ones changed: an unknown
// classRef raises 631 after the id and names are already set. An absent optional element keeps the
// field's previous value.
void roster::ApplyStudent(Student& s, const StudentFields& f, const CourseCollection* catalogue) {
  using F = StudentFields;
  using P = StudentPrivate;
  if (!f.has[F::kIdField]) RaiseMissing("id");
  P::StudentID(s).assign(f.text[F::kIdField]);

  if (!f.has_name) RaiseMissing("name");
  if (f.has[F::kFirstField]) P::FirstName(s).assign(f.text[F::kFirstField]);
  if (f.has[F::kMiddleField]) P::MiddleInit(s).assign(f.text[F::kMiddleField]);
  if (f.has[F::kLastField]) P::LastName(s).assign(f.text[F::kLastField]);

  if (f.has[F::kClassRefField]) {
    const std::string_view text = f.text[F::kClassRefField];
    if (catalogue) {
      auto course = catalogue->Find(text);
      if (!course) Raise(kObjectError + 631, kLoadSource, "Invalid class reference id");
      // Kept on the student because the section check below looks the section up in this course.
      P::ResolvedCourse(s) = std::move(course);
    }
    P::Course(s).assign(text);
  }

  if (f.has[F::kSectionRefField]) {
    const std::string_view text = f.text[F::kSectionRefField];
    if (catalogue) {
      // The course resolved by this load or an earlier one on this object.
      if (!P::ResolvedCourse(s))
        Raise(kObjectError + 632, kLoadSource, "section reference without valid class");
      if (!P::ResolvedCourse(s)->Sections()->Exists(text))
        Raise(kObjectError + 633, kLoadSource, "invalid section reference");
    }
    P::Section(s).assign(text);
  }

  if (f.has[F::kUsernameField]) P::UserName(s).assign(f.text[F::kUsernameField]);

  // Without a password element the digest held stays, but without
  // hasPassword it is never consulted.
  s.hasPassword = f.has[F::kPasswordField];
  if (s.hasPassword) P::PasswordDigest(s).assign(f.text[F::kPasswordField]);
}

bool Student::SaveToXMLNode(pugi::xml_node theNode, pugi::xml_node /*theDoc*/, const Variant& courses) {
  xml::RequireNode(theNode, "Student.SaveToXMLNode");
  // pugixml creates nodes through the parent they join, which belongs to the
  // caller's document; the document argument is kept for the call's shape.
  const std::shared_ptr<CourseCollection> catalogue = roster::CatalogueOf(courses);
  xml::DomWriter w(theNode, kSaveSource);
  // Writing against a catalogue can also change this object, since WriteStudent remembers the
  // course of a checked section. The local shared pointer holds the catalogue until the write
  // ends.
  w.AllOrNothing([&] { roster::WriteStudent(w, *this, catalogue.get()); });
  return true;
}

// The digest is copied as it stands, because SetPassword would digest it a second time. The course
// resolved by an earlier load is not handed over.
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

// Reports the first failure through errCode and errDesc and returns false; on success both are
// left untouched.
bool Student::Validate(const Variant& courses, Variant& errCode, Variant& errDesc) {
  // With the null value there is no catalogue to check against: references
  // pass as they are, as they do in LoadFromXMLNode and SaveToXMLNode.
  if (!Course().empty() && !courses.IsNull()) {
    // A value that is no Courses object gives an empty catalogue, so any course named by the
    // student then fails with 631.
    auto catalogue = roster::CatalogueOf(courses);
    auto course = catalogue->Find(Course());
    if (!course) {
      // The bare number is stored; AddStudent adds the object-error base when it raises it.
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
  // Checked even when courses is null, so a student without a username never validates.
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

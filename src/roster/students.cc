#include "quorl/roster/students.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "frame/error_text.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "platform/xml_events.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/messages.h"
#include "quorl/platform/settings.h"
#include "quorl/store/object_url.h"
#include "roster/roster_lock.h"
#include "roster/students_document.h"
#include "store/persist.h"

namespace quorl {

QUORL_REGISTER_CLASS(Students)

namespace {

constexpr const store::DocumentKind& kKind = roster::kStudentsKind;
// The object server deletes one roster entry through its own ObjName.
constexpr store::DocumentKind kStudentKind{"Student", "students", store::Form::Full, false};

constexpr const char* kAddSource = roster::kAddStudentSource;
constexpr const char* kReplaceSource = "students:ReplaceStudent";

void AppendFilter(std::string& extra, const char* name, const std::string& value) {
  if (value.empty()) return;
  if (!extra.empty()) extra += '&';
  extra += name;
  extra += '=';
  extra += UrlEncode(value);
}

void RequireStudent(const std::shared_ptr<Student>& student, const char* source) {
  if (!student) RaiseRuntime(errc::kObjectNotSet, "theStudent", source);
}

}  // namespace

std::shared_ptr<StudentCollection> Students::Items() const {
  if (!students_) students_ = std::make_shared<StudentCollection>();
  return students_;
}

void Students::SetItems(std::shared_ptr<StudentCollection> value) { students_ = std::move(value); }

Dictionary<std::string>& Students::UserNames() const {
  if (!user_names_) user_names_ = std::make_shared<Dictionary<std::string>>();
  return *user_names_;
}

void Students::Empty() {
  Items()->Clear();
  UserNames().RemoveAll();
}

// ---------------------------------------------------------------------------
// Loading and saving the whole roster.

namespace {

// The roster read from the conforming parser's events, into collections of
// its own: the `students` element's counter, and each child a student as
// roster::ReadStudent reads it (any child node that is no element fails as
// a student without `id`, as in the DOM).
class RosterEvents final : public xml::DocumentEvents {
 public:
  explicit RosterEvents(const CourseCollection* catalogue) : catalogue_(catalogue) {}

  // What was read so far, the counter first, into `students`' own
  // collections (the objects a host may hold stay the same).
  void MoveInto(Students& students) {
    if (has_counter_) roster::StudentsPrivate::Counter(students) = counter_;
    *students.Items() = std::move(items_);
    roster::StudentsPrivate::UserNames(students) = std::move(names_);
  }

  void Begin(std::size_t bytes) override {
    // About what an indented student takes at the least.
    items_.Reserve(bytes / 160);
    names_.Reserve(bytes / 160);
  }

  void StartElement(int depth, const char* name, const char** attributes) override {
    if (depth == 1) {
      if (const char* counter = xml::FindAttribute(attributes, "autoStudentID")) {
        counter_ = ToInteger(counter);
        has_counter_ = true;
      }
    } else if (depth == 2) {
      fields_ = Fields();
      for (std::string& t : texts_) t.clear();
    } else if (capture_ < 0 && skip_depth_ == 0) {
      if (depth == 3) {
        const int field = StudentField(name);
        if (field == kNameField) {
          if (fields_.has_name) {
            skip_depth_ = depth;
          } else {
            fields_.has_name = true;
            in_name_ = true;
          }
        } else if (field >= 0 && !fields_.has[field]) {
          Capture(field, depth);
        } else {
          skip_depth_ = depth;
        }
      } else if (depth == 4 && in_name_) {
        const int field = NameField(name);
        if (field >= 0 && !fields_.has[field]) {
          Capture(field, depth);
        } else {
          skip_depth_ = depth;
        }
      }
    }
  }

  void EndElement(int depth) override {
    if (depth == capture_depth_) {
      capture_ = -1;
      capture_depth_ = 0;
    } else if (depth == skip_depth_) {
      skip_depth_ = 0;
    } else if (depth == 3) {
      in_name_ = false;
    } else if (depth == 2) {
      FinishStudent();
    }
  }

  void Text(int depth, std::string_view text) override {
    if (depth == 2) NotAStudent();
    if (capture_ >= 0 && depth > capture_depth_) texts_[capture_].append(text);
  }

  void OtherNode(int depth) override {
    if (depth == 2) NotAStudent();
  }

 private:
  using Fields = roster::StudentFields;
  static constexpr int kNameField = Fields::kFieldCount;

  // The field of a child of `student` (kNameField for `name`), or -1.
  static int StudentField(const char* name) {
    switch (name[0]) {
      case 'i':
        return std::strcmp(name, "id") == 0 ? Fields::kIdField : -1;
      case 'n':
        return std::strcmp(name, "name") == 0 ? kNameField : -1;
      case 'c':
        return std::strcmp(name, "classRef") == 0 ? Fields::kClassRefField : -1;
      case 's':
        return std::strcmp(name, "sectionRef") == 0 ? Fields::kSectionRefField : -1;
      case 'u':
        return std::strcmp(name, "username") == 0 ? Fields::kUsernameField : -1;
      case 'p':
        return std::strcmp(name, "password") == 0 ? Fields::kPasswordField : -1;
    }
    return -1;
  }
  static int NameField(const char* name) {
    if (std::strcmp(name, "first") == 0) return Fields::kFirstField;
    if (std::strcmp(name, "middle") == 0) return Fields::kMiddleField;
    if (std::strcmp(name, "last") == 0) return Fields::kLastField;
    return -1;
  }

  void Capture(int field, int depth) {
    fields_.has[field] = true;
    capture_ = field;
    capture_depth_ = depth;
  }

  // A text, comment or instruction among the students: read as a student,
  // it has no `id`.
  void NotAStudent() {
    fields_ = Fields();
    FinishStudent();
  }

  void FinishStudent() {
    for (int i = 0; i < Fields::kFieldCount; ++i) fields_.text[i] = texts_[i];
    auto student = std::make_shared<Student>();
    roster::ApplyStudent(*student, fields_, catalogue_);
    const Student& s = *student;
    items_.Add(std::move(student), s.StudentID());
    if (!s.UserName().empty()) names_.Add(s.UserName(), s.StudentID());
  }

  const CourseCollection* catalogue_;
  StudentCollection items_;
  Dictionary<std::string> names_;
  int16_t counter_ = 0;
  bool has_counter_ = false;
  // The student being read.
  Fields fields_;
  std::string texts_[Fields::kFieldCount];
  bool in_name_ = false;
  int capture_ = -1;       // the field whose text is gathered, or -1
  int capture_depth_ = 0;  // the depth of its element
  int skip_depth_ = 0;     // an element whose content is no field's, or 0
};

}  // namespace

bool roster::LoadStudents(Students& students, const std::string& filename, const Variant& courses,
                          const std::string& extra) {
  const std::shared_ptr<CourseCollection> catalogue = CatalogueOf(courses);
  RosterEvents events(catalogue.get());
  return store::LoadEvents(kKind, filename, events, students, extra);
}

bool Students::Load(const std::string& filename, const Variant& courses) {
  Empty();
  return roster::LoadStudents(*this, filename, courses, "");
}

bool Students::LoadWithFilter(const std::string& filename, const Variant& courses,
                              const std::string& CourseID, const std::string& SectionID,
                              const std::string& StudentID) {
  Empty();
  // Only the object server filters; a local load ignores the parameters.
  std::string extra;
  AppendFilter(extra, "CourseID", CourseID);
  AppendFilter(extra, "SectionID", SectionID);
  AppendFilter(extra, "StudentID", StudentID);
  return roster::LoadStudents(*this, filename, courses, extra);
}

bool Students::ReadDocument(pugi::xml_node root, const Variant& courses) {
  std::string counter;
  if (xml::ReadAttr(root, "autoStudentID", counter)) auto_student_id_ = ToInteger(counter);
  return LoadFromXMLNode(root, courses);
}

bool Students::LoadFromXMLNode(pugi::xml_node root, const Variant& courses) {
  xml::RequireNode(root, "Students.LoadFromXMLNode");
  StudentCollection& items = *Items();
  Dictionary<std::string>& names = UserNames();
  std::size_t children = 0;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) ++children;
  items.Reserve(static_cast<std::size_t>(items.Count()) + children);
  names.Reserve(static_cast<std::size_t>(names.Count()) + children);

  // The catalogue is taken from the argument once for the whole roster.
  const std::shared_ptr<CourseCollection> catalogue = roster::CatalogueOf(courses);

  // Every child is handed over, whatever its kind: a comment between two
  // students is no student, and its loading fails.
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    auto student = std::make_shared<Student>();
    roster::ReadStudent(*student, child, catalogue.get());
    const Student& s = *student;
    items.Add(std::move(student), s.StudentID());
    if (!s.UserName().empty()) names.Add(s.UserName(), s.StudentID());
  }
  return true;
}

bool Students::Save(const std::string& filename, const Variant& courses) {
  const std::string text = roster::StudentsDocumentText(*this, courses, /*indent=*/!IsURL(filename));
  if (IsURL(filename)) return store::StoreText(kKind, filename, text);
  // A local roster is written in line with the other processes that change
  // it, and a lock left behind by one that died is cleared first.
  roster::RosterFileLock::WriteExclusive(filename, [&] { store::StoreText(kKind, filename, text); });
  return true;
}

bool Students::SaveToXMLNode(pugi::xml_node theNode, const Variant& courses) {
  xml::RequireNode(theNode, "Students.SaveToXMLNode");
  const std::shared_ptr<CourseCollection> catalogue = roster::CatalogueOf(courses);
  xml::DomWriter w(theNode, "Students.SaveToXMLNode");
  w.AllOrNothing([&] { roster::WriteStudents(w, *Items(), catalogue.get()); });
  return true;
}

// ---------------------------------------------------------------------------
// Changing the stored roster one student at a time.

std::string Students::NewStudentID() {
  // The counter moves past IDs that students typed by hand already hold,
  // so a generated ID is never refused as a duplicate.
  const StudentCollection& items = *Items();
  for (;;) {
    if (auto_student_id_ == INT16_MAX) {
      RaiseRuntime(errc::kOverflow, "the roster has no generated student IDs left (SID32767 is the last)",
                   kAddSource);
    }
    ++auto_student_id_;
    const int n = auto_student_id_;
    const char* pad = n < 10 ? "0000" : n < 100 ? "000" : n < 1000 ? "00" : n < 10000 ? "0" : "";
    std::string id = std::string("SID") + pad + IntText(n);
    if (!items.Exists(id)) return id;
  }
}

bool Students::AddStudent(const std::string& filename, const std::shared_ptr<Student>& theStudent,
                          const Variant& courses) {
  RequireStudent(theStudent, kAddSource);
  Variant err_code, err_desc;
  if (!theStudent->Validate(courses, err_code, err_desc)) {
    Raise(kObjectError + err_code.ToLong(), kAddSource, err_desc.ToText());
  }
  // A student without an ID is numbered on each try, from the counter of
  // the roster that try reloaded. An add that does not return true (false
  // or an error) leaves it without one: its number was not stored.
  const bool generate = theStudent->StudentID().empty();
  bool added = false;
  try {
    added =
        roster::ChangeStored(*this, filename, courses, roster::ChangeWay::kAdd, kAddSource, [&](Students& s) {
          if (generate) theStudent->SetStudentID("");
          return roster::AddLoaded(s, theStudent, generate);
        });
  } catch (...) {
    if (generate) theStudent->SetStudentID("");
    throw;
  }
  if (!added && generate) theStudent->SetStudentID("");
  return added;
}

bool Students::ReplaceStudent(const std::string& filename, const std::shared_ptr<Student>& theStudent,
                              const Variant& courses) {
  RequireStudent(theStudent, kReplaceSource);
  // A local roster is held from the reload to the write, so a student that
  // another process adds meanwhile is not written over; through the object
  // server the write names the version reloaded.
  return roster::ChangeStored(*this, filename, courses, roster::ChangeWay::kReplace, kReplaceSource,
                              [&](Students& s) -> std::optional<Error> {
                                roster::ReplaceLoaded(s, theStudent, kReplaceSource);
                                return std::nullopt;
                              });
}

bool Students::DeleteStudent(const std::string& filename, const std::shared_ptr<Student>& theStudent,
                             const Variant& courses) {
  RequireStudent(theStudent, "students:DeleteStudent");
  const std::string id = theStudent->StudentID();
  const std::string user = theStudent->UserName();
  if (IsURL(filename)) {
    std::string extra;
    AppendFilter(extra, "StudentID", id);
    std::string reply = store::DeleteReplyText(kStudentKind, filename, extra);
    if (!reply.empty()) {
      ShowMessage(reply, "Quorl");
      return false;
    }
    // The server has deleted the student; a student this object does not
    // hold makes these removals raise.
    Items()->Remove(id);
    if (!user.empty()) UserNames().Remove(user);
    return true;
  }

  // A local roster is held from the reload to the write, as ReplaceStudent
  // holds it.
  return roster::ChangeStored(*this, filename, courses, roster::ChangeWay::kDelete, "students:DeleteStudent",
                              [&](Students& s) -> std::optional<Error> {
                                if (s.Items()->Exists(id)) s.Items()->Remove(id);
                                if (s.UserNames().Exists(user)) s.UserNames().Remove(user);
                                return std::nullopt;
                              });
}

}  // namespace quorl

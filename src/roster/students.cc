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

constexpr store::DocumentKind kKind{"Students", "students", store::Form::Full, false};
// The reload and write that AddStudent makes use the short request form.
constexpr store::DocumentKind kLockedKind{"Students", "students", store::Form::Short, false};
// The object server deletes one roster entry through its own ObjName.
constexpr store::DocumentKind kStudentKind{"Student", "students", store::Form::Full, false};

constexpr const char* kAddSource = "students:AddStudent";
constexpr const char* kReplaceSource = "students:ReplaceStudent";
constexpr int32_t kDuplicateStudent = kObjectError + 635;

constexpr int kLockTries = 3;
// The waits before a change refused by a changed roster is tried again
// (seconds, before a random factor of 0.5 to 1.5).
constexpr double kFirstRetryWait = 0.001;
constexpr double kLongestRetryWait = 0.05;
constexpr double kShortestWait = 0.25;  // seconds
constexpr double kLongestWait = 3.0;

void RandomWait(double lower, double upper) {
  GetClock().Sleep(lower + (upper - lower) * GetRandom().Next());
}

void AppendFilter(std::string& extra, const char* name, const std::string& value) {
  if (value.empty()) return;
  if (!extra.empty()) extra += '&';
  extra += name;
  extra += '=';
  extra += UrlEncode(value);
}

// Takes the lock of a local roster for a read-change-write: queued behind
// other processes of this library, then the three tries against a roster
// that someone else made read-only. False when the wait in line ran out,
// the attribute stayed set through the tries, or the roster cannot be had
// (`create`, when given, writes a missing one first).
bool TakeRoster(roster::RosterFileLock& lock, const std::function<void()>& create) {
  using Outcome = roster::RosterFileLock::Outcome;
  RandomizeFromClock();
  for (int attempt = 1;; ++attempt) {
    Outcome outcome = lock.TryTake(create);
    if (outcome == Outcome::kTaken) return true;
    if (outcome != Outcome::kBusy) return false;
    RandomWait(kShortestWait, kLongestWait);
    if (attempt == kLockTries) return false;
  }
}

// Writes the roster to a local file, unlocked: for callers that hold its lock.
void StoreLocal(const Students& students, const std::string& filename, const Variant& courses) {
  store::StoreText(kKind, filename, Students::Document::Text(students, courses, /*indent=*/true));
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

// The roster read from the conforming parser's events, into collections of
// its own: the `students` element's counter, and each child a student as
// Student::Document::Read reads it (any child node that is no element
// fails as a student without `id`, as in the DOM).
class Students::Document::Events final : public xml::DocumentEvents {
 public:
  explicit Events(const CourseCollection* catalogue) : catalogue_(catalogue) {}

  // What was read so far, the counter first, into `students`' own
  // collections (the objects a host may hold stay the same).
  void MoveInto(Students& students) {
    if (has_counter_) students.auto_student_id_ = counter_;
    *students.Items() = std::move(items_);
    students.UserNames() = std::move(names_);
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
  using Fields = Student::Document::Fields;
  using Field = Student::Document::Field;
  static constexpr int kNameField = Student::Document::kFieldCount;

  // The field of a child of `student` (kNameField for `name`), or -1.
  static int StudentField(const char* name) {
    switch (name[0]) {
      case 'i': return std::strcmp(name, "id") == 0 ? Student::Document::kIdField : -1;
      case 'n': return std::strcmp(name, "name") == 0 ? kNameField : -1;
      case 'c': return std::strcmp(name, "classRef") == 0 ? Student::Document::kClassRefField : -1;
      case 's': return std::strcmp(name, "sectionRef") == 0 ? Student::Document::kSectionRefField : -1;
      case 'u': return std::strcmp(name, "username") == 0 ? Student::Document::kUsernameField : -1;
      case 'p': return std::strcmp(name, "password") == 0 ? Student::Document::kPasswordField : -1;
    }
    return -1;
  }
  static int NameField(const char* name) {
    if (std::strcmp(name, "first") == 0) return Student::Document::kFirstField;
    if (std::strcmp(name, "middle") == 0) return Student::Document::kMiddleField;
    if (std::strcmp(name, "last") == 0) return Student::Document::kLastField;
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
    for (int i = 0; i < Student::Document::kFieldCount; ++i) fields_.text[i] = texts_[i];
    auto student = std::make_shared<Student>();
    Student::Document::Apply(*student, fields_, catalogue_);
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
  std::string texts_[Student::Document::kFieldCount];
  bool in_name_ = false;
  int capture_ = -1;       // the field whose text is gathered, or -1
  int capture_depth_ = 0;  // the depth of its element
  int skip_depth_ = 0;     // an element whose content is no field's, or 0
};

bool Students::Document::Load(Students& students, const std::string& filename, const Variant& courses,
                              const std::string& extra) {
  const std::shared_ptr<CourseCollection> catalogue = Catalogue(courses);
  Events events(catalogue.get());
  bool loaded = false;
  try {
    loaded = store::FetchEvents(kKind, filename, events, extra);
  } catch (...) {
    events.MoveInto(students);
    throw;
  }
  if (loaded) events.MoveInto(students);
  return loaded;
}

bool Students::Load(const std::string& filename, const Variant& courses) {
  Empty();
  return Document::Load(*this, filename, courses, "");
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
  return Document::Load(*this, filename, courses, extra);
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
  const std::shared_ptr<CourseCollection> catalogue = Document::Catalogue(courses);

  // Every child is handed over, whatever its kind: a comment between two
  // students is no student, and its loading fails.
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    auto student = std::make_shared<Student>();
    Student::Document::Read(*student, child, catalogue.get());
    const Student& s = *student;
    items.Add(std::move(student), s.StudentID());
    if (!s.UserName().empty()) names.Add(s.UserName(), s.StudentID());
  }
  return true;
}

bool Students::Save(const std::string& filename, const Variant& courses) {
  // The document is written as text in one piece before anything is stored.
  const std::string text = Document::Text(*this, courses, /*indent=*/!IsURL(filename));
  if (IsURL(filename)) return store::StoreText(kKind, filename, text);
  // A local roster is written in line with the other processes that change
  // it, and a lock left behind by one that died is cleared first.
  roster::RosterFileLock::WriteExclusive(filename, [&] { store::StoreText(kKind, filename, text); });
  return true;
}

bool Students::SaveToXMLNode(pugi::xml_node theNode, const Variant& courses) {
  xml::RequireNode(theNode, "Students.SaveToXMLNode");
  const std::shared_ptr<CourseCollection> catalogue = Document::Catalogue(courses);
  xml::DomWriter w(theNode, "Students.SaveToXMLNode");
  w.AllOrNothing([&] { Document::WriteStudents(w, *Items(), catalogue.get()); });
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

Students::Document::Step Students::Document::LockedReload(Students& students, const std::string& filename,
                                                          const Variant& courses, Way way,
                                                          roster::RosterFileLock& lock, pugi::xml_document& doc,
                                                          std::string& etag) {
  // The roster held before goes before the lock is taken: tearing it down
  // is no part of the hold.
  students.Empty();
  etag.clear();
  if (IsURL(filename)) {
    const store::DocumentKind& kind = way == Way::kAdd ? kLockedKind : kKind;
    store::VersionedText reply = store::FetchVersionedText(kind, filename);
    bool loaded = xml::Parse(doc, reply.text);
    // The object server answers the load of a roster it does not hold with
    // an empty reply, and only that reply creates the roster (as Save does,
    // conditional on the roster's absence when the server names versions).
    // Any other reply that is no document (an error page, a cut-off
    // transfer) fails the add: treating it as "no roster yet" would
    // overwrite the stored one.
    if (!loaded && reply.text.empty() && way == Way::kAdd) {
      platform::HttpReply created = store::SaveVersioned(
          kKind, filename, Text(students, courses, /*indent=*/false), reply.etag);
      if (!reply.etag.empty() && created.status == 412) return Step::kChanged;
      if (!created.text.empty()) ShowMessage(created.text, "Quorl");
      reply = store::FetchVersionedText(kind, filename);
      loaded = xml::Parse(doc, reply.text);
    }
    if (!loaded) return Step::kFailed;
    etag = std::move(reply.etag);
  } else {
    // A missing roster is first written, empty with the current counter
    // (only by an add).
    std::function<void()> create;
    if (way == Way::kAdd) create = [&] { StoreLocal(students, filename, courses); };
    if (!TakeRoster(lock, create)) return Step::kFailed;
    if (!xml::ParseFile(doc, filename)) {
      lock.Release();
      return Step::kFailed;
    }
  }
  return students.ReadDocument(doc.document_element(), courses) ? Step::kDone : Step::kFailed;
}

Students::Document::Step Students::Document::LockedWrite(const Students& students, const std::string& filename,
                                                         const Variant& courses, Way way,
                                                         roster::RosterFileLock& lock, const std::string& etag) {
  // The whole document is written before anything is stored; a student that
  // cannot be written raises, and the guard releases the lock.
  const std::string text = Text(students, courses, /*indent=*/!IsURL(filename));
  if (IsURL(filename)) {
    platform::HttpReply reply = store::SaveVersioned(way == Way::kAdd ? kLockedKind : kKind, filename, text, etag);
    // Refused because the roster changed since it was read: redone by the
    // caller, nothing shown.
    if (!etag.empty() && reply.status == 412) return Step::kChanged;
    if (!reply.text.empty()) ShowMessage(reply.text, "Quorl");
    // A refused save (the roster held by another process, a server error)
    // stored nothing: the change is not reported as made.
    return reply.status >= 200 && reply.status < 300 ? Step::kDone : Step::kRefused;
  }
  // The attribute is cleared and the roster written while the flock is
  // still held, so the next adder reads this roster, never the one before.
  lock.ReleaseAndWrite([&] { store::StoreText(kLockedKind, filename, text); });
  return Step::kDone;
}

bool Students::Document::ChangeStored(Students& students, const std::string& filename, const Variant& courses,
                                      Way way, const char* source, const Edit& edit) {
  Clock& clock = GetClock();
  const double started = clock.SteadySeconds();
  const double limit = static_cast<double>(settings::RosterLockTimeoutMs()) / 1000.0;
  for (int attempt = 1;; ++attempt) {
    {
      // Held from the reload to the end of this attempt; its destructor
      // releases the lock of a local roster on every path that does not
      // write. The reloaded document outlives the guard: it is freed after
      // the lock is released.
      pugi::xml_document doc;
      roster::RosterFileLock lock(IsURL(filename) ? std::string() : filename);
      std::string etag;
      Step step = LockedReload(students, filename, courses, way, lock, doc, etag);
      if (step == Step::kFailed) return false;
      if (step == Step::kDone) {
        std::optional<Error> after = edit(students);
        step = LockedWrite(students, filename, courses, way, lock, etag);
        if (step != Step::kChanged) {
          if (after) Raise(after->Number(), after->Source(), after->Description());
          return step == Step::kDone;
        }
      }
    }
    // Someone else changed the roster between this reload and its write.
    // The next try waits a little first, more after each refusal, so that
    // adders that met each other do not meet again at once.
    const double waited = clock.SteadySeconds() - started;
    if (waited >= limit) {
      Raise(errc::kPermissionDenied, source,
            "The roster " + QuoteUrl(filename) + " was changed by someone else before each of " +
                std::to_string(attempt) + " tries to change it could be stored, for " +
                std::to_string(settings::RosterLockTimeoutMs()) + " ms (roster.lock_timeout_ms); nothing was stored");
    }
    const double step = std::min(kLongestRetryWait, kFirstRetryWait * static_cast<double>(1 << std::min(attempt, 6)));
    clock.Sleep(std::min(limit - waited, step * (0.5 + GetRandom().Next())));
  }
}

std::optional<Error> Students::Document::AddLoaded(Students& students, const std::shared_ptr<Student>& theStudent,
                                                   bool generate) {
  const std::string user = theStudent->UserName();
  if (students.UserNames().Exists(user)) return Error(kDuplicateStudent, kAddSource, "Duplicate Username - " + user);
  if (generate) theStudent->SetStudentID(students.NewStudentID());
  const std::string id = theStudent->StudentID();
  StudentCollection& items = *students.Items();
  if (items.Exists(id)) return Error(kDuplicateStudent, kAddSource, "Duplicate User ID - " + id);
  items.Add(theStudent, id);
  students.UserNames().Add(user, id);
  return std::nullopt;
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
    added = Document::ChangeStored(*this, filename, courses, Document::Way::kAdd, kAddSource, [&](Students& s) {
      if (generate) theStudent->SetStudentID("");
      return Document::AddLoaded(s, theStudent, generate);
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
  return Document::ChangeStored(
      *this, filename, courses, Document::Way::kReplace, kReplaceSource, [&](Students& s) -> std::optional<Error> {
        Document::ReplaceLoaded(s, theStudent, kReplaceSource);
        return std::nullopt;
      });
}

void Students::Document::ReplaceLoaded(Students& s, const std::shared_ptr<Student>& theStudent, const char* source) {
  const std::string id = theStudent->StudentID();
  const std::string user = theStudent->UserName();
  Dictionary<std::string>& names = s.UserNames();
  // A user name held by another student would make the saved roster
  // unreadable (every later load meets the duplicate), so it is refused and
  // nothing is written.
  if (!user.empty() && names.Exists(user) && !EqualsIgnoreCase(names.Item(user), id)) {
    Raise(kDuplicateStudent, source, "Duplicate Username - " + user);
  }
  StudentCollection& items = *s.Items();
  if (std::shared_ptr<Student> old = items.Find(id)) {
    // The replaced entry's user name no longer names anybody.
    const std::string& old_user = old->UserName();
    if (old_user != user && names.Exists(old_user) && EqualsIgnoreCase(names.Item(old_user), id)) {
      names.Remove(old_user);
    }
    items.Remove(id);
  }
  items.Add(theStudent, id);
  if (!user.empty() && !names.Exists(user)) names.Add(user, id);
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

  Empty();  // as Load does, before the hold
  roster::RosterFileLock lock(filename);
  if (!TakeRoster(lock, nullptr)) return false;
  if (!Load(filename, courses)) return false;
  if (Items()->Exists(id)) Items()->Remove(id);
  if (UserNames().Exists(user)) UserNames().Remove(user);
  return lock.ReleaseAndWrite([&] { StoreLocal(*this, filename, courses); });
}

}  // namespace quorl

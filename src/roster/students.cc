#include "quorl/roster/students.h"

#include <functional>

#include "platform/xml.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/messages.h"
#include "quorl/store/object_url.h"
#include "roster/roster_lock.h"
#include "roster/roster_text.h"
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

bool Students::Load(const std::string& filename, const Variant& courses) {
  Empty();
  return store::LoadWith(kKind, filename, [&](pugi::xml_node root) { return ReadDocument(root, courses); });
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
  return store::LoadWith(
      kKind, filename, [&](pugi::xml_node root) { return ReadDocument(root, courses); }, extra);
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
  if (auto_student_id_ == INT16_MAX) RaiseRuntime(errc::kOverflow, "autoStudentID");
  ++auto_student_id_;
  const int n = auto_student_id_;
  const char* pad = n < 10 ? "0000" : n < 100 ? "000" : n < 1000 ? "00" : n < 10000 ? "0" : "";
  return std::string("SID") + pad + IntText(n);
}

bool Students::Document::LockedReload(Students& students, const std::string& filename, const Variant& courses,
                                      roster::RosterFileLock& lock, pugi::xml_document& doc) {
  // The roster held before goes before the lock is taken: tearing it down
  // is no part of the hold.
  students.Empty();
  if (IsURL(filename)) {
    std::string reply = store::FetchReplyText(kLockedKind, filename);
    bool loaded = xml::Parse(doc, reply);
    // The object server answers the load of a roster it does not hold with
    // an empty reply, and only that reply creates the roster. Any other
    // reply that is no document (an error page, a cut-off transfer) fails
    // the add: treating it as "no roster yet" would overwrite the stored one.
    if (!loaded && reply.empty() && students.Save(filename, courses)) {
      loaded = xml::Parse(doc, store::FetchReplyText(kLockedKind, filename));
    }
    if (!loaded) return false;
  } else {
    // A missing roster is first written, empty with the current counter.
    if (!TakeRoster(lock, [&] { StoreLocal(students, filename, courses); })) return false;
    if (!xml::ParseFile(doc, filename)) {
      lock.Release();
      return false;
    }
  }
  return students.ReadDocument(doc.document_element(), courses);
}

bool Students::Document::LockedWrite(const Students& students, const std::string& filename,
                                     const Variant& courses, roster::RosterFileLock& lock) {
  // The whole document is written before anything is stored; a student that
  // cannot be written raises, and the guard releases the lock.
  const std::string text = Text(students, courses, /*indent=*/!IsURL(filename));
  if (IsURL(filename)) {
    store::StoreText(kLockedKind, filename, text);
    return true;
  }
  // The attribute is cleared and the roster written while the flock is
  // still held, so the next adder reads this roster, never the one before.
  return lock.ReleaseAndWrite([&] { store::StoreText(kLockedKind, filename, text); });
}

bool Students::AddStudent(const std::string& filename, const std::shared_ptr<Student>& theStudent,
                          const Variant& courses) {
  RequireStudent(theStudent, kAddSource);
  Variant errCode, errDesc;
  if (!theStudent->Validate(courses, errCode, errDesc)) {
    Raise(kObjectError + errCode.ToLong(), kAddSource, errDesc.ToText());
  }

  // Held from the reload to the end of this call; its destructor releases
  // the lock of a local roster on every path that does not write.
  // The reloaded document outlives the guard: it is freed after the lock
  // is released.
  pugi::xml_document doc;
  roster::RosterFileLock lock(IsURL(filename) ? std::string() : filename);
  if (!Document::LockedReload(*this, filename, courses, lock, doc)) return false;

  const std::string user = theStudent->UserName();
  if (UserNames().Exists(user)) {
    Document::LockedWrite(*this, filename, courses, lock);
    Raise(kDuplicateStudent, kAddSource, "Duplicate Username - " + user);
  }
  if (theStudent->StudentID().empty()) theStudent->SetStudentID(NewStudentID());
  const std::string id = theStudent->StudentID();
  StudentCollection& items = *Items();
  if (items.Exists(id)) {
    // The counter may have advanced: the roster is written back with it.
    Document::LockedWrite(*this, filename, courses, lock);
    Raise(kDuplicateStudent, kAddSource, "Duplicate User ID - " + id);
  }
  items.Add(theStudent, id);
  UserNames().Add(user, id);
  return Document::LockedWrite(*this, filename, courses, lock);
}

bool Students::ReplaceStudent(const std::string& filename, const std::shared_ptr<Student>& theStudent,
                              const Variant& courses) {
  RequireStudent(theStudent, kReplaceSource);
  // A local roster is held from the reload to the write, so a student that
  // another process adds meanwhile is not written over.
  // The roster held before is emptied (as Load does) before the lock is
  // taken, so tearing it down is no part of the hold.
  Empty();
  roster::RosterFileLock lock(IsURL(filename) ? std::string() : filename);
  if (!IsURL(filename) && !TakeRoster(lock, nullptr)) return false;
  if (!Load(filename, courses)) return false;

  const std::string id = theStudent->StudentID();
  const std::string user = theStudent->UserName();
  Dictionary<std::string>& names = UserNames();
  // A user name held by another student would make the saved roster
  // unreadable (every later load meets the duplicate), so it is refused and
  // nothing is written.
  if (!user.empty() && names.Exists(user) && !EqualsIgnoreCase(names.Item(user), id)) {
    Raise(kDuplicateStudent, kReplaceSource, "Duplicate Username - " + user);
  }

  StudentCollection& items = *Items();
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
  if (IsURL(filename)) return Save(filename, courses);
  return lock.ReleaseAndWrite([&] { StoreLocal(*this, filename, courses); });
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

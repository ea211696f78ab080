#include "roster/students_document.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "frame/error_text.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/messages.h"
#include "quorl/platform/settings.h"
#include "quorl/store/object_url.h"
#include "roster/roster_lock.h"
#include "roster/student_document.h"

namespace quorl::roster {

namespace {

constexpr const char* kRoot = "students";
// The reload and write that AddStudent makes use the short request form.
constexpr store::DocumentKind kLockedKind{"Students", "students", store::Form::Short, false};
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

// Takes the lock of a local roster for a read-change-write: queued behind
// other processes of this library, then the three tries against a roster
// that someone else made read-only. False when the wait in line ran out,
// the attribute stayed set through the tries, or the roster cannot be had
// (`create`, when given, writes a missing one first).
bool TakeRoster(RosterFileLock& lock, const std::function<void()>& create) {
  using Outcome = RosterFileLock::Outcome;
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
  store::StoreText(kStudentsKind, filename, StudentsDocumentText(students, courses, /*indent=*/true));
}

}  // namespace

std::string StudentsDocumentText(const Students& students, const Variant& courses, bool indent) {
  const std::shared_ptr<CourseCollection> catalogue = CatalogueOf(courses);
  const StudentCollection& items = *students.Items();
  // Room for about what a student takes, so that the text is seldom moved.
  return store::DocumentText(
      kRoot, indent, "Students.Save",
      [&](xml::TextWriter& w) {
        w.Attr("autoStudentID", IntText(StudentsPrivate::Counter(students)));
        WriteStudents(w, items, catalogue.get());
      },
      64 + static_cast<std::size_t>(items.Count()) * (indent ? 288 : 208));
}

// ---------------------------------------------------------------------------
// Changing the stored roster under one locked reload and one locked write.

namespace {

// How a reload or a write went: done; failed or refused (the change is not
// made); or found the roster changed by someone else (the change is redone).
enum class Step { kDone, kFailed, kRefused, kChanged };

Step LockedReload(Students& students, const std::string& filename, const Variant& courses, ChangeWay way,
                  RosterFileLock& lock, pugi::xml_document& doc, std::string& etag) {
  // The roster held before goes before the lock is taken: tearing it down
  // is no part of the hold.
  StudentsPrivate::Empty(students);
  etag.clear();
  if (IsURL(filename)) {
    const store::DocumentKind& kind = way == ChangeWay::kAdd ? kLockedKind : kStudentsKind;
    store::VersionedText reply = store::FetchVersionedText(kind, filename);
    bool loaded = xml::Parse(doc, reply.text);
    // The object server answers the load of a roster it does not hold with
    // an empty reply, and only that reply creates the roster (as Save does,
    // conditional on the roster's absence when the server names versions).
    // Any other reply that is no document (an error page, a cut-off
    // transfer) fails the add: treating it as "no roster yet" would
    // overwrite the stored one.
    if (!loaded && reply.text.empty() && way == ChangeWay::kAdd) {
      platform::HttpReply created = store::SaveVersioned(
          kStudentsKind, filename, StudentsDocumentText(students, courses, /*indent=*/false), reply.etag);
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
    if (way == ChangeWay::kAdd) create = [&] { StoreLocal(students, filename, courses); };
    if (!TakeRoster(lock, create)) return Step::kFailed;
    if (!xml::ParseFile(doc, filename)) {
      lock.Release();
      return Step::kFailed;
    }
  }
  return StudentsPrivate::ReadDocument(students, doc.document_element(), courses) ? Step::kDone
                                                                                  : Step::kFailed;
}

Step LockedWrite(const Students& students, const std::string& filename, const Variant& courses, ChangeWay way,
                 RosterFileLock& lock, const std::string& etag) {
  // A student that cannot be written raises before anything is stored, and
  // the guard releases the lock.
  const std::string text = StudentsDocumentText(students, courses, /*indent=*/!IsURL(filename));
  if (IsURL(filename)) {
    platform::HttpReply reply =
        store::SaveVersioned(way == ChangeWay::kAdd ? kLockedKind : kStudentsKind, filename, text, etag);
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

}  // namespace

bool ChangeStored(Students& students, const std::string& filename, const Variant& courses, ChangeWay way,
                  const char* source, const RosterEdit& edit) {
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
      RosterFileLock lock(IsURL(filename) ? std::string() : filename);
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
            "The roster " + frame::QuoteUrl(filename) + " was changed by someone else before each of " +
                std::to_string(attempt) + " tries to change it could be stored, for " +
                std::to_string(settings::RosterLockTimeoutMs()) +
                " ms (roster.lock_timeout_ms); nothing was stored");
    }
    const double step =
        std::min(kLongestRetryWait, kFirstRetryWait * static_cast<double>(1 << std::min(attempt, 6)));
    clock.Sleep(std::min(limit - waited, step * (0.5 + GetRandom().Next())));
  }
}

std::optional<Error> AddLoaded(Students& students, const std::shared_ptr<Student>& theStudent,
                               bool generate) {
  const std::string user = theStudent->UserName();
  Dictionary<std::string>& names = StudentsPrivate::UserNames(students);
  if (names.Exists(user)) return Error(kDuplicateStudent, kAddStudentSource, "Duplicate Username - " + user);
  if (generate) theStudent->SetStudentID(StudentsPrivate::NewStudentID(students));
  const std::string id = theStudent->StudentID();
  StudentCollection& items = *students.Items();
  if (items.Exists(id)) return Error(kDuplicateStudent, kAddStudentSource, "Duplicate User ID - " + id);
  items.Add(theStudent, id);
  names.Add(user, id);
  return std::nullopt;
}

void ReplaceLoaded(Students& s, const std::shared_ptr<Student>& theStudent, const char* source) {
  const std::string id = theStudent->StudentID();
  const std::string user = theStudent->UserName();
  Dictionary<std::string>& names = StudentsPrivate::UserNames(s);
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

}  // namespace quorl::roster

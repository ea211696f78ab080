// quorl::Students is the roster: the Student records of one `students`
// document, kept in a local file or on the object server, with the
// roster-wide counter (`autoStudentID`) that feeds generated student IDs
// (SID00001 ... SID32767).
//
// Besides loading and saving the whole roster, it changes the stored roster
// one student at a time. AddStudent validates the student, reloads the
// stored roster under a lock, refuses duplicate user names and IDs (error
// 635), numbers the student when it has no ID and writes the roster back.
// On a local file, AddStudent, ReplaceStudent, DeleteStudent and Save hold
// the exclusive flock of "<roster>.lock" beside the file for their whole
// read-change-write, so processes of this library queue on each other (up to
// the setting roster.lock_timeout_ms) and no change is written over. While a
// change holds the roster, the file's read-only attribute is set: the
// visible lock for everyone else. A roster that someone else made read-only
// is waited for three times (random waits of 0.25 to 3 s); one left
// read-only by a process of this library that died is cleared by the next
// change. The lock is released on every path, errors included.
//
// Through the object server, the same changes (AddStudent, ReplaceStudent)
// are conditional requests when the server names its documents' versions:
// the reload remembers the load reply's ETag, the write sends it as
// If-Match, and a write refused with 412 (the roster changed meanwhile) is
// redone on a fresh reload, for up to roster.lock_timeout_ms. A server that
// sends no (strong) ETag gets the unconditional requests.
//
// The queries (MatchUserName, Authenticate, Exists, Sort, Filter,
// Selectionsort) read the roster held in memory and never touch the file.
//
// Thread-safety: an object is used by the thread that created it. Several
// processes may add students to one local roster file, or to one roster on
// an object server that names versions, at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "quorl/frame/collection.h"
#include "quorl/frame/dictionary.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"
#include "quorl/roster/student.h"

namespace quorl {

using StudentCollection = Collection<std::shared_ptr<Student>>;

namespace roster {
struct StudentsPrivate;
}  // namespace roster

class QUORL_EXPORT Students : public Object {
 public:
  const char* ClassName() const override { return "Students"; }

  // The property named Students: the roster in file order, each student
  // under its StudentID (letter case ignored). C++ forbids a member named
  // like its class, so it is Items() / SetItems(). Created on first use;
  // never null. Assigning a collection leaves the user-name index alone.
  std::shared_ptr<StudentCollection> Items() const;
  void SetItems(std::shared_ptr<StudentCollection> value);

  // Empties the roster and the user-name index, then fetches the roster
  // document (ObjName "Students", full form) and reads it: the counter from
  // the root's `autoStudentID` when present, then every child. False when the
  // document does not load (the roster stays empty). `courses` is a Courses
  // object to check course and section references against, or
  // Variant::Null(). Duplicate IDs or user names raise 457; a student's own
  // reading errors pass through.
  bool Load(const std::string& filename, const Variant& courses);
  // As Load; for an object URL the request carries `&CourseID=`,
  // `&SectionID=` and `&StudentID=` (each only when not empty, values
  // percent-encoded) right after the file name, and the server filters. A
  // local path ignores the three and loads the whole file.
  bool LoadWithFilter(const std::string& filename, const Variant& courses, const std::string& CourseID,
                      const std::string& SectionID, const std::string& StudentID);
  // Adds a Student for every child node of `root` (comments included: a
  // comment is no student and fails to load). Neither empties the roster
  // nor reads the counter. True, or an error as for Load.
  bool LoadFromXMLNode(pugi::xml_node root, const Variant& courses);
  // Writes the roster as a `students` document with the counter (a local
  // file under its lock, raising 70 when the wait runs out). False,
  // writing nothing, when a student's SaveToXMLNode reports failure; its
  // errors (641, 642) pass through, also writing nothing. True otherwise,
  // also when the server answered with a message (which is shown).
  bool Save(const std::string& filename, const Variant& courses);
  // Appends one `student` element per roster entry, in roster order; false
  // at once when a student's SaveToXMLNode is false.
  bool SaveToXMLNode(pugi::xml_node theNode, const Variant& courses);

  // Adds `theStudent` itself to the stored roster:
  //   - Validate fails: raises kObjectError + its code (631, 633, 636),
  //     source "students:AddStudent", its description;
  //   - reloads the stored roster under the lock (a missing local roster is
  //     first created empty); false when it cannot (another process of this
  //     library held the roster for the whole of roster.lock_timeout_ms, the
  //     roster stayed read-only through three random waits of 0.25 to 3 s,
  //     or the document does not load);
  //   - a user name already in the roster (exact case): raises 635
  //     "Duplicate Username - <name>";
  //   - an empty StudentID becomes the next generated ID, the counter
  //     moving past IDs the roster already holds (typed by hand); overflow
  //     (6, "... no generated student IDs left ...") when SID32767 is taken
  //     or passed;
  //   - an ID already in the roster (letter case ignored): raises 635
  //     "Duplicate User ID - <id>";
  //   - otherwise writes the roster back and returns true; false when the
  //     server refused the write (a status other than 2xx: its text is
  //     shown), which stored nothing.
  // The lock on a local file is released on every path, errors included.
  // An object-server roster that does not exist yet (an empty load reply)
  // is created first (conditional on its absence when the server names
  // versions). A write refused with 412 redoes the whole add (duplicate
  // checks and numbering included) on a fresh reload; when the roster kept
  // changing for roster.lock_timeout_ms, raises 70 naming the roster. A
  // student numbered by an add that does not return true is left without
  // an ID again.
  bool AddStudent(const std::string& filename, const std::shared_ptr<Student>& theStudent,
                  const Variant& courses);
  // Reloads the roster (false when it does not load), puts `theStudent` in
  // place of the entry with its StudentID (appended when there is none) and
  // saves, holding a local roster's lock from the reload to the write (false
  // when it cannot be had, as for AddStudent). No validation. A user name
  // that belongs to another student raises 635 "Duplicate Username -
  // <name>" (source "students:ReplaceStudent") and writes nothing, because
  // the saved roster could not be loaded again. Through the object server:
  // false when the server refused the save, and a save refused with 412 is
  // redone as AddStudent's write is.
  bool ReplaceStudent(const std::string& filename, const std::shared_ptr<Student>& theStudent,
                      const Variant& courses);
  // Object URL: a delete request (ObjName "Student", full form, with
  // `&StudentID=<id>` when the ID is not empty); on an empty reply the
  // student is removed from the roster in memory (raising 5 when it is not
  // held there) and true; otherwise the reply is shown and false, the roster
  // unchanged. Local path: under the roster's lock, reload, remove the
  // student (by ID and user name), save; false when the roster does not load
  // or its lock cannot be had.
  bool DeleteStudent(const std::string& filename, const std::shared_ptr<Student>& theStudent,
                     const Variant& courses);

  // Many changes of the stored roster made as one: the read-change-write of
  // AddStudent (a missing roster is created first; a local roster under its
  // lock, the object server's with If-Match and redone on 412 as AddStudent
  // is) with `change` as the change, so a batch of N students costs one
  // reload and one write instead of N of each. `change` works on this
  // object holding the reloaded roster (AddInMemory, ReplaceInMemory,
  // Items()); it may run more than once, each time on a fresh roster, and
  // must start from its inputs each time. False when the roster cannot be
  // had or the server refused the write (its text shown; LastServerReply
  // holds it). When `change` raises, nothing is written and the error passes.
  bool ChangeStored(const std::string& filename, const Variant& courses,
                    const std::function<void(Students&)>& change);
  // What AddStudent does to the reloaded roster, in memory alone: validates
  // (raising kObjectError + its code, source "students:AddStudent"), refuses
  // a user name or ID held already (635, "Duplicate Username - <name>",
  // "Duplicate User ID - <id>"), numbers a student without ID, and adds it.
  void AddInMemory(const std::shared_ptr<Student>& theStudent, const Variant& courses);
  // What ReplaceStudent does to the reloaded roster, in memory alone, after
  // the checks AddStudent makes: validates (raising kObjectError + its code,
  // source "students:ReplaceStudent"), refuses a user name held by another
  // student (635), then puts `theStudent` in place of the entry with its ID
  // (appended when there is none).
  void ReplaceInMemory(const std::shared_ptr<Student>& theStudent, const Variant& courses);

  // The student whose user name is exactly `UserName`, or null.
  std::shared_ptr<Student> MatchUserName(const std::string& UserName) const;
  // That student's CheckPassword(password); false when there is none. A
  // student without a password accepts any password.
  bool Authenticate(const std::string& UserName, const std::string& password) const;
  // True when the roster holds a student under `StudentID`: a text is a key
  // (letter case ignored), a number a 1-based position. Never raises.
  bool Exists(const Variant& StudentID) const;

  // A new collection of the roster's students (the same objects, each under
  // its StudentID) in the order Selectionsort gives; the roster keeps its
  // order. An unrecognised `fieldname1` raises 9 once two students are
  // compared.
  std::shared_ptr<StudentCollection> Sort(const std::string& fieldname1, const std::string& fieldname2 = "",
                                          const std::string& fieldname3 = "") const;
  // A new collection of the students whose field `fieldname1` equals
  // `value1` exactly (and likewise for the second and third pair when their
  // field name is a recognised one), in roster order. An unrecognised
  // `fieldname1` raises 9 on the first student.
  std::shared_ptr<StudentCollection> Filter(const std::string& fieldname1, const std::string& value1,
                                            const std::string& fieldname2 = "",
                                            const std::string& value2 = "",
                                            const std::string& fieldname3 = "",
                                            const std::string& value3 = "") const;
  // Sorts `values` in place in ascending order of the named fields
  // (upper-cased, compared by UTF-16 code unit), exactly as selection with
  // exchange orders them: each position in turn receives the first student
  // of the rest that has the smallest key, exchanged with the student there.
  // The order is therefore not stable. The vector stands for the array
  // indexed from 1 (values[0] is its first element). Runs in O(n log n).
  void Selectionsort(std::vector<std::shared_ptr<Student>>& values, const std::string& field1,
                     const std::string& field2, const std::string& field3) const;

 private:
  // The library's document of the roster (whole, and changed under a local
  // roster's lock) reads and sets the counter and the students held.
  friend struct roster::StudentsPrivate;

  Dictionary<std::string>& UserNames() const;
  void Empty();
  bool ReadDocument(pugi::xml_node root, const Variant& courses);
  std::string NewStudentID();

  mutable std::shared_ptr<StudentCollection> students_;
  mutable std::shared_ptr<Dictionary<std::string>> user_names_;  // user name -> StudentID
  int16_t auto_student_id_ = 0;                                  // the last generated number
};

}  // namespace quorl

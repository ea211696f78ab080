// Students.ChangeStored and the in-memory add and replace it is made of: a
// batch of roster changes under one locked reload and one locked write.
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/server_reply.h"
#include "quorl/roster/students.h"
#include "quorl/store/object_url.h"
#include "roster/roster_lock.h"
#include "roster/roster_text.h"

namespace quorl {

namespace {

constexpr int32_t kDuplicateStudent = kObjectError + 635;

void Check(const std::shared_ptr<Student>& student, const Variant& courses, const char* source) {
  if (!student) RaiseRuntime(errc::kObjectNotSet, "theStudent", source);
  Variant errCode, errDesc;
  if (!student->Validate(courses, errCode, errDesc))
    Raise(kObjectError + errCode.ToLong(), source, errDesc.ToText());
}

}  // namespace

bool Students::ChangeStored(const std::string& filename, const Variant& courses,
                            const std::function<void(Students&)>& change) {
  // The reloaded document outlives the lock guard, as in AddStudent.
  pugi::xml_document doc;
  roster::RosterFileLock lock(IsURL(filename) ? std::string() : filename);
  if (!Document::LockedReload(*this, filename, courses, lock, doc)) return false;
  change(*this);  // raising: the guard releases the lock, nothing is written
  if (!IsURL(filename)) return Document::LockedWrite(*this, filename, courses, lock);
  ClearLastServerReply();
  if (!Document::LockedWrite(*this, filename, courses, lock)) return false;
  const long status = LastServerReply().Status;
  return status >= 200 && status <= 299;
}

void Students::AddInMemory(const std::shared_ptr<Student>& theStudent, const Variant& courses) {
  constexpr const char* kSource = "students:AddStudent";
  Check(theStudent, courses, kSource);
  const std::string user = theStudent->UserName();
  if (UserNames().Exists(user)) Raise(kDuplicateStudent, kSource, "Duplicate Username - " + user);
  if (theStudent->StudentID().empty()) theStudent->SetStudentID(NewStudentID());
  const std::string id = theStudent->StudentID();
  StudentCollection& items = *Items();
  if (items.Exists(id)) Raise(kDuplicateStudent, kSource, "Duplicate User ID - " + id);
  items.Add(theStudent, id);
  UserNames().Add(user, id);
}

void Students::ReplaceInMemory(const std::shared_ptr<Student>& theStudent, const Variant& courses) {
  constexpr const char* kSource = "students:ReplaceStudent";
  Check(theStudent, courses, kSource);
  const std::string id = theStudent->StudentID();
  const std::string user = theStudent->UserName();
  Dictionary<std::string>& names = UserNames();
  if (!user.empty() && names.Exists(user) && !EqualsIgnoreCase(names.Item(user), id))
    Raise(kDuplicateStudent, kSource, "Duplicate Username - " + user);
  StudentCollection& items = *Items();
  if (std::shared_ptr<Student> old = items.Find(id)) {
    const std::string& old_user = old->UserName();
    if (old_user != user && names.Exists(old_user) && EqualsIgnoreCase(names.Item(old_user), id))
      names.Remove(old_user);
    items.Remove(id);
  }
  items.Add(theStudent, id);
  if (!user.empty() && !names.Exists(user)) names.Add(user, id);
}

}  // namespace quorl

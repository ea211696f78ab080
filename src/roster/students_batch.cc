// Students.ChangeStored and the in-memory add and replace it is made of: a
// batch of roster changes under one locked reload and one locked write, for
// hosts (the quorl tool's import) that change many students at once.
#include "quorl/frame/error.h"
#include "quorl/roster/students.h"
#include "roster/students_document.h"

namespace quorl {

namespace {

void Check(const std::shared_ptr<Student>& student, const Variant& courses, const char* source) {
  if (!student) RaiseRuntime(errc::kObjectNotSet, "theStudent", source);
  Variant err_code, err_desc;
  if (!student->Validate(courses, err_code, err_desc))
    Raise(kObjectError + err_code.ToLong(), source, err_desc.ToText());
}

}  // namespace

bool Students::ChangeStored(const std::string& filename, const Variant& courses,
                            const std::function<void(Students&)>& change) {
  return roster::ChangeStored(*this, filename, courses, roster::ChangeWay::kAdd, "students:ChangeStored",
                              [&](Students& s) -> std::optional<Error> {
                                change(s);
                                return std::nullopt;
                              });
}

void Students::AddInMemory(const std::shared_ptr<Student>& theStudent, const Variant& courses) {
  constexpr const char* kSource = "students:AddStudent";
  Check(theStudent, courses, kSource);
  if (std::optional<Error> refused = roster::AddLoaded(*this, theStudent, theStudent->StudentID().empty()))
    Raise(refused->Number(), refused->Source(), refused->Description());
}

void Students::ReplaceInMemory(const std::shared_ptr<Student>& theStudent, const Variant& courses) {
  constexpr const char* kSource = "students:ReplaceStudent";
  Check(theStudent, courses, kSource);
  roster::ReplaceLoaded(*this, theStudent, kSource);
}

}  // namespace quorl

// The roster queries: look-ups by user name and ID, and the sorted and
// filtered views. They read the roster held in memory only.
#include <string_view>
#include <utility>

#include "frame/collection_lookup.h"
#include "quorl/frame/error.h"
#include "quorl/roster/students.h"
#include "roster/selection_order.h"

namespace quorl {

namespace {

// The field index of a name, -1 for an empty or unrecognised one. A Student
// answers it; the fields are the same for every student.
int16_t FieldIndex(const std::string& name) {
  Student probe;
  return probe.GetPropertyIndex(name);
}

std::string FieldText(Student& student, int16_t index) { return student.GetProperty(index).ToText(); }

// The text of a field that GetPropertyIndex names, without a copy; any other
// index goes through GetProperty, which raises for it.
const std::string& FieldRef(Student& student, int16_t index) {
  switch (index) {
    case 0:
      return student.StudentID();
    case 1:
      return student.LastName();
    case 2:
      return student.FirstName();
    case 3:
      return student.MiddleInit();
    case 4:
      return student.Course();
    case 5:
      return student.Section();
    case 6:
      return student.UserName();
    default:
      student.GetProperty(index);
      RaiseRuntime(errc::kSubscriptOutOfRange);
  }
}

}  // namespace

std::shared_ptr<Student> Students::MatchUserName(const std::string& UserName) const {
  const Dictionary<std::string>& names = UserNames();
  if (!names.Exists(UserName)) return nullptr;
  return Items()->Find(names.Item(UserName));
}

bool Students::Authenticate(const std::string& UserName, const std::string& password) const {
  std::shared_ptr<Student> student = MatchUserName(UserName);
  return student && student->CheckPassword(password);
}

bool Students::Exists(const Variant& StudentID) const {
  return frame::ExistsByKeyOrPosition(*Items(), StudentID);
}

void Students::Selectionsort(std::vector<std::shared_ptr<Student>>& values, const std::string& field1,
                             const std::string& field2, const std::string& field3) const {
  // Without two students nothing is compared, so not even the field names
  // are looked at.
  if (values.size() < 2) return;
  for (const auto& s : values)
    if (!s) RaiseRuntime(errc::kObjectNotSet, "a student to sort");

  std::vector<int16_t> fields{FieldIndex(field1)};
  for (const std::string* name : {&field2, &field3}) {
    if (name->empty()) continue;
    int16_t index = FieldIndex(*name);
    if (index != -1) fields.push_back(index);
  }
  // Each field's texts are ranked once; an unrecognised first field raises
  // subscript out of range here, as the first comparison would.
  std::vector<std::vector<uint32_t>> ranks;
  std::vector<std::string_view> texts(values.size());
  for (int16_t field : fields) {
    for (std::size_t k = 0; k < values.size(); ++k) texts[k] = FieldRef(*values[k], field);
    ranks.push_back(roster::FieldRanks(texts));
  }
  std::vector<std::size_t> order = roster::SelectionExchangeOrder(roster::CombinedKeys(ranks));
  std::vector<std::shared_ptr<Student>> sorted;
  sorted.reserve(values.size());
  for (std::size_t k : order) sorted.push_back(std::move(values[k]));
  values = std::move(sorted);
}

std::shared_ptr<StudentCollection> Students::Sort(const std::string& fieldname1,
                                                  const std::string& fieldname2,
                                                  const std::string& fieldname3) const {
  const StudentCollection& items = *Items();
  std::vector<std::shared_ptr<Student>> values;
  values.reserve(static_cast<std::size_t>(items.Count()));
  for (const auto& s : items) values.push_back(s);
  Selectionsort(values, fieldname1, fieldname2, fieldname3);
  auto result = std::make_shared<StudentCollection>();
  result->Reserve(values.size());
  for (const auto& s : values) result->Add(s, s ? s->StudentID() : std::string());
  return result;
}

std::shared_ptr<StudentCollection> Students::Filter(const std::string& fieldname1, const std::string& value1,
                                                    const std::string& fieldname2, const std::string& value2,
                                                    const std::string& fieldname3,
                                                    const std::string& value3) const {
  // An unrecognised second or third field name counts as absent; an
  // unrecognised first one raises on the first student.
  const int16_t index1 = FieldIndex(fieldname1);
  const int16_t index2 = fieldname2.empty() ? int16_t{-1} : FieldIndex(fieldname2);
  const int16_t index3 = fieldname3.empty() ? int16_t{-1} : FieldIndex(fieldname3);
  auto result = std::make_shared<StudentCollection>();
  for (const auto& s : *Items()) {
    if (!s) RaiseRuntime(errc::kObjectNotSet, "a roster entry");
    if (FieldText(*s, index1) != value1) continue;
    if (index2 != -1 && FieldText(*s, index2) != value2) continue;
    if (index3 != -1 && FieldText(*s, index3) != value3) continue;
    result->Add(s, s->StudentID());
  }
  return result;
}

}  // namespace quorl

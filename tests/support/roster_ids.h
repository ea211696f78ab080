// Small helpers of the roster tests that go through the object server: the
// IDs a roster holds, and a student that is only an ID.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quorl/roster/students.h"

inline std::vector<std::string> IdsOf(const quorl::Students& students) {
  std::vector<std::string> ids;
  for (const auto& s : *students.Items()) ids.push_back(s->StudentID());
  return ids;
}

inline std::shared_ptr<quorl::Student> StudentWithId(const std::string& id) {
  auto s = std::make_shared<quorl::Student>();
  s->SetStudentID(id);
  return s;
}

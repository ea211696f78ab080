// Small helpers of the roster tests: the IDs a roster holds, a student that
// is only an ID, and a student with the few fields the tests set.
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

// A student named Pat `last`, with user name `user` and the course and
// section references given (an empty `id` lets AddStudent number it).
inline std::shared_ptr<quorl::Student> NewStudent(const std::string& id, const std::string& user,
                                                  const std::string& last = "Doe",
                                                  const std::string& course = "",
                                                  const std::string& section = "") {
  auto s = std::make_shared<quorl::Student>();
  s->SetStudentID(id);
  s->SetUserName(user);
  s->SetLastName(last);
  s->SetFirstName("Pat");
  s->SetCourse(course);
  s->SetSection(section);
  return s;
}

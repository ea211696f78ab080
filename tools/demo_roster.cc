// The demo's roster step: a roster for the sample courses, built one student
// at a time with AddStudent (generated IDs, one student with a password),
// then a login check, a sorted view and a filtered view.
#include <memory>
#include <string>

#include "demo.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/error.h"
#include "quorl/roster/students.h"

namespace quorl::demo {

namespace {

struct Newcomer {
  const char* last;
  const char* first;
  const char* user;
  const char* password;  // empty: none
  int course;            // position in the catalogue, 1-based
  int section;           // position in the course, 1-based; 0: none
};

// The course at `course` and its section at `section` (both 1-based) as IDs;
// empty when the catalogue has no such entry.
void Enrol(Student& s, const Courses& courses, int course, int section) {
  auto items = courses.Items();
  if (course > items->Count()) return;
  auto c = items->Item(course);
  s.SetCourse(c->ID);
  if (section > 0 && section <= c->Sections()->Count()) s.SetSection(c->Sections()->Item(section)->ID);
}

std::string Line(const Student& s) {
  std::string text = s.StudentID() + "  " + s.LastName() + ", " + s.FirstName();
  if (!s.MiddleInit().empty()) text += " " + s.MiddleInit() + ".";
  text += "  (" + s.UserName() + ")";
  if (!s.Course().empty()) text += "  course " + s.Course();
  if (!s.Section().empty()) text += " section " + s.Section();
  if (s.hasPassword) text += "  [password]";
  return text;
}

}  // namespace

void RunRoster(Context& ctx, State& state) {
  const std::string name = ctx.where + "roster.xml";
  std::shared_ptr<Courses> courses = state.courses;
  if (!courses) {
    // Without the course step, a catalogue of one course with one section.
    courses = std::make_shared<Courses>();
    courses->Items()->Item(courses->AddCourse("Word Processing"))->AddSection(Variant("Online"));
  }

  ctx.Step("Create a roster for the sample courses, adding students one at a time");
  const Newcomer newcomers[] = {
      {"Hill", "Ada", "ahill", "lovelace", 1, 1},
      {"Okafor", "Ben", "bokafor", "", 1, 2},
      {"hill", "Cleo", "chill", "", 2, 1},
      {"Diaz", "Ana", "adiaz", "", 1, 1},
  };
  for (const auto& n : newcomers) {
    auto s = std::make_shared<Student>();
    s->SetLastName(n.last);
    s->SetFirstName(n.first);
    s->SetUserName(n.user);
    if (*n.password) s->SetPassword(n.password);
    Enrol(*s, *courses, n.course, n.section);
    Students roster;
    bool added = roster.AddStudent(name, s, courses);
    ctx.Detail(std::string("AddStudent(") + n.user + ") = " + (added ? "true" : "false") + ", generated ID " +
               s->StudentID());
  }
  ctx.ShowRequests();

  ctx.Step("Refuse a second student with a user name already taken");
  try {
    auto twin = std::make_shared<Student>();
    twin->SetLastName("Hill");
    twin->SetUserName("ahill");
    Students().AddStudent(name, twin, courses);
    ctx.Detail("added (unexpected)");
  } catch (const Error& e) {
    ctx.Detail("error " + std::to_string(e.Number() - kObjectError) + " (" + e.Source() +
               "): " + e.Description());
  }
  ctx.ShowRequests();

  ctx.Step("Load the roster, checking courses and sections against the catalogue");
  auto roster = std::make_shared<Students>();
  bool loaded = roster->Load(name, courses);
  ctx.Detail(std::string("Students.Load = ") + (loaded ? "true" : "false"));
  ctx.ShowRequests();
  for (const auto& s : *roster->Items()) ctx.Detail(Line(*s));

  ctx.Step("Authenticate students by user name and password");
  ctx.Detail(std::string("Authenticate(ahill, lovelace) = ") +
             (roster->Authenticate("ahill", "lovelace") ? "true" : "false"));
  ctx.Detail(std::string("Authenticate(ahill, guess) = ") +
             (roster->Authenticate("ahill", "guess") ? "true" : "false"));
  ctx.Detail(std::string("Authenticate(bokafor, anything) = ") +
             (roster->Authenticate("bokafor", "anything") ? "true" : "false") + " (no password set)");
  ctx.Detail(std::string("Authenticate(AHILL, lovelace) = ") +
             (roster->Authenticate("AHILL", "lovelace") ? "true" : "false") +
             " (user names keep their case)");

  ctx.Step("Sorted view: by last name, then first name (letter case ignored)");
  auto sorted = roster->Sort("LastName", "FirstName");  // held: the loop below walks it
  for (const auto& s : *sorted) ctx.Detail(Line(*s));

  std::string first_course = courses->Items()->Count() > 0 ? courses->Items()->Item(1)->ID : "";
  ctx.Step("Filtered view: the students of course " + first_course);
  auto filtered = roster->Filter("Course", first_course);
  for (const auto& s : *filtered) ctx.Detail(Line(*s));

  state.students = roster;
}

}  // namespace quorl::demo

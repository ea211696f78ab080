// The demo's shared pieces: each area contributes one step function that
// runs its part of the story against a location (a local folder or the
// object server) and prints what it does. tools/demo.cc strings them together.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace quorl {
class TextBooks;
class Objectives;
class TaskPool;
class Courses;
class QuestionPool;
class Exam;
class Students;
class Preferences;
namespace server {
class ObjectServer;
}
}  // namespace quorl

namespace quorl::demo {

struct Context {
  std::ostream& out;
  // Where documents go: a local folder ending in '/', or the object server's
  // base URL ("http://127.0.0.1:PORT/"). File names are appended to it.
  std::string where;
  bool remote = false;
  server::ObjectServer* server = nullptr;  // for printing the requests it saw

  // Prints one numbered step line.
  void Step(const std::string& text);
  // Prints a detail line under the current step.
  void Detail(const std::string& text);
  // Prints the object-server requests recorded since the last call (method,
  // URL, body size), then forgets them; nothing for a local pass.
  void ShowRequests();

  int step_number = 0;
};

// What the steps load and hand on to later steps.
struct State {
  std::shared_ptr<TextBooks> textbooks;
  std::shared_ptr<Objectives> objectives;
  std::shared_ptr<TaskPool> tasks;
  std::shared_ptr<Courses> courses;
  std::shared_ptr<QuestionPool> questions;
  std::shared_ptr<Exam> exam;
  std::shared_ptr<Students> students;
};

// The steps, each defined in tools/demo_<area>.cc. Each writes its sample
// documents to ctx.where, loads them back and fills `state`. A failure
// raises quorl::Error (the demo then stops with the error).
void RunLoginAndRoundTrip(Context& ctx, State& state);  // tools/demo.cc
void RunCatalogue(Context& ctx, State& state);          // tools/demo_catalogue.cc
void RunCourses(Context& ctx, State& state);            // tools/demo_courses.cc
void RunExamAttempt(Context& ctx, State& state);        // tools/demo_assessment.cc
void RunRoster(Context& ctx, State& state);             // tools/demo_roster.cc
void RunLessons(Context& ctx, State& state);            // tools/demo_lessons.cc
void RunListings(Context& ctx, State& state);           // tools/demo_listings.cc
void RunReporting(Context& ctx, State& state);          // tools/demo_reporting.cc

}  // namespace quorl::demo

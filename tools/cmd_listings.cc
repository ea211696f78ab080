// list, exam-info and summary: the listings and the per-question summary.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "quorl/quorl.h"

namespace quorl::tool {

namespace {

// Registers three commands that print what a folder or an object server location holds: documents
// with their titles, exam attempts with their scores, and a tally of answers per question.
// Command-line parsing fills an options struct, and a handler then logs in, checks its inputs,
// loads the records through the library and prints them as JSON or as a table. The last server
// reply is state shared with the library: it is cleared before a listing or a server-side summary
// and read right after it, so that an older refusal is not taken for a new one.
struct ListOptions {
  std::string dir;
  std::string kind = "exams";
  std::string type = "all";
  bool json = false;
  bool csv = false;
  bool quiet = false;
  LoginOption login;
};

// A listing finds nothing in a folder that is not there, and reads a
// server's refusal as an empty list: both are said and fail.
bool FolderMissing(const std::string& what, const std::string& dir) {
  // With an error code the filesystem test does not throw, so a path that cannot be examined
  // counts as missing. A URL passes untested, since its location can be judged only by the
  // server's reply.
  std::error_code ec;
  if (IsURL(dir) || std::filesystem::is_directory(dir, ec)) return false;
  Complain(what, "no such folder");
  return true;
}

// Turns the refusal text of the last server reply into an error line; an empty text means there
// was none. It must run after the listing call and before the result is printed, because a refused
// listing otherwise looks like an empty folder.
bool Refused(const std::string& what) {
  const std::string refusal = ServerRefusal();
  if (refusal.empty()) return false;
  Complain(what, refusal);
  return true;
}

// The options come by value because the folder argument is rewritten here; the copy leaves the
// shared options, from which the command's name is built, as the user typed them.
int List(ListOptions o) {
  o.dir = FolderArgument(o.dir);
  if (!o.login.Perform()) return kRefused;
  if (FolderMissing("list " + o.dir, o.dir)) return kRefused;
  // Done after the login, so that what Refused reads later belongs to the listing and not to an
  // earlier exchange.
  ClearLastServerReply();
  Progress progress("list " + o.dir, o.quiet);
  // The number of documents is unknown until the listing returns, so -1 is given in place of a
  // total; Finish below supplies the real count.
  progress.Update(0, -1);
  // Both enumerations get the same numbers: raw gives 1, student gives 2, and all gives -1. The
  // type has no effect on exam lists and lesson menus, whose calls do not take it.
  const int32_t type = o.type == "raw" ? 1 : o.type == "student" ? 2 : -1;
  std::shared_ptr<TitleFilenameCollection> list;
  if (o.kind == "exam-lists") {
    list = ExamList().GetExamLists(o.dir);
  } else if (o.kind == "exams") {
    list = Exam().GetExams(o.dir, static_cast<ExamTypes>(type));
  } else if (o.kind == "lessons") {
    list = Lesson().GetLessons(o.dir, static_cast<LessonTypes>(type));
  } else {
    // Reached for lesson-menus alone, because the check on --kind lets no other word through. A
    // new kind needs a branch here as well as a place in that check.
    list = LessonMenu().GetLessonMenus(o.dir);
  }
  if (Refused("list " + o.dir)) return kRefused;
  progress.Finish(list->Count(), list->Count());
  if (o.json) {
    // Started as an explicit array so that an empty listing prints [] and not null, which is what
    // a default JSON value would give.
    nlohmann::json doc = nlohmann::json::array();
    for (const auto& t : *list)
      doc.push_back({{"title", t->Title}, {"file", t->filename}, {"directory", t->Directory}});
    PrintJson(doc);
  } else {
    std::vector<std::vector<std::string>> rows;
    for (const auto& t : *list) rows.push_back({t->filename, t->Title});
    PrintTable({"FILE", "TITLE"}, rows, o.csv);
  }
  return kOk;
}

struct ExamInfoOptions {
  std::string dir;
  std::string student;
  bool with_source = false;
  bool json = false;
  bool csv = false;
  LoginOption login;
};

// Works like List but without a progress line, and asks the library for one student's attempts
// when a student is given. An empty student string is passed on as it is.
int ExamInfoCommand(ExamInfoOptions o) {
  o.dir = FolderArgument(o.dir);
  if (!o.login.Perform()) return kRefused;
  if (FolderMissing("exam-info " + o.dir, o.dir)) return kRefused;
  ClearLastServerReply();
  Exam lister;
  // The two calls differ in whether the origin of an exam is wanted, so Source is read further
  // down only under the same flag.
  auto infos = o.with_source ? lister.GetExamInfo2(o.dir, o.student) : lister.GetExamInfo(o.dir, o.student);
  if (Refused("exam-info " + o.dir)) return kRefused;
  if (o.json) {
    nlohmann::json doc = nlohmann::json::array();
    for (const auto& i : *infos) {
      nlohmann::json record = {{"title", i->Title},           {"file", i->filename},
                               {"directory", i->Directory},   {"attempt", i->Attempt},
                               {"pctCorrect", i->PctCorrect}, {"firstQuestion", i->FirstQuestionID}};
      // The key is left out altogether when the origin was not asked for, so a reader of the JSON
      // can tell that from a real value.
      if (o.with_source) record["source"] = i->Source;
      doc.push_back(record);
    }
    PrintJson(doc);
    return kOk;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& i : *infos) {
    std::vector<std::string> row{i->filename, IntText(i->Attempt), DoubleText(i->PctCorrect),
                                 i->FirstQuestionID, i->Title};
    // Inserting before the last cell keeps the title at the end: FILE, ATTEMPT, PCT, FIRST, TITLE
    // becomes FILE, ATTEMPT, PCT, FIRST, SOURCE, TITLE. The header is widened in the same way
    // below, and the two must stay in step.
    if (o.with_source) row.insert(row.end() - 1, IntText(i->Source));
    rows.push_back(row);
  }
  std::vector<std::string> header{"FILE", "ATTEMPT", "PCT", "FIRST", "TITLE"};
  if (o.with_source) header.insert(header.end() - 1, "SOURCE");
  PrintTable(header, rows, o.csv);
  return kOk;
}

struct SummaryOptions {
  std::string exam, roster, courses, pool, course, section;
  int attempt = 1;
  bool json = false;
  bool csv = false;
  bool quiet = false;
  LoginOption login;
};

// The facility of a question: the share of its attempts that were correct,
// as a percentage with one decimal; "-" when nobody attempted it.
std::string Facility(int correct, int attempts) {
  // Keeps the division below from having a zero divisor.
  if (attempts == 0) return "-";
  char buf[32];
  // The factor 100.0 comes first and makes the whole calculation floating point. With 2 correct
  // out of 3 attempts it gives 66.666..., printed as 66.7; integer division would give 0.
  std::snprintf(buf, sizeof buf, "%.1f", 100.0 * correct / attempts);
  return buf;
}

// The students of `roster` in the course and section (each only when given;
// letter case ignored), as the object server's summary page picks them.
StudentCollection Section(const Students& roster, const std::string& course, const std::string& section) {
  StudentCollection students;
  for (const auto& s : *roster.Items()) {
    if (!course.empty() && !EqualsIgnoreCase(s->Course(), course)) continue;
    if (!section.empty() && !EqualsIgnoreCase(s->Section(), section)) continue;
    // Students are keyed by their ID in the new collection, in the order in which the roster
    // yields them.
    students.Add(s, s->StudentID());
  }
  return students;
}

// Loads the optional catalogues, proves that the exam definition loads, then has the library count
// the answers. For a URL the library call gets the roster's location with the course and section;
// for a local exam the roster is loaded and filtered here.
int Summary(const SummaryOptions& o) {
  const std::string what = "summary " + o.exam;
  if (!o.login.Perform()) return kRefused;
  // Both stay null when their option is not given, and are passed on that way.
  Variant pool = Variant::Null(), courses = Variant::Null();
  if (!o.pool.empty()) {
    auto p = std::make_shared<QuestionPool>();
    if (!p->Load(o.pool, Variant::Null(), Variant::Null())) {
      Complain("summary: pool " + o.pool, LoadFailure("QuestionPool", o.pool, "does not load"));
      return kRefused;
    }
    pool = Variant(p);
  }
  if (!o.courses.empty()) {
    auto c = std::make_shared<Courses>();
    if (!c->Load(o.courses, Variant::Null())) {
      Complain("summary: courses " + o.courses, LoadFailure("Courses", o.courses, "does not load"));
      return kRefused;
    }
    courses = Variant(c);
  }
  // A summary of an exam that does not exist would be an empty table.
  std::string definition = o.exam;
  // The size test must come first: for a name of three characters, size() - 4 would wrap round and
  // compare would throw. So "midterm" becomes "midterm.xml", while "midterm.xml" stays as it is.
  // The completed name serves this trial load and its message; the summary calls get the name as
  // typed.
  if (definition.size() < 4 || definition.compare(definition.size() - 4, 4, ".xml") != 0)
    definition += ".xml";
  if (!Exam().Load(definition, Variant::Null())) {
    Complain(what, "the exam " + definition + ": " + LoadFailure("Exam", definition, "does not load"));
    return kRefused;
  }
  Progress progress(what, o.quiet);
  progress.Update(0, -1);
  Exam summary;
  // A copy is handed to the library, so that o.exam, printed in the JSON below, stays what the
  // user typed.
  std::string exam_id = o.exam;
  if (IsURL(o.exam)) {
    ClearLastServerReply();
    if (!summary.LoadExamSummary(o.roster, pool, courses, o.course, o.section, exam_id,
                                 static_cast<int16_t>(o.attempt))) {
      // An empty refusal means that the server gave no reason, so the message then speaks of the
      // reply itself.
      const std::string refusal = ServerRefusal();
      Complain(what, refusal.empty() ? "the server's reply is no summary" : refusal);
      return kRefused;
    }
  } else {
    Students roster;
    if (!roster.Load(o.roster, courses)) {
      Complain(what, "the roster " + o.roster + ": " + LoadFailure("Students", o.roster, "does not load"));
      return kRefused;
    }
    summary.LoadExamSummaryOf(Section(roster, o.course, o.section), pool, o.exam,
                              static_cast<int16_t>(o.attempt));
  }
  // Both branches filled the same object, so the printing below does not depend on where the exam
  // came from.
  auto questions = summary.Questions();
  progress.Finish(questions->Count(), questions->Count());
  if (o.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& q : *questions) {
      nlohmann::json record = {{"id", q->ID}, {"attempts", q->Attempts}, {"correct", q->Correct}};
      // JSON carries the unrounded number, or null when nobody attempted the question, where the
      // table shows one decimal or "-".
      record["facility"] =
          q->Attempts ? nlohmann::json(100.0 * q->Correct / q->Attempts) : nlohmann::json(nullptr);
      list.push_back(record);
    }
    PrintJson({{"exam", o.exam},
               {"roster", o.roster},
               {"course", o.course},
               {"section", o.section},
               {"attempt", o.attempt},
               {"questions", list}});
    return kOk;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& q : *questions)
    rows.push_back({q->ID, IntText(q->Attempts), IntText(q->Correct), Facility(q->Correct, q->Attempts)});
  PrintTable({"ID", "ATTEMPTS", "CORRECT", "FACILITY%"}, rows, o.csv);
  return kOk;
}

}  // namespace

// The options live in shared pointers because parsing writes into them, and the callbacks read
// them, after this function has returned. OnChosen receives two callbacks: one gives the text that
// names the command, the other does the work.
void AddListingCommands(CLI::App& app, Run& run) {
  {
    auto o = std::make_shared<ListOptions>();
    CLI::App* sub = app.add_subcommand("list", "list the documents of one kind in DIR with their titles");
    sub->add_option("DIR", o->dir, "a local folder or an object server location")->required();
    sub->add_option("--kind", o->kind, "exam-lists, exams (default), lessons or lesson-menus")
        ->check(CLI::IsMember({"exam-lists", "exams", "lessons", "lesson-menus"}));
    sub->add_option("--type", o->type,
                    "for exams and lessons: all (default), raw (definitions) or student (copies)")
        ->check(CLI::IsMember({"all", "raw", "student"}));
    // The flag is kept so that --csv can exclude it; the handlers test json first and would
    // otherwise ignore --csv in silence.
    auto* json = sub->add_flag("--json", o->json, "print the records as one JSON array");
    sub->add_flag("--csv", o->csv, "print the table as CSV")->excludes(json);
    sub->add_flag("-q,--quiet", o->quiet, "no progress line on a terminal");
    o->login.Add(sub);
    OnChosen(
        sub, run, [o] { return "list " + o->dir; }, [o] { return List(*o); });
  }
  {
    auto o = std::make_shared<ExamInfoOptions>();
    CLI::App* sub = app.add_subcommand("exam-info",
                                       "list the exam attempts in DIR with their scores and first questions");
    sub->add_option("DIR", o->dir, "a local folder or an object server location")->required();
    sub->add_option("--student", o->student, "only this student's attempts");
    sub->add_flag("--with-source", o->with_source, "also the origin of each exam (the server's sixth field)");
    auto* json = sub->add_flag("--json", o->json, "print the records as one JSON array");
    sub->add_flag("--csv", o->csv, "print the table as CSV")->excludes(json);
    o->login.Add(sub);
    OnChosen(
        sub, run, [o] { return "exam-info " + o->dir; }, [o] { return ExamInfoCommand(*o); });
  }
  {
    auto o = std::make_shared<SummaryOptions>();
    CLI::App* sub = app.add_subcommand(
        "summary",
        "the per-question summary of EXAM (an exam definition) over the students of one section: "
        "ID, attempts, correct answers and facility (percentage correct)");
    sub->add_option("EXAM", o->exam, "the exam definition (local path or object URL)")->required();
    sub->add_option("--roster", o->roster, "the roster whose students count")->required();
    sub->add_option("--courses", o->courses, "the Courses catalogue");
    sub->add_option("--pool", o->pool, "the QuestionPool the attempts refer to");
    sub->add_option("--course", o->course, "only the students of this course (letter case ignored)")
        ->required();
    sub->add_option("--section", o->section, "only the students of this section (letter case ignored)")
        ->required();
    // This range is also what makes the narrowing to 16 bits in Summary harmless.
    sub->add_option("--attempt", o->attempt, "the attempt number (default 1)")->check(CLI::Range(1, 99));
    auto* json = sub->add_flag("--json", o->json, "print the summary as one JSON document");
    sub->add_flag("--csv", o->csv, "print the table as CSV")->excludes(json);
    sub->add_flag("-q,--quiet", o->quiet, "no progress line on a terminal");
    o->login.Add(sub);
    OnChosen(
        sub, run, [o] { return "summary " + o->exam; }, [o] { return Summary(*o); });
  }
}

}  // namespace quorl::tool

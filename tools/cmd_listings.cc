// list, exam-info and summary: the listings and the per-question summary.
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "quorl/quorl.h"

namespace quorl::tool {

namespace {

// Lists stored exams, lessons and menus, the exam attempts in a directory, and the per-question
// statistics of one section. AddListingCommands binds the parser's options to one options struct
// per command; after parsing, the chosen command receives its struct and runs the login, the
// library calls and the output, in that order. A refused login ends the command before the library
// is asked for anything. The same collection feeds either the JSON or the aligned table. The
// options structs are shared with the functions handed to OnChosen, so they outlive the
// registration.
struct ListOptions {
  std::string dir;
  std::string kind = "exams";
  std::string type = "all";
  bool json = false;
  bool quiet = false;
  LoginOption login;
};

// Picks the library class by --kind and prints what it returns. The parser admits four kinds, so
// the last branch stands for lesson-menus; a kind added to the option's check needs its own branch
// here or it would be listed as lesson menus. An empty directory still gives kOk.
int List(const ListOptions& o) {
  if (!o.login.Perform()) return kRefused;
  Progress progress("list " + o.dir, o.quiet);
  // The total is -1 because the number of documents is not known until the listing call returns;
  // Finish then gives the real count for both numbers.
  progress.Update(0, -1);
  // Turns the word into the number the library enums take: raw is 1, student is 2, and "all" falls
  // through to -1. Only the exams and lessons branches use it, so --type has no effect on the
  // other two kinds.
  const int32_t type = o.type == "raw" ? 1 : o.type == "student" ? 2 : -1;
  std::shared_ptr<TitleFilenameCollection> list;
  if (o.kind == "exam-lists") {
    list = ExamList().GetExamLists(o.dir);
  } else if (o.kind == "exams") {
    list = Exam().GetExams(o.dir, static_cast<ExamTypes>(type));
  } else if (o.kind == "lessons") {
    list = Lesson().GetLessons(o.dir, static_cast<LessonTypes>(type));
  } else {
    list = LessonMenu().GetLessonMenus(o.dir);
  }
  progress.Finish(list->Count(), list->Count());
  if (o.json) {
    nlohmann::json doc = nlohmann::json::array();
    // A braced list of name and value pairs becomes a JSON object, so each title adds one object
    // to the array.
    for (const auto& t : *list) doc.push_back({{"title", t->Title}, {"file", t->filename}, {"directory", t->Directory}});
    PrintJson(doc);
  } else {
    std::vector<std::vector<std::string>> rows;
    for (const auto& t : *list) rows.push_back({t->filename, t->Title});
    PrintTable({"FILE", "TITLE"}, rows);
  }
  return kOk;
}

struct ExamInfoOptions {
  std::string dir;
  std::string student;
  bool with_source = false;
  bool json = false;
  LoginOption login;
};

// Lists attempts with GetExamInfo, or with GetExamInfo2 when the source is wanted. Source is read
// only under with_source, so the plain listing neither prints the field nor puts an empty one in
// the JSON.
int ExamInfoCommand(const ExamInfoOptions& o) {
  if (!o.login.Perform()) return kRefused;
  Exam lister;
  auto infos = o.with_source ? lister.GetExamInfo2(o.dir, o.student) : lister.GetExamInfo(o.dir, o.student);
  if (o.json) {
    nlohmann::json doc = nlohmann::json::array();
    for (const auto& i : *infos) {
      nlohmann::json record = {{"title", i->Title},         {"file", i->filename},
                               {"directory", i->Directory}, {"attempt", i->Attempt},
                               {"pctCorrect", i->PctCorrect}, {"firstQuestion", i->FirstQuestionID}};
      if (o.with_source) record["source"] = i->Source;
      doc.push_back(record);
    }
    PrintJson(doc);
    return kOk;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& i : *infos) {
    // Cells stand in the order of the header below; the title comes last, and the source insertion
    // relies on that.
    std::vector<std::string> row{i->filename, IntText(i->Attempt), DoubleText(i->PctCorrect), i->FirstQuestionID,
                                 i->Title};
    // Inserting before the last cell puts the source between FIRST and TITLE. The header gets
    // SOURCE at the same place, and both must move together or the columns would no longer match
    // their names.
    if (o.with_source) row.insert(row.end() - 1, IntText(i->Source));
    rows.push_back(row);
  }
  std::vector<std::string> header{"FILE", "ATTEMPT", "PCT", "FIRST", "TITLE"};
  if (o.with_source) header.insert(header.end() - 1, "SOURCE");
  PrintTable(header, rows);
  return kOk;
}

// Exam, roster, course and section are required by the parser. Pool and courses may stay empty,
// which means that no catalogue is loaded for them.
struct SummaryOptions {
  std::string exam, roster, courses, pool, course, section;
  int attempt = 1;
  bool json = false;
  bool quiet = false;
  LoginOption login;
};

// The facility of a question: the share of its attempts that were correct,
// as a percentage with one decimal; "-" when nobody attempted it.
std::string Facility(int correct, int attempts) {
  // Keeps the division below from running with a zero divisor.
  if (attempts == 0) return "-";
  char buf[32];
  // The factor 100.0 comes first so that the whole expression is computed in floating point: 2
  // correct of 3 attempts gives 200.0 / 3, printed as 66.7. Dividing the two integers first would
  // give 0.
  std::snprintf(buf, sizeof buf, "%.1f", 100.0 * correct / attempts);
  return buf;
}

// Loads the optional catalogues, then the summary that refers to them, and prints one record per
// question. A catalogue that was named but does not load ends the command, so no summary is
// computed without a catalogue the user asked for.
int Summary(const SummaryOptions& o) {
  if (!o.login.Perform()) return kRefused;
  // Both start as the null value, which is what LoadExamSummary gets for a catalogue that was not
  // given.
  Variant pool = Variant::Null(), courses = Variant::Null();
  if (!o.pool.empty()) {
    auto p = std::make_shared<QuestionPool>();
    if (!p->Load(o.pool, Variant::Null(), Variant::Null())) {
      Complain("summary: pool " + o.pool, "does not load");
      return kRefused;
    }
    pool = Variant(p);
  }
  if (!o.courses.empty()) {
    auto c = std::make_shared<Courses>();
    if (!c->Load(o.courses, Variant::Null())) {
      Complain("summary: courses " + o.courses, "does not load");
      return kRefused;
    }
    courses = Variant(c);
  }
  Progress progress("summary " + o.exam, o.quiet);
  progress.Update(0, -1);
  Exam summary;
  // The load works with this local string, and the JSON output prints it afterwards; the progress
  // and error lines keep the text the user typed.
  std::string exam_id = o.exam;
  // The narrowing to 16 bits loses nothing, because the parser limits --attempt to 1 through 99.
  if (!summary.LoadExamSummary(o.roster, pool, courses, o.course, o.section, exam_id,
                               static_cast<int16_t>(o.attempt))) {
    Complain("summary " + o.exam, "the summary does not load");
    return kRefused;
  }
  auto questions = summary.Questions();
  progress.Finish(questions->Count(), questions->Count());
  if (o.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& q : *questions) {
      nlohmann::json record = {{"id", q->ID}, {"attempts", q->Attempts}, {"correct", q->Correct}};
      // JSON carries the unrounded percentage and null for a question without attempts, where the
      // table shows one decimal and "-". A reader of the JSON can so tell "not attempted" from 0
      // percent.
      record["facility"] = q->Attempts ? nlohmann::json(100.0 * q->Correct / q->Attempts) : nlohmann::json(nullptr);
      list.push_back(record);
    }
    PrintJson({{"exam", exam_id}, {"course", o.course}, {"section", o.section}, {"attempt", o.attempt},
               {"questions", list}});
    return kOk;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& q : *questions)
    rows.push_back({q->ID, IntText(q->Attempts), IntText(q->Correct), Facility(q->Correct, q->Attempts)});
  PrintTable({"ID", "ATTEMPTS", "CORRECT", "FACILITY%"}, rows);
  return kOk;
}

}  // namespace

void AddListingCommands(CLI::App& app, Run& run) {
  {
    // CLI11 keeps references to these fields and fills them during parsing, after this function
    // has returned. The shared pointer captured by the two functions below keeps the struct alive
    // for that; a local struct would leave dangling references.
    auto o = std::make_shared<ListOptions>();
    CLI::App* sub = app.add_subcommand("list", "list the documents of one kind in DIR with their titles");
    sub->add_option("DIR", o->dir, "a local folder or an object server location")->required();
    sub->add_option("--kind", o->kind, "exam-lists, exams (default), lessons or lesson-menus")
        ->check(CLI::IsMember({"exam-lists", "exams", "lessons", "lesson-menus"}));
    sub->add_option("--type", o->type, "for exams and lessons: all (default), raw (definitions) or student (copies)")
        ->check(CLI::IsMember({"all", "raw", "student"}));
    sub->add_flag("--json", o->json, "print the records as one JSON array");
    sub->add_flag("-q,--quiet", o->quiet, "no progress line on a terminal");
    o->login.Add(sub);
    // The words for the error line are built by a function, not here, because o->dir is still
    // empty at registration.
    OnChosen(sub, run, [o] { return "list " + o->dir; }, [o] { return List(*o); });
  }
  {
    auto o = std::make_shared<ExamInfoOptions>();
    CLI::App* sub = app.add_subcommand(
        "exam-info", "list the exam attempts in DIR with their scores and first questions");
    sub->add_option("DIR", o->dir, "a local folder or an object server location")->required();
    sub->add_option("--student", o->student, "only this student's attempts");
    sub->add_flag("--with-source", o->with_source, "also the origin of each exam (the server's sixth field)");
    sub->add_flag("--json", o->json, "print the records as one JSON array");
    o->login.Add(sub);
    OnChosen(sub, run, [o] { return "exam-info " + o->dir; }, [o] { return ExamInfoCommand(*o); });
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
    sub->add_option("--course", o->course, "the course ID")->required();
    sub->add_option("--section", o->section, "the section ID")->required();
    // The range check also protects the 16-bit conversion in Summary.
    sub->add_option("--attempt", o->attempt, "the attempt number (default 1)")->check(CLI::Range(1, 99));
    sub->add_flag("--json", o->json, "print the summary as one JSON document");
    sub->add_flag("-q,--quiet", o->quiet, "no progress line on a terminal");
    o->login.Add(sub);
    OnChosen(sub, run, [o] { return "summary " + o->exam; }, [o] { return Summary(*o); });
  }
}

}  // namespace quorl::tool

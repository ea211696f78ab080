// analysis: the item analysis of an exam over its students' first attempts.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "quorl/quorl.h"
#include "server/analysis_report.h"

namespace quorl::tool {

namespace {

// An empty roster, textbooks, objectives or pool means the option was not given, and Analysis then
// uses the site's file name inside `dir`. An empty `student` means no review list.
struct AnalysisOptions {
  std::string exam, dir, roster, course, section, student;
  std::string textbooks, objectives, pool;
  bool json = false;
  bool csv = false;
  LoginOption login;
};

// `name` inside DIR (a folder or an object server location).
std::string InDir(const std::string& dir, const std::string& name) {
  // Adds a separator only when one is needed: "exams" and "final_qvxm" give "exams/final_qvxm",
  // and so does "exams/". With no directory the name stands alone.
  if (dir.empty()) return name;
  const char last = dir.back();
  return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

// A figure for people: three decimals, "-" when withheld.
std::string Shown(const std::optional<double>& value, const char* format = "%.3f") {
  // An absent value stays distinct from a real zero, which prints as "0.000". The format has to
  // take exactly one double.
  if (!value) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, format, *value);
  return buf;
}

// Loads one part of the catalogue into `target` with `load`: an option the
// user gave must load; the site's own file may be missing (nothing then).
template <typename T, typename Load>
bool LoadPart(std::shared_ptr<T>& target, const std::string& given, const std::string& site_file, Load load,
              const char* what) {
  // Loads into a fresh object and hands it over only on success, so after a failed load `target`
  // stays null and Analysis passes Variant::Null() on. A default file that exists but does not
  // load is skipped silently, just like a missing one.
  auto part = std::make_shared<T>();
  if (load(*part, given.empty() ? site_file : given)) {
    target = part;
    return true;
  }
  if (!given.empty()) {
    Complain(std::string("analysis: ") + what + " " + given, "does not load");
    return false;
  }
  return true;
}

void PrintText(const ItemAnalysis& a, const AnalysisOptions& o) {
  std::cout << "exam " << o.exam << (a.Title.empty() ? "" : " \"" + a.Title + "\"") << ": " << a.attempts
            << " attempts read, " << a.students << " students shown every question, " << a.questions
            << " questions\n"
            << "mean " << Shown(a.mean) << "  sd " << Shown(a.sd) << "  kr20 " << Shown(a.kr20) << "  sem "
            << Shown(a.sem) << "\n\n";
  std::vector<std::vector<std::string>> rows;
  for (const auto& q : *a.items()) {
    std::string flags;
    // Joins the flags with single spaces, without a leading one; a question with no flags gets an
    // empty last cell.
    for (const std::string& f : q->flags) flags += (flags.empty() ? "" : " ") + f;
    rows.push_back({q->id, IntText(q->attempts), Shown(q->facility), Shown(q->sd), Shown(q->discrimination),
                    Shown(q->upperLower), Shown(q->efficiency, "%.1f"), flags});
  }
  PrintTable({"ID", "ATTEMPTS", "FACILITY", "SD", "DISCRIMINATION", "UPPER-LOWER", "EFFICIENCY%", "FLAGS"},
             rows);
  // Without objectives the whole section is left out, blank line included, rather than printed as
  // a bare header.
  if (a.objectives()->Count() > 0) {
    std::cout << "\n";
    // The vector is reused for each table, so it has to be emptied first or the question rows
    // would appear again under the new header.
    rows.clear();
    for (const auto& obj : *a.objectives())
      rows.push_back({obj->id, IntText(obj->questions), Shown(obj->facility),
                      IntText(obj->mastered) + " of " + IntText(obj->students)});
    PrintTable({"OBJECTIVE", "QUESTIONS", "FACILITY", "MASTERED"}, rows);
  }
  if (!o.student.empty()) {
    std::cout << "\nreview for " << o.student << ":\n";
    rows.clear();
    for (const ReviewItem& r : a.Review(o.student))
      rows.push_back({r.objective, r.book.value_or("-"), r.pages.value_or("-")});
    if (rows.empty())
      std::cout << "nothing to review: every objective met is mastered\n";
    else
      PrintTable({"OBJECTIVE", "BOOK", "PAGES"}, rows);
  }
}

int Analysis(const AnalysisOptions& o) {
  // The handshake comes first because DIR, and so each file loaded below, may be on that server.
  if (!o.login.Perform()) return kRefused;
  std::shared_ptr<TextBooks> books;
  std::shared_ptr<Objectives> objectives;
  std::shared_ptr<QuestionPool> pool;
  // The three parts load in this order because each feeds the next: the textbooks go into
  // Objectives::Load and the objectives into QuestionPool::Load. A part that was not found is
  // passed on as a null Variant.
  if (!LoadPart(
          books, o.textbooks, InDir(o.dir, server::kSiteTextBooks),
          [](TextBooks& b, const std::string& f) { return b.Load(f); }, "textbooks"))
    return kRefused;
  if (!LoadPart(
          objectives, o.objectives, InDir(o.dir, server::kSiteObjectives),
          [&](Objectives& obj, const std::string& f) {
            return obj.Load(f, books ? Variant(books) : Variant::Null());
          },
          "objectives"))
    return kRefused;
  if (!LoadPart(
          pool, o.pool, InDir(o.dir, server::kSitePool),
          [&](QuestionPool& p, const std::string& f) {
            return p.Load(f, objectives ? Variant(objectives) : Variant::Null(), Variant::Null());
          },
          "pool"))
    return kRefused;

  ItemAnalysis analysis;
  const std::string roster = o.roster.empty() ? InDir(o.dir, server::kSiteRoster) : o.roster;
  const std::string exam = InDir(o.dir, o.exam);
  // Load gives a single yes or no for roster and exam together, so the message names both paths.
  if (!analysis.Load(roster, pool ? Variant(pool) : Variant::Null(), Variant::Null(), o.course, o.section,
                     exam)) {
    Complain("analysis " + o.exam, "the roster " + roster + " or the exam " + exam + " does not load");
    return kRefused;
  }
  // Can only be asked once the attempts are loaded. Stopping here keeps a mistyped student from
  // getting the "nothing to review" line, which PrintText writes for an empty list.
  if (!o.student.empty() && !analysis.HasStudent(o.student)) {
    Complain("analysis " + o.exam, "no first attempt of student " + o.student + " was read");
    return kRefused;
  }
  std::string name = o.exam;
  // Drops the extension so both spellings of EXAM give the same name in the JSON: "final_qvxm.xml"
  // has 14 characters and keeps 10. The length test comes first because size() - 4 would wrap
  // around for a shorter name. The match is case-sensitive.
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0) name.resize(name.size() - 4);
  if (o.json) {
    // A null pointer stands for no student asked for.
    std::cout << server::AnalysisJsonText(analysis, name, o.student.empty() ? nullptr : &o.student);
  } else if (o.csv) {
    // With a student, the CSV holds the review list in place of the question rows, so the output
    // stays one table; the text form prints both.
    std::cout << (o.student.empty() ? server::AnalysisCsv(analysis)
                                    : server::ReviewCsv(analysis.Review(o.student)));
  } else {
    PrintText(analysis, o);
  }
  return kOk;
}

}  // namespace

void AddAnalysisCommands(CLI::App& app, Run& run) {
  // Shared by the option bindings and both lambdas below, since Analysis runs after this function
  // has returned.
  auto o = std::make_shared<AnalysisOptions>();
  CLI::App* sub = app.add_subcommand(
      "analysis",
      "the item analysis of EXAM over its students' first attempts in DIR: per question facility, sd, "
      "discrimination, upper-lower difference, efficiency and flags; the exam's mean, sd, KR-20 and SEM; "
      "each objective's facility and mastery");
  sub->add_option("EXAM", o->exam, "the exam definition's name in DIR (final_qvxm or final_qvxm.xml)")
      ->required();
  sub->add_option("DIR", o->dir, "the folder or object server location of the exam and its attempts")
      ->required();
  // The help text is built from the same constant Analysis uses for its default path, so the two
  // cannot drift apart.
  sub->add_option("--roster", o->roster, std::string("the roster (default DIR/") + server::kSiteRoster + ")");
  sub->add_option("--course", o->course, "only the students of this course");
  sub->add_option("--section", o->section, "only the students of this section");
  sub->add_option("--student", o->student, "also this student's review list");
  sub->add_option("--textbooks", o->textbooks,
                  std::string("the TextBooks (default DIR/") + server::kSiteTextBooks + " when it loads)");
  sub->add_option("--objectives", o->objectives,
                  std::string("the Objectives (default DIR/") + server::kSiteObjectives + " when it loads)");
  sub->add_option("--pool", o->pool,
                  std::string("the QuestionPool (default DIR/") + server::kSitePool + " when it loads)");
  auto* json = sub->add_flag("--json", o->json, "print the analysis as one JSON document");
  // Giving both flags is a parse error, so the order of the tests for json and csv in Analysis
  // does not matter.
  sub->add_flag("--csv", o->csv, "print one CSV row per question (with --student: the review list)")
      ->excludes(json);
  o->login.Add(sub);
  OnChosen(
      sub, run, [o] { return "analysis " + o->exam; }, [o] { return Analysis(*o); });
}

}  // namespace quorl::tool

// The instructor's results pages, the section "results/" of the object
// server, read in a browser:
//
//   GET .../results/              the exam definitions (`_qvxm.xml`) with
//                                 their titles and stored attempts
//   GET .../results/EXAM          the item analysis of EXAM over the first
//                                 attempts of the site's roster: the exam's
//                                 figures, plots drawn here as inline SVG,
//                                 and one table row per question and per
//                                 objective
//   GET .../results/EXAM.csv      AnalysisCsv of the same analysis
//   GET .../results/EXAM.json     AnalysisJson of it, as `quorl analysis
//                                 --json` prints it
//
// The site is what `quorl analysis EXAM DIR` reads in DIR: roster.xml, and
// textbooks.xml, objectives.xml and questionpool.xml when they are stored.
// Query parameters CourseID and SectionID keep to the roster's students of
// that course and section; StudentID adds that student's review list to the
// CSV (then the review list alone) and the JSON. The links of a page carry
// the request's CourseID, SectionID, LoginKey and LoginValue along.
//
// The pages are HTML with their stylesheet inline and nothing else to load,
// no script; every text taken from a document is escaped.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assessment/item_analysis_access.h"
#include "frame/hex_text.h"
#include "frame/text.h"
#include "platform/xml.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/item_analysis.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/convert.h"
#include "quorl/roster/students.h"
#include "server/analysis_report.h"
#include "server/pages.h"
#include "server/results_html.h"

namespace quorl::server {

namespace {

using html::Escape;

constexpr const char* kHtmlType = "text/html; charset=utf-8";

// A storage read that failed for a reason other than a missing document:
// the reply that says so.
struct ReadFailure {
  ScriptedReply reply;
};

// The text of document `name`; nothing when it is not stored. Throws
// ReadFailure when it cannot be read.
std::optional<std::string> Stored(ObjectStorage& storage, const char* obj_name, const std::string& name) {
  StorageResult loaded = storage.Load(obj_name, name);
  if (loaded.done()) return std::move(loaded.text);
  if (loaded.status == StorageStatus::kNotFound) return std::nullopt;
  throw ReadFailure{Message(loaded.status == StorageStatus::kBusy ? 503 : 500,
                            "Could not read \"" + Printable(name) + "\"" +
                                (loaded.text.empty() ? std::string() : ": " + loaded.text))};
}

// Document `name` read into a new T with `read(T&, root)`, as T's Load
// reads a file: null when it is not stored, is no XML or `read` is false.
template <typename T, typename Read>
std::shared_ptr<T> SitePart(ObjectStorage& storage, const char* obj_name, const std::string& name,
                            Read read) {
  std::optional<std::string> text = Stored(storage, obj_name, name);
  pugi::xml_document doc;
  if (!text || !xml::Parse(doc, *text)) return nullptr;
  auto part = std::make_shared<T>();
  return read(*part, doc.document_element()) ? part : nullptr;
}

// What the request asks of the analysis.
struct Asked {
  std::string exam;  // the definition's name without ".xml"
  std::string course, section, student;
};

// The analysis `quorl analysis` makes of the same site, read from the
// storage; or the reply that says why there is none.
std::variant<std::unique_ptr<ItemAnalysis>, ScriptedReply> Analyse(ObjectStorage& storage,
                                                                   const Asked& asked) {
  auto books = SitePart<TextBooks>(storage, "TextBooks", kSiteTextBooks,
                                   [](TextBooks& b, pugi::xml_node root) { return b.LoadFromXMLNode(root); });
  auto objectives =
      SitePart<Objectives>(storage, "Objectives", kSiteObjectives, [&](Objectives& o, pugi::xml_node root) {
        return o.LoadFromXMLNode(root, books ? Variant(books) : Variant::Null());
      });
  auto pool =
      SitePart<QuestionPool>(storage, "QuestionPool", kSitePool, [&](QuestionPool& p, pugi::xml_node root) {
        return p.LoadFromXMLNode(root, objectives ? Variant(objectives) : Variant::Null(), Variant::Null());
      });
  const Variant pool_arg = pool ? Variant(pool) : Variant::Null();
  auto roster = SitePart<Students>(storage, "Students", kSiteRoster, [](Students& s, pugi::xml_node root) {
    return s.LoadFromXMLNode(root, Variant::Null());
  });
  if (!roster) return Message(404, std::string("The roster \"") + kSiteRoster + "\" does not load");
  const std::string definition_name = asked.exam + ".xml";
  auto definition = SitePart<Exam>(storage, "Exam", definition_name, [&](Exam& e, pugi::xml_node root) {
    return e.LoadFromXMLNode(root, pool_arg, definition_name);
  });
  if (!definition) return Message(404, "The exam \"" + Printable(definition_name) + "\" does not load");

  auto analysis = std::make_unique<ItemAnalysis>();
  ItemAnalysis::Access::Read(
      *analysis, *definition, ItemAnalysis::Access::StudentsOf(*roster->Items(), asked.course, asked.section),
      asked.exam, [&](const std::string& name, Exam& attempt, assessment::AttemptResults& results) {
        // An attempt named by a student ID the store cannot take is no attempt.
        if (!IsUsableName(storage, name)) return false;
        std::optional<std::string> text = Stored(storage, "Exam", name);
        pugi::xml_document doc;
        return text && xml::Parse(doc, *text) &&
               results.LoadFromXMLNode(attempt, doc.document_element(), pool_arg, name);
      });
  analysis->exam = asked.exam;
  if (!asked.student.empty() && !analysis->HasStudent(asked.student))
    return Message(404, "No first attempt of student \"" + Printable(asked.student) + "\" was read");
  return analysis;
}

ScriptedReply Reply(std::string text, std::string type) {
  ScriptedReply reply = Message(200, std::move(text));
  reply.headers = {{"Content-Type", std::move(type)},
                   // Student results: kept by no cache, shared or private.
                   {"Cache-Control", "no-store"},
                   {"X-Content-Type-Options", "nosniff"},
                   // Links may carry a login key: never sent on to anyone.
                   {"Referrer-Policy", "no-referrer"}};
  return reply;
}

ScriptedReply HtmlReply(std::string page) {
  ScriptedReply reply = Reply(std::move(page), kHtmlType);
  // Nothing runs and nothing is fetched: the page is its own text and style.
  reply.headers.emplace_back(
      "Content-Security-Policy",
      "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'self'; "
      "frame-ancestors 'none'; base-uri 'none'");
  return reply;
}

// The name of a download in Content-Disposition: the plain form with every
// byte outside a safe set as '_', and the exact one in RFC 5987 form.
std::string Attachment(const std::string& name) {
  auto plain_ok = [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; };
  std::string plain = name;
  for (char& c : plain)
    if (!plain_ok(static_cast<unsigned char>(c))) c = '_';
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" +
         frame::PercentEncode(name, [&](unsigned char c) { return !plain_ok(c); });
}

ScriptedReply Download(std::string text, const char* type, const std::string& name) {
  ScriptedReply reply = Reply(std::move(text), type);
  reply.headers.emplace_back("Content-Disposition", Attachment(name));
  return reply;
}

// The definitions of the site with their stored attempts.
std::vector<html::ListedExam> ListExams(ObjectStorage& storage) {
  const auto definitions = storage.ListNames(
      ListQuery{"Exam", "Exam", [](const std::string& n) { return ExamNameMatchesType(n, ExamTypes::Raw); }});
  std::map<std::string, std::string> titles;
  for (TitledName& t : storage.ListTitles(ListQuery{
           "Exam", "Exam", [](const std::string& n) { return ExamNameMatchesType(n, ExamTypes::Raw); }}))
    titles.emplace(std::move(t.name), std::move(t.title));
  std::vector<html::ListedExam> exams;
  std::map<std::string, std::size_t> by_stem;
  for (const std::string& name : definitions) {
    html::ListedExam exam;
    exam.name = name.substr(0, name.size() - 4);
    if (auto it = titles.find(name); it != titles.end()) exam.title = it->second;
    by_stem.emplace(exam.name, exams.size());
    exams.push_back(std::move(exam));
  }
  // An attempt is "<stem>_<StudentID>_<n>.xml" of a stem ending "_qvxm":
  // each "_qvxm_" in its name may end the stem of a definition.
  const auto attempts = storage.ListNames(ListQuery{
      "ExamInfo", "Exam", [](const std::string& n) { return ExamNameMatchesType(n, ExamTypes::Student); }});
  for (const std::string& name : attempts) {
    for (std::size_t at = name.find("_qvxm_"); at != std::string::npos; at = name.find("_qvxm_", at + 1)) {
      auto it = by_stem.find(name.substr(0, at + 5));
      if (it == by_stem.end()) continue;
      ++exams[it->second].attempts;
      break;
    }
  }
  return exams;
}

ScriptedReply ResultsPage(PageContext& context, const PageRequest& req) {
  if (req.method != "GET" && req.method != "HEAD") return Message(405, "The results pages answer GET only");
  html::Carried carried;
  for (const char* name : {"CourseID", "SectionID", "LoginKey", "LoginValue"})
    if (req.params.count(name)) carried.params.emplace_back(name, FirstParam(req, name));
  ObjectStorage& storage = *context.storage;
  try {
    const std::string page = frame::PercentDecode(req.page);
    if (page.empty()) return HtmlReply(html::ListingPage(ListExams(storage), carried));

    Asked asked;
    asked.exam = page;
    enum class Form { kHtml, kCsv, kJson } form = Form::kHtml;
    if (frame::EndsWith(page, ".csv")) {
      form = Form::kCsv;
      asked.exam.resize(page.size() - 4);
    } else if (frame::EndsWith(page, ".json")) {
      form = Form::kJson;
      asked.exam.resize(page.size() - 5);
    } else if (frame::EndsWith(page, ".xml")) {
      asked.exam.resize(page.size() - 4);
    }
    if (asked.exam.empty() || !IsUsableName(storage, asked.exam + ".xml"))
      return Message(400, "Invalid exam name \"" + Printable(page) + "\"");
    asked.course = FirstParam(req, "CourseID");
    asked.section = FirstParam(req, "SectionID");
    if (form != Form::kHtml) asked.student = FirstParam(req, "StudentID");

    auto made = Analyse(storage, asked);
    if (auto* refusal = std::get_if<ScriptedReply>(&made)) return std::move(*refusal);
    const ItemAnalysis& analysis = *std::get<std::unique_ptr<ItemAnalysis>>(made);
    const std::string* student = asked.student.empty() ? nullptr : &asked.student;
    switch (form) {
      case Form::kCsv:
        return Download(student ? ReviewCsv(analysis.Review(*student)) : AnalysisCsv(analysis),
                        "text/csv; charset=utf-8", asked.exam + ".csv");
      case Form::kJson:
        return Download(AnalysisJsonText(analysis, asked.exam, student), "application/json",
                        asked.exam + ".json");
      case Form::kHtml:
        break;
    }
    return HtmlReply(html::ExamPage(analysis, asked.exam, asked.course, asked.section, carried));
  } catch (ReadFailure& failure) {
    return std::move(failure.reply);
  }
}

}  // namespace

void AddResultsPages(ObjectServer& server, PageContext& context) {
  server.AddPage("results/", [&context](const PageRequest& r) { return ResultsPage(context, r); });
}

}  // namespace quorl::server

// The object server's listing and summary pages, built on the library's
// own name tests and summary counting over the server's storage.
//
//   GetTitleFileNames.asp?ObjName=<row>&...   reply: fields each ended by ';'
//     ExamList                      title;file; per `_qvxl.xml` file
//     Exam&ExamType=<n>             title;file; per exam file of the type
//                                   (All -1 when absent)
//     ExamInfo&ExamType=<n>[&StudentID=<id>]
//                                   title;file;attempt;pctCorrect;firstQuestion;source;
//                                   per attempt file of the type holding
//                                   "_qvxm_<id>_" when StudentID is given,
//                                   with the header "Listing-Fields: 6" (the
//                                   library reads records of that width for
//                                   GetExamInfo and GetExamInfo2 alike). The
//                                   attempt is the number between the last
//                                   '_' and ".xml"; the source is empty for an
//                                   exam that does not load whole.
//     Lesson, TextbookLesson, LessonMenu, TextbookLessonMenu: lesson_pages.cc
//   An unknown ObjName answers 400 with a message (no ';', so an empty list).
//   Documents are taken in name order; the storage's own files (temporary
//   files of a save in progress), documents that do not parse or have no
//   title, and names holding ';' are never listed; a ';' in a title or
//   question ID is sent as ','.
//
//   LoadLorvixObject.asp?ObjName=ExamSummary&FileName=<exam>[.xml]
//       &CourseID=..&SectionID=..&AttemptNum=<n>[&Roster=<file>][&Pool=<file>]
//     reply: an exam document whose questionRef elements carry the summary
//     counts in `correct` and `attempts`, built by Exam.LoadExamSummary's
//     counting over the attempts of the roster's students (the roster file
//     `Roster`, "roster.xml" when absent) whose course and section equal
//     CourseID and SectionID (each only when given; letter case ignored),
//     each attempt read against the question pool `Pool` ("questionpool.xml"
//     when absent; no pool when it does not load), so a question missing from
//     the pool is dropped before the random limit applies, as locally.
//     Its title is the exam definition's. A roster that does not load
//     answers 404 with a message; a bad file name or AttemptNum, 400.
//
// Rows of further classes are added to the table ListingRows below.
#include <functional>
#include <string>
#include <string_view>

#include "assessment/exam_info_document.h"
#include "assessment/exam_summary.h"
#include "frame/text.h"
#include "platform/xml.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/exam_info.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/roster/students.h"
#include "server/analysis_report.h"
#include "server/pages.h"
#include "store/persist.h"
#include "store/title_listing.h"

namespace quorl::server {

namespace {

using Params = std::multimap<std::string, std::string>;

// A field of the reply: a ';' would end it early.
std::string Field(std::string text) {
  for (char& c : text)
    if (c == ';') c = ',';
  return text;
}

struct ListingContext {
  ObjectStorage& storage;
  const std::string& obj_name;  // the listing's
  const Params& params;
};

using Accepts = std::function<bool(const std::string&)>;

// The storage's query for the documents `accepts` takes, never a name
// holding ';' (it would break the reply's fields).
ListQuery Query(const ListingContext& ctx, Accepts accepts, const char* load_obj_name) {
  return ListQuery{ctx.obj_name, load_obj_name, [accepts = std::move(accepts)](const std::string& name) {
                     return name.find(';') == std::string::npos && accepts(name);
                   }};
}

// The parsed document `name`; false when it is gone or no XML.
bool LoadDocument(ObjectStorage& storage, const char* obj_name, const std::string& name,
                  pugi::xml_document& doc) {
  StorageResult loaded = storage.Load(obj_name, name);
  return loaded.done() && xml::Parse(doc, loaded.text);
}

std::string TitleRecords(const ListingContext& ctx, const Accepts& accepts, const char* load_obj_name) {
  std::string reply;
  for (const TitledName& listed : ctx.storage.ListTitles(Query(ctx, accepts, load_obj_name)))
    reply += Field(listed.title) + ';' + listed.name + ';';
  return reply;
}

ExamTypes ExamTypeParam(const Params& params) {
  std::string text = FirstParam(params, "ExamType");
  return text.empty() ? ExamTypes::All : static_cast<ExamTypes>(ToLong(text));
}

// The attempt number of an attempt file: the digits between the last '_'
// and ".xml"; empty when there are none.
std::string AttemptField(const std::string& name) {
  if (!frame::EndsWith(name, ".xml")) return "";
  std::string stem = name.substr(0, name.size() - 4);
  std::string digits = stem.substr(stem.rfind('_') + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return "";
  return IntText(ToInteger(digits));
}

std::string ExamInfoRecords(const ListingContext& ctx) {
  const ExamTypes type = ExamTypeParam(ctx.params);
  const std::string id = FirstParam(ctx.params, "StudentID");
  const std::string needle = "_qvxm_" + id + "_";
  const ListQuery query = Query(
      ctx,
      [&](const std::string& name) {
        return ExamNameMatchesType(name, type) && (id.empty() || name.find(needle) != std::string::npos);
      },
      "Exam");
  std::string reply;
  for (const std::string& name : ctx.storage.ListNames(query)) {
    try {
      pugi::xml_document doc;
      if (!LoadDocument(ctx.storage, "Exam", name, doc)) continue;
      ExamInfo info;
      assessment::ReadExamInfoFields(doc.document_element(), info);
      std::string record = Field(info.Title) + ';' + name + ';' + AttemptField(name) + ';' +
                           DoubleText(info.PctCorrect) + ';' + Field(info.FirstQuestionID) + ';';
      // The sixth field, always: the reply says its width (ListingPage).
      Exam exam;
      std::string source;
      try {
        if (exam.LoadFromXMLNode(doc.document_element(), Variant::Null(), name))
          source = IntText(exam.Source);
      } catch (const Error&) {
        // An exam that does not load whole still lists; its source is empty (0).
      }
      reply += record + source + ';';
    } catch (const Error&) {
      // One unreadable document does not hide the others.
    }
  }
  return reply;
}

struct ListingRow {
  const char* obj_name;
  std::function<std::string(const ListingContext&)> answer;
};

// One row per ObjName the listing page knows.
const std::vector<ListingRow>& ListingRows() {
  static const std::vector<ListingRow> rows = {
      {"ExamList",
       [](const ListingContext& ctx) {
         return TitleRecords(
             ctx, [](const std::string& n) { return frame::EndsWith(n, "_qvxl.xml"); }, "Exam");
       }},
      {"Exam",
       [](const ListingContext& ctx) {
         const ExamTypes type = ExamTypeParam(ctx.params);
         return TitleRecords(
             ctx, [type](const std::string& n) { return ExamNameMatchesType(n, type); }, "Exam");
       }},
      {"ExamInfo", [](const ListingContext& ctx) { return ExamInfoRecords(ctx); }},
      {"Lesson",
       [](const ListingContext& ctx) { return TitleRecords(ctx, LessonFileTest(ctx.params), "Lesson"); }},
      {"TextbookLesson",
       [](const ListingContext& ctx) { return TitleRecords(ctx, LessonFileTest(ctx.params), "Lesson"); }},
      {"LessonMenu", [](const ListingContext& ctx) { return TitleRecords(ctx, LessonMenuFileTest, ""); }},
      {"TextbookLessonMenu",
       [](const ListingContext& ctx) { return TitleRecords(ctx, LessonMenuFileTest, ""); }},
  };
  return rows;
}

ScriptedReply Answer(int status, std::string text) { return ScriptedReply{std::move(text), status}; }

}  // namespace

namespace {

ScriptedReply ListingPage(ObjectStorage& storage, const PageRequest& req) {
  const std::string obj_name = FirstParam(req.params, "ObjName");
  for (const ListingRow& row : ListingRows()) {
    if (obj_name != row.obj_name) continue;
    const ListingContext ctx{storage, obj_name, req.params};
    try {
      ScriptedReply reply = Answer(200, row.answer(ctx));
      // Exam-info records carry the exam's source as a sixth field for both
      // GetExamInfo and GetExamInfo2, which send the same request; the
      // header tells the library the width.
      if (obj_name == "ExamInfo") reply.headers.emplace_back(store::kListingFieldsHeader, "6");
      return reply;
    } catch (const Error& e) {
      return Answer(400, "Invalid listing request: " + e.Description());
    }
  }
  return Answer(400, "No listing of \"" + obj_name + "\"");
}

}  // namespace

void AddListingPages(ObjectServer& server, PageContext& context) {
  ObjectStorage& storage = *context.storage;
  server.AddPage("GetTitleFileNames.asp",
                 [&storage](const PageRequest& r) { return ListingPage(storage, r); });
}

ScriptedReply ExamSummaryLoad(ObjectStorage& storage, const PageRequest& req) {
  const std::string name = FirstParam(req.params, "FileName");
  std::string roster_name = FirstParam(req.params, "Roster");
  if (roster_name.empty()) roster_name = "roster.xml";
  if (!IsUsableName(storage, name) || !IsUsableName(storage, roster_name))
    return Answer(400, "Invalid file name");
  int16_t attempt_num = 0;
  try {
    attempt_num = ToInteger(FirstParam(req.params, "AttemptNum"));
  } catch (const Error&) {
    return Answer(400, "Invalid AttemptNum");
  }

  // The students of the section: the whole roster, then those whose course
  // and section match what was asked (identifiers ignore letter case).
  Students roster;
  pugi::xml_document roster_doc;
  if (!LoadDocument(storage, "Students", roster_name, roster_doc) ||
      !roster.LoadFromXMLNode(roster_doc.document_element(), Variant::Null()))
    return Answer(404, "Roster not found");
  const std::string course = FirstParam(req.params, "CourseID");
  const std::string section = FirstParam(req.params, "SectionID");
  StudentCollection students;
  for (const auto& s : *roster.Items()) {
    if (!course.empty() && !EqualsIgnoreCase(s->Course(), course)) continue;
    if (!section.empty() && !EqualsIgnoreCase(s->Section(), section)) continue;
    students.Add(s);
  }

  std::string exam_name = name;
  if (frame::EndsWith(exam_name, ".xml")) exam_name.resize(exam_name.size() - 4);
  // The attempts are read against the site's question pool when it loads,
  // as the local summary reads them against the caller's: a question the
  // pool lacks is dropped before the random limit counts the questions
  // shown. Without a pool every question stands.
  std::string pool_name = FirstParam(req.params, "Pool");
  if (pool_name.empty()) pool_name = kSitePool;
  if (!IsUsableName(storage, pool_name)) return Answer(400, "Invalid file name");
  Variant pool = Variant::Null();
  {
    pugi::xml_document pool_doc;
    auto loaded = std::make_shared<QuestionPool>();
    try {
      if (LoadDocument(storage, "QuestionPool", pool_name, pool_doc) &&
          loaded->LoadFromXMLNode(pool_doc.document_element(), Variant::Null(), Variant::Null()))
        pool = Variant(loaded);
    } catch (const Error&) {
      // A pool that does not read is no pool.
    }
  }
  Exam summary;
  Exam definition;
  pugi::xml_document definition_doc;
  if (LoadDocument(storage, "Exam", exam_name + ".xml", definition_doc) &&
      definition.LoadFromXMLNode(definition_doc.document_element(), Variant::Null(), exam_name + ".xml"))
    summary.Title = definition.Title;
  // An attempt named by a student ID the store cannot take is no attempt.
  AddAttemptCounts(
      summary, students, exam_name, attempt_num,
      [&storage, &pool](const std::string& attempt_name, Exam& attempt, assessment::AttemptResults& results) {
        pugi::xml_document doc;
        return IsUsableName(storage, attempt_name) && LoadDocument(storage, "Exam", attempt_name, doc) &&
               results.LoadFromXMLNode(attempt, doc.document_element(), pool, attempt_name);
      });

  pugi::xml_document doc;
  const store::DocumentKind kind{"Exam", "exam", store::Form::Full, false};
  pugi::xml_node node = store::NewDocument(doc, kind);
  if (!summary.SaveToXMLNode(node)) return Answer(500, "The summary could not be written");
  return Answer(200, xml::Serialize(doc, false));
}

}  // namespace quorl::server

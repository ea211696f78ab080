// `quorl analysis` run as a separate process over a site folder and the
// loopback object server: its JSON keys and numbers, the review list, CSV,
// and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "quorl/assessment/item_analysis.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/text_books.h"
#include "server/analysis_report.h"
#include "support/analysis_site.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "tools/tool_runner.h"

namespace {

using nlohmann::json;

// Each string holds one student's marks for Q1 to Q3: 1 is right, 0 is wrong, a dash is a question
// the student was not shown. s4, s5 and s6 have no dash, so the whole-exam figures rest on three
// students, while each question still has five attempts. A changed row moves most of the numbers
// expected below.
const std::vector<SiteRow> kRows = {
    {"s1", "11-"}, {"s2", "1-0"}, {"s3", "-01"}, {"s4", "110"}, {"s5", "011"}, {"s6", "111"},
};

// Compared as sets, a key too many fails as surely as a missing one, and the order of the keys
// does not matter.
std::set<std::string> Keys(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

class ToolAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list gives one objective per question: Q1 and Q2 share O1, and Q3 is alone under O2.
    WriteAnalysisSite(site.path(), kRows, {"O1", "O1", "O2"});
    // This must agree with minStudents in Expected(), or the tool would withhold figures that the
    // library run reports.
    tool.SetEnv("QUORL_ANALYSIS_MIN_STUDENTS", "1");
  }
  std::string Dir() const { return site.path().string(); }

  // The analysis the library makes of the site's section A, as JSON.
  json Expected(const std::string* student = nullptr) const {
    // The catalogues load in this order because each one is handed the one before it, and the
    // analysis then takes the pool.
    auto books = std::make_shared<quorl::TextBooks>();
    books->Load(site.File("textbooks.xml"));
    auto objectives = std::make_shared<quorl::Objectives>();
    objectives->Load(site.File("objectives.xml"), books);
    auto pool = std::make_shared<quorl::QuestionPool>();
    pool->Load(site.File("questionpool.xml"), objectives, quorl::Variant::Null());
    quorl::ItemAnalysis a;
    a.minStudents = 1;
    a.Load(site.File("roster.xml"), pool, quorl::Variant::Null(), "C1", "A", site.File("final_qvxm"));
    return quorl::server::AnalysisJson(a, "final_qvxm", student);
  }

  // The initializer of tool reads home, so home has to stay declared above it.
  TempDir home, site;
  ToolRunner tool{home.path().string()};
};

TEST_F(ToolAnalysis, JsonHoldsExactlyTheKeysWithTheLibrarysUnroundedNumbers) {
  ToolResult r = tool.Run({"analysis", "final_qvxm", Dir(), "--course", "C1", "--section", "A", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_EQ(Keys(doc), (std::set<std::string>{"exam", "students", "questions", "mean", "sd", "kr20", "sem",
                                              "items", "objectives"}));
  ASSERT_EQ(doc["items"].size(), 3u);
  for (const json& item : doc["items"])
    EXPECT_EQ(Keys(item), (std::set<std::string>{"id", "attempts", "facility", "sd", "discrimination",
                                                 "upperLower", "efficiency", "flags"}));
  ASSERT_EQ(doc["objectives"].size(), 2u);
  for (const json& o : doc["objectives"])
    EXPECT_EQ(Keys(o), (std::set<std::string>{"id", "questions", "facility", "mastered"}));
  // The doubles are compared exactly, which holds only if the tool prints enough digits to parse
  // back to the same value.
  EXPECT_EQ(doc, Expected());
  EXPECT_EQ(doc["exam"], "final_qvxm");
  EXPECT_EQ(doc["students"], 3);
  // Q2 of s1, s2... : Pearson r = 1 / sqrt(4 * 4), printed in full.
  EXPECT_EQ(doc["items"][1]["discrimination"].get<double>(), 0.25);
  EXPECT_EQ(doc["items"][0]["flags"], json({"weak", "negative"}));
  // This is Q1: the marks 1, 1, 1, 0, 1 against 1, 0, 1, 2, 2 right elsewhere give -0.8 / sqrt(0.8
  // * 2.8). The one student who missed Q1 did well on the rest, hence the flag "negative".
  EXPECT_NE(r.out.find("-0.53452248382484"), std::string::npos) << r.out;  // unrounded
}

TEST_F(ToolAnalysis, WithheldStatisticsAreNull) {
  tool.SetEnv("QUORL_ANALYSIS_MIN_STUDENTS", "");  // the default, 10 students
  ToolResult r = tool.Run({"analysis", "final_qvxm.xml", Dir(), "--section", "A", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_TRUE(doc["mean"].is_null());
  EXPECT_TRUE(doc["kr20"].is_null());
  EXPECT_TRUE(doc["items"][0]["facility"].is_null());
  EXPECT_TRUE(doc["items"][0]["efficiency"].is_null());
  // Plain counts are still given below the minimum; the derived figures are what is withheld.
  EXPECT_EQ(doc["items"][0]["attempts"], 5);
  EXPECT_EQ(doc["items"][0]["flags"], json({"few-students"}));
  EXPECT_TRUE(doc["objectives"][0]["facility"].is_null());
}

TEST_F(ToolAnalysis, AStudentsReviewListsTheObjectivesNotMastered) {
  struct Case {
    const char* student;
    json review;
  };
  // s5 missed Q1, one of O1's two questions. s2 missed Q3, and O2 has no book to name, so both
  // fields are null. s6 missed nothing and gets an empty list, not null. json::array keeps a
  // single object wrapped in a list.
  const Case cases[] = {
      {"s5", json::array({{{"objective", "O1"}, {"book", "Word Basics"}, {"pages", "12-15"}}})},
      {"s2", json::array({{{"objective", "O2"}, {"book", nullptr}, {"pages", nullptr}}})},
      {"s6", json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.student);
    ToolResult r =
        tool.Run({"analysis", "final_qvxm", Dir(), "--section", "A", "--student", c.student, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["review"], c.review);
    // Expected() takes a pointer, with null for no student, so the name needs a string object that
    // outlives the call.
    const std::string student = c.student;
    EXPECT_EQ(doc, Expected(&student));
  }
  // With --student the CSV holds the review in place of the question rows.
  ToolResult csv = tool.Run({"analysis", "final_qvxm", Dir(), "--section", "A", "--student", "s5", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, "objective,book,pages\r\nO1,Word Basics,12-15\r\n");
}

TEST_F(ToolAnalysis, CsvHasOneRowPerQuestion) {
  ToolResult r = tool.Run({"analysis", "final_qvxm", Dir(), "--section", "A", "--csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")),
            "id,objective,attempts,facility,sd,discrimination,upperLower,efficiency,flags");
  // The line breaks at both ends pin the whole row, and the comma before the last one belongs to
  // an empty flags field. Facility is 4 of 5, and sd is sqrt(0.8 / 4).
  EXPECT_NE(r.out.find("\r\nQ2,O1,5,0.8,0.4472135954999579,0.25,0.7407407407407407,100,\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\r\nQ3,O2,5,0.6,"), std::string::npos) << r.out;
}

TEST_F(ToolAnalysis, TheTableNamesTheFiguresForPeople) {
  ToolResult r = tool.Run({"analysis", "final_qvxm", Dir(), "--section", "A"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find(
          "exam final_qvxm \"Final exam\": 6 attempts read, 3 students shown every question, 3 questions"),
      std::string::npos)
      << r.out;
  // s4, s5 and s6 score 2, 2 and 3: the mean is 7/3 and the sd sqrt((2/3) / 2). The question
  // variances 2/9, 0 and 2/9 over a score variance of 2/9 give kr20 = 3/2 * (1 - 2), and sem =
  // 0.577 * sqrt(1 + 1.5).
  EXPECT_NE(r.out.find("mean 2.333  sd 0.577  kr20 -1.500  sem 0.913"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FLAGS"), std::string::npos);
  // s3 and s5 each missed a question of O1. s2 counts as a master although shown only one of its
  // two questions.
  EXPECT_NE(r.out.find("4 of 6"), std::string::npos) << r.out;  // O1 mastered
}

TEST_F(ToolAnalysis, RefusalsSayWhat) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  // Input that cannot be used ends with status 1, a contradictory command line with status 2.
  const Case cases[] = {
      {{"analysis", "other_qvxm", Dir()}, 1, "does not load"},
      {{"analysis", "final_qvxm", Dir(), "--roster", site.File("none.xml")}, 1, "does not load"},
      {{"analysis", "final_qvxm", Dir(), "--student", "sY"}, 1, "no first attempt of student sY was read"},
      {{"analysis", "final_qvxm", Dir(), "--pool", site.File("none.xml")}, 1, "pool"},
      {{"analysis", "final_qvxm", Dir(), "--json", "--csv"}, 2, "excludes"},
  };
  for (const Case& c : cases) {
    ToolResult r = tool.Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

class ToolAnalysisServer : public LoopbackServerTest {};

TEST_F(ToolAnalysisServer, AnObjectServerLocationGivesTheSameAnalysis) {
  // The site is written into the server's own folder, so the remote and the local run read the
  // same files.
  WriteAnalysisSite(server().Root(), kRows, {"O1", "O1", "O2"});
  TempDir home;
  ToolRunner tool(home.path().string());
  tool.SetEnv("QUORL_ANALYSIS_MIN_STUDENTS", "1");
  ToolResult remote = tool.Run({"analysis", "final_qvxm", server().BaseUrl(), "--section", "A", "--json"});
  ToolResult local =
      tool.Run({"analysis", "final_qvxm", server().Root().string(), "--section", "A", "--json"});
  // Without these two checks, a pair of runs that failed with equal output would pass the
  // comparison.
  ASSERT_EQ(remote.status, 0) << remote.err;
  ASSERT_EQ(local.status, 0) << local.err;
  EXPECT_EQ(remote.out, local.out);
  EXPECT_EQ(json::parse(remote.out)["students"], 3);
}

}  // namespace

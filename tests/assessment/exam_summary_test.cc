#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "quorl/assessment/exam.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/store/security.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/server_site.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// Binary mode writes the text without newline translation, and the stream closes when the function
// returns, so the document is complete before an exam reads it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The value of correct goes into the document as given. It may be something other than 0 or 1: the
// first test uses a 2 to show that such a result adds an attempt but no correct answer.
struct Answer {
  const char* id;
  int correct;
};

// An attempt document: questions in order with their Correct values; a
// random limit when `limit` >= 0.
std::string Attempt(std::initializer_list<Answer> answers, int limit = -1) {
  std::string doc = "<exam><title>Final</title><pref>";
  // Zero is a real limit and is written out; a negative value alone leaves the element away.
  if (limit >= 0) doc += "<randomQuestions limit=\"" + std::to_string(limit) + "\">true</randomQuestions>";
  doc += "</pref>";
  for (const Answer& a : answers)
    doc += "<questionRef correct=\"" + std::to_string(a.correct) + "\" attempts=\"1\" points=\"1\">" +
           std::string(a.id) + "</questionRef>";
  return doc + "</exam>";
}

std::string Roster(std::initializer_list<std::pair<const char*, const char*>> students) {
  std::string doc = "<students>";
  for (const auto& [id, section] : students)
    doc += std::string("<student><id>") + id +
           "</id><name><first>F</first><last>L</last></name><classRef>C1</classRef>"
           "<sectionRef>" +
           section + "</sectionRef><username>u" + id + "</username></student>";
  return doc + "</students>";
}

// (Attempts, Correct) per question ID, in summary order.
std::vector<std::tuple<std::string, int, int>> Counts(Exam& exam) {
  std::vector<std::tuple<std::string, int, int>> out;
  for (const auto& q : *exam.Questions()) out.emplace_back(q->ID, q->Attempts, q->Correct);
  return out;
}

using C = std::vector<std::tuple<std::string, int, int>>;

#ifndef QUORL_DATABASE_STORE_TESTS
class ExamSummaryTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  bool Summarize(Exam& exam, int16_t attempt = 1, std::string exam_id = "") {
    if (exam_id.empty()) exam_id = Path("final_qvxm.xml");
    return exam.LoadExamSummary(Path("roster.xml"), Variant::Null(), Variant::Null(), "C1", "A", exam_id,
                                attempt);
  }
  TempDir dir_;
};

TEST_F(ExamSummaryTest, CountsAttemptsAndExactlyOneAsCorrect) {
  WriteFile(Path("roster.xml"), Roster({{"s1", "A"}, {"s2", "A"}, {"s3", "B"}, {"s4", "A"}}));
  WriteFile(Path("final_qvxm_s1_01.xml"), Attempt({{"q7", 1}, {"q2", 0}}));
  WriteFile(Path("final_qvxm_s2_01.xml"), Attempt({{"q3", 1}, {"q7", 2}}));
  // A student of another section counts too: a local roster is read whole.
  WriteFile(Path("final_qvxm_s3_01.xml"), Attempt({{"q7", 1}}));
  // s4 has no attempt and is skipped.
  Exam exam;
  ASSERT_TRUE(Summarize(exam));
  // q7 is in the attempts of s1, s2 and s3 with the values 1, 2 and 1, which makes three attempts
  // and two correct. The order is that of first sight: s1 brings q7 and q2, then s2 brings q3.
  EXPECT_EQ(Counts(exam), (C{{"q7", 3, 2}, {"q2", 1, 0}, {"q3", 1, 1}}));
  EXPECT_EQ(exam.ExamID, Path("final_qvxm.xml"));

  // A second pass adds to the first.
  ASSERT_TRUE(Summarize(exam));
  // The summary does not clear the questions it finds, so fresh totals need a new Exam.
  EXPECT_EQ(Counts(exam), (C{{"q7", 6, 4}, {"q2", 2, 0}, {"q3", 2, 2}}));
}

TEST_F(ExamSummaryTest, RandomLimitCountsOnlyTheQuestionsShown) {
  WriteFile(Path("roster.xml"), Roster({{"s1", "A"}, {"s2", "A"}, {"s3", "A"}}));
  WriteFile(Path("final_qvxm_s1_01.xml"), Attempt({{"a", 1}, {"b", 1}, {"c", 1}}, 2));
  WriteFile(Path("final_qvxm_s2_01.xml"), Attempt({{"d", 1}}, 0));
  // A limit above the number of questions counts the questions there are.
  WriteFile(Path("final_qvxm_s3_01.xml"), Attempt({{"a", 0}, {"e", 1}}, 5));
  Exam exam;
  ASSERT_TRUE(Summarize(exam));
  // With limit 2, s1 gives a and b but not c; with limit 0, s2 gives nothing; with limit 5, s3
  // gives both of its questions. So a has two attempts, one of them correct.
  EXPECT_EQ(Counts(exam), (C{{"a", 2, 1}, {"b", 1, 1}, {"e", 1, 1}}));
}

TEST_F(ExamSummaryTest, AttemptNumberFormsAndTheExamIdArgument) {
  WriteFile(Path("roster.xml"), Roster({{"s42", "A"}}));
  WriteFile(Path("final_qvxm_s42_00.xml"), Attempt({{"zero", 1}}));
  WriteFile(Path("final_qvxm_s42_01.xml"), Attempt({{"one", 1}}));
  WriteFile(Path("final_qvxm_s42_12.xml"), Attempt({{"twelve", 1}}));
  for (auto [num, id] : {std::pair<int16_t, const char*>{0, "zero"}, {1, "one"}, {12, "twelve"}}) {
    SCOPED_TRACE(num);
    // Each pass needs its own exam, as counts from an earlier attempt number would stay in it.
    Exam exam;
    ASSERT_TRUE(Summarize(exam, num));
    EXPECT_EQ(Counts(exam), (C{{id, 1, 1}}));
  }
  // With a final ".xml" ExamID keeps it and the caller's variable loses it;
  // without one both stay as they are.
  std::string with = Path("final_qvxm.xml");
  Exam exam;
  ASSERT_TRUE(exam.LoadExamSummary(Path("roster.xml"), Variant::Null(), Variant::Null(), "", "", with, 1));
  EXPECT_EQ(exam.ExamID, Path("final_qvxm.xml"));
  EXPECT_EQ(with, Path("final_qvxm"));
  // The variable has lost its extension by now, yet the call finds the same attempt file as
  // before. That is why "one" reaches 2 and 2 below.
  ASSERT_TRUE(exam.LoadExamSummary(Path("roster.xml"), Variant::Null(), Variant::Null(), "", "", with, 1));
  EXPECT_EQ(exam.ExamID, Path("final_qvxm"));
  EXPECT_EQ(Counts(exam), (C{{"one", 2, 2}}));

  // Only one final ".xml" is removed: the attempt names extend what is left.
  WriteFile(Path("final_qvxm.xml_s42_01.xml"), Attempt({{"kept", 1}}));
  std::string twice = Path("final_qvxm.xml.xml");
  Exam other;
  ASSERT_TRUE(other.LoadExamSummary(Path("roster.xml"), Variant::Null(), Variant::Null(), "", "", twice, 1));
  EXPECT_EQ(twice, Path("final_qvxm.xml"));
  // Cutting both extensions would lead to final_qvxm_s42_01.xml, which this test also wrote, and
  // the result would show "one" instead of "kept".
  EXPECT_EQ(Counts(other), (C{{"kept", 1, 1}}));
}

TEST_F(ExamSummaryTest, AgainstAPoolTheFirstAttemptToReferenceAQuestionGivesItsFields) {
  auto pool = std::make_shared<QuestionPool>();
  for (const char* id : {"Q1", "Q2"}) {
    auto q = std::make_shared<Question>();
    q->ID = id;
    q->Text = std::string("text of ") + id;
    q->Correct = 1;
    pool->Questions()->Add(q, q->ID);
  }
  WriteFile(Path("roster.xml"), Roster({{"s1", "A"}, {"s2", "A"}, {"s3", "A"}}));
  WriteFile(Path("final_qvxm_s1_01.xml"),
            "<exam><questionRef correct=\"0\" points=\"3\">q1</questionRef><questionRef>missing</questionRef>"
            "<examRemediation questionRef=\"Q1\">first</examRemediation></exam>");
  // A result that is no number keeps the pool question's; the duplicate is
  // skipped; a later attempt's remediation text leaves the summary's.
  WriteFile(Path("final_qvxm_s2_01.xml"),
            "<exam><questionRef correct=\"x\" points=\"9\">Q1</questionRef><questionRef "
            "correct=\"1\">q1</questionRef>"
            "<questionRef correct=\"0\">q2</questionRef>"
            "<examRemediation questionRef=\"q1\">second</examRemediation></exam>");
  WriteFile(Path("final_qvxm_s3_01.xml"),
            "<exam><questionRef correct=\"1\" points=\"7\">Q2</questionRef></exam>");
  Exam exam;
  std::string id = Path("final_qvxm.xml");
  ASSERT_TRUE(exam.LoadExamSummary(Path("roster.xml"), Variant(pool), Variant::Null(), "C1", "A", id, 1));
  EXPECT_EQ(Counts(exam), (C{{"Q1", 2, 1}, {"Q2", 2, 1}}));
  auto q1 = exam.Questions()->Item("q1");
  EXPECT_EQ(q1->Text, "text of Q1");
  EXPECT_EQ(q1->Points, 3);
  EXPECT_EQ(q1->Remediation, "first");
  EXPECT_EQ(exam.Questions()->Item("q2")->Points, 1);
  EXPECT_EQ(pool->Questions()->Item("Q1")->Remediation, "");
}

TEST_F(ExamSummaryTest, RosterThatDoesNotLoadStopsBeforeAnyExam) {
  Exam exam;
  EXPECT_QUORL_ERROR(Summarize(exam), kObjectError + 1, "Exam.LoadExamSummary",
                     "Students.LoadWithFilter failed");
  WriteFile(Path("roster.xml"), "<students>");
  EXPECT_QUORL_ERROR(Summarize(exam), kObjectError + 1, "Exam.LoadExamSummary",
                     "Students.LoadWithFilter failed");
  EXPECT_EQ(exam.Questions()->Count(), 0);
}

#endif

// The summary page over a store of the test's kind (support/server_site.h).
class ExamSummaryServerTest : public LoopbackSiteTest {
 protected:
  std::string LastTarget() {
    auto r = server().Requests();
    return r.empty() ? "" : r.back().target;
  }
  void Store(const std::string& name, const std::string& text) { site().Seed(name, text); }
};

#ifndef QUORL_DATABASE_STORE_TESTS
// The request alone, its reply scripted.
TEST_P(ExamSummaryServerTest, RequestUrlAndAReplyThatIsNoXml) {
  SetCurrentValidationString("V=1");
  server().ScriptReply("not xml");
  std::string id = Url("?a=1/final_qvxm.xml");
  Exam exam;
  EXPECT_FALSE(exam.LoadExamSummary("", Variant::Null(), Variant::Null(), "C 1", "A", id, 3));
  SetCurrentValidationString("");
  EXPECT_EQ(LastTarget(),
            "/LoadLorvixObject.asp?ObjName=ExamSummary&FileName=final_qvxm.xml&CourseID=C%201&SectionID=A"
            "&AttemptNum=3&a=1&V=1");
  EXPECT_EQ(id, Url("?a=1/final_qvxm"));
  EXPECT_EQ(exam.Questions()->Count(), 0);
}
#endif

TEST_P(ExamSummaryServerTest, TheServerSummarizesTheSectionOverItsOwnFiles) {
  Store("roster.xml", Roster({{"s1", "A"}, {"s2", "a"}, {"s3", "B"}}));
  Store("final_qvxm.xml", "<exam><title>Final exam</title><pref/></exam>");
  Store("final_qvxm_s1_02.xml", Attempt({{"q1", 1}, {"q2", 0}}));
  Store("final_qvxm_s2_02.xml", Attempt({{"q2", 1}, {"q1", 1}}));
  Store("final_qvxm_s3_02.xml", Attempt({{"q1", 0}}));
  std::string id = Url("final_qvxm");
  Exam exam;
  ASSERT_TRUE(exam.LoadExamSummary("", Variant::Null(), Variant::Null(), "C1", "A", id, 2));
  EXPECT_EQ(
      LastTarget(),
      "/LoadLorvixObject.asp?ObjName=ExamSummary&FileName=final_qvxm&CourseID=C1&SectionID=A&AttemptNum=2");
  EXPECT_EQ(exam.Title, "Final exam");
  EXPECT_EQ(Counts(exam), (C{{"q1", 2, 2}, {"q2", 2, 1}}));

  // Another roster named in the query part; a roster that does not exist
  // answers with a message, which is no summary.
  Store("other.xml", Roster({{"s3", "B"}}));
  std::string other = Url("?Roster=other.xml/final_qvxm.xml");
  Exam by_other;
  ASSERT_TRUE(by_other.LoadExamSummary("", Variant::Null(), Variant::Null(), "", "", other, 2));
  EXPECT_EQ(Counts(by_other), (C{{"q1", 1, 0}}));
  std::string none = Url("?Roster=none.xml/final_qvxm.xml");
  Exam missing;
  EXPECT_FALSE(missing.LoadExamSummary("", Variant::Null(), Variant::Null(), "", "", none, 2));

  // The roster given as studentsFilename goes in the field Roster, by its
  // file name.
  std::string plain = Url("final_qvxm.xml");
  Exam by_name;
  ASSERT_TRUE(by_name.LoadExamSummary(Url("other.xml"), Variant::Null(), Variant::Null(), "", "", plain, 2));
  EXPECT_EQ(LastTarget(),
            "/LoadLorvixObject.asp?ObjName=ExamSummary&FileName=final_qvxm.xml&CourseID=&SectionID="
            "&AttemptNum=2&Roster=other.xml");
  EXPECT_EQ(Counts(by_name), (C{{"q1", 1, 0}}));
}

// The same attempt [qX (not in the pool), q1, q2] with a random limit of
// two counts q1 and q2 in both forms: the question the pool lacks is
// dropped before the limit counts the questions shown.
TEST_P(ExamSummaryServerTest, BothFormsDropQuestionsMissingFromThePoolBeforeTheLimit) {
  const std::string pool_doc =
      "<questionPool><question><id>q1</id><text>one</text></question>"
      "<question><id>q2</id><text>two</text></question></questionPool>";
  // The local form reads the folder store's files, or a copy of the
  // database store's documents in a folder.
  const std::filesystem::path local_dir = folder() ? server().Root() : dir().path();
  auto put = [&](const std::string& name, const std::string& text) {
    Store(name, text);
    if (!folder()) WriteFile((local_dir / name).string(), text);
  };
  put("roster.xml", Roster({{"s1", "A"}}));
  put("questionpool.xml", pool_doc);
  put("final_qvxm.xml", "<exam><title>Final</title><pref/></exam>");
  put("final_qvxm_s1_01.xml", Attempt({{"qX", 1}, {"q1", 1}, {"q2", 0}}, 2));
  auto pool = std::make_shared<QuestionPool>();
  ASSERT_TRUE(pool->Load((local_dir / "questionpool.xml").string(), Variant::Null(), Variant::Null()));

  std::string local_id = (local_dir / "final_qvxm.xml").string();
  Exam local;
  ASSERT_TRUE(local.LoadExamSummary((local_dir / "roster.xml").string(), Variant(pool), Variant::Null(), "C1",
                                    "A", local_id, 1));
  std::string remote_id = Url("final_qvxm.xml");
  Exam remote;
  ASSERT_TRUE(remote.LoadExamSummary("", Variant(pool), Variant::Null(), "C1", "A", remote_id, 1));
  EXPECT_EQ(Counts(local), (C{{"q1", 1, 1}, {"q2", 1, 0}}));
  EXPECT_EQ(Counts(remote), Counts(local));
}

TEST_P(ExamSummaryServerTest, AStudentIdThatWouldLeaveTheFolderNamesNoAttempt) {
  // "final_qvxm_s/../../x_02.xml" would reach x_02.xml beside the data folder.
  if (folder()) std::filesystem::create_directory(server().Root() / "final_qvxm_s");
  WriteFile((dir().path() / "x_02.xml").string(), Attempt({{"outside", 1}}));
  Store("roster.xml", Roster({{"s/../../x", "A"}, {"s1", "A"}}));
  Store("final_qvxm_s1_02.xml", Attempt({{"q1", 1}}));
  std::string id = Url("final_qvxm");
  Exam exam;
  ASSERT_TRUE(exam.LoadExamSummary("", Variant::Null(), Variant::Null(), "", "", id, 2));
  EXPECT_EQ(Counts(exam), (C{{"q1", 1, 1}}));
}

INSTANTIATE_STORE_KINDS(ExamSummaryServerTest);

}  // namespace
}  // namespace quorl

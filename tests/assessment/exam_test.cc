/*
 * Exercises exams from loading to deletion. XML is read against a pool whose questions are cloned
 * into the exam, written back, and saved or deleted both on disk and through a loopback server.
 * The save tests turn on one piece of state: a successful Load remembers the name it read, and a
 * later Save with its second argument true deletes that old document once the new one is written,
 * unless both are the same document. The shuffle tests replace the shared random source and clock,
 * so each of them installs its source before randomizing. The remaining tests cover file naming,
 * passwords, shared preferences, null items and creation by ProgID.
 */
#include "quorl/assessment/exam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/platform/clock.h"
#include "quorl/store/security.h"
#include "support/document_helpers.h"
#include "support/error_assert.h"
#include "support/fault_file_system.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// A pool of questions q1..qN, each with one answer and Points 1.
std::shared_ptr<QuestionPool> MakePool(int n) {
  auto pool = std::make_shared<QuestionPool>();
  for (int i = 1; i <= n; ++i) {
    auto q = std::make_shared<Question>();
    q->ID = "q" + std::to_string(i);
    q->Text = "Question <b>" + std::to_string(i) + "</b>";
    q->Answers()->Add("answer " + std::to_string(i));
    q->Hint = "hint " + std::to_string(i);
    // The ID doubles as the collection key, so Item("q2") finds a question by the same text that a
    // questionRef holds.
    pool->Questions()->Add(q, q->ID);
  }
  return pool;
}

// Loads an exam from XML text, the way Load hands over a parsed document.
bool LoadExam(Exam& exam, const std::string& text, const Variant& pool,
              const std::string& filename = "C:\\exams\\final_qvxm.xml") {
  // The default file name puts a backslash before its last part, so tests that check ExamFileName
  // after a load expect "final_qvxm.xml" without the folder.
  return LoadXml(exam, text, pool, filename);
}

// Lists the ID fields in collection order, not the keys. The two differ once a question is renamed
// after it was added, which the clashing-ID test relies on.
std::vector<std::string> Ids(Exam& exam) {
  std::vector<std::string> ids;
  for (const auto& q : *exam.Questions()) ids.push_back(q->ID);
  return ids;
}

// The temporary stream closes at the end of the statement, so the text is on disk before the
// caller's next line reads it. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// --- loading against a pool -------------------------------------------------

TEST(ExamTest, LoadClonesPoolQuestionsAndSkipsUnusableReferences) {
  // q4 is in the pool but no questionRef names it, so it must not show up in the exam: the
  // references decide which questions are taken and in what order.
  auto pool = MakePool(4);
  Exam exam;
  ASSERT_TRUE(LoadExam(exam, R"(<exam>
      <questionRef correct="1" attempts="2" points="5">q2</questionRef>
      <questionRef points="many" attempts="x">q1</questionRef>
      <questionRef>missing</questionRef>
      <questionRef correct="0">Q2</questionRef>
      <questionRef correct="99999">q3</questionRef>
      <examRemediation questionRef="Q1">Read chapter 2</examRemediation>
      <examRemediation questionRef="nobody">ignored</examRemediation>
      <examRemediation>no reference</examRemediation>
    </exam>)",
                       pool));
  // The missing reference and the case-insensitive duplicate are skipped.
  EXPECT_EQ(Ids(exam), (std::vector<std::string>{"q2", "q1", "q3"}));

  auto q2 = exam.Questions()->Item("q2");
  // The clone matters because Correct, Attempts and Remediation are written to it. With a shared
  // object, one exam's results would appear in the pool and in other exams.
  EXPECT_NE(q2, pool->Questions()->Item("q2"));  // a clone, not the pool's object
  EXPECT_EQ(q2->Text, "Question <b>2</b>");
  EXPECT_EQ(q2->Hint, "hint 2");
  EXPECT_EQ(q2->Answers()->Count(), 0);  // clones carry no answers
  EXPECT_EQ(q2->Correct, 1);
  EXPECT_EQ(q2->Attempts, 2);
  EXPECT_EQ(q2->Points, 5);

  // Attributes that are not numbers (or overflow) keep the clone's values.
  auto q1 = exam.Questions()->Item("q1");
  // Points="many" and attempts="x" leave the pool question's 1 and 0, and for q3 correct="99999"
  // leaves 0. A bad attribute on a question is ignored without an error, unlike a bad value on the
  // exam itself.
  EXPECT_EQ(q1->Points, 1);
  EXPECT_EQ(q1->Attempts, 0);
  EXPECT_EQ(exam.Questions()->Item("q3")->Correct, 0);

  // The remediation names "Q1" and still reaches q1, so this lookup ignores letter case as well.
  // The entries with an unknown reference or none are dropped without failing the load.
  EXPECT_EQ(q1->Remediation, "Read chapter 2");
  EXPECT_EQ(q2->Remediation, "");
  EXPECT_EQ(pool->Questions()->Item("q1")->Remediation, "");
}

// Variant::Null() asks for no lookup at all: each new ID gives a bare question with default
// values, and "A" is dropped as a repeat of "a" because keys ignore letter case.
TEST(ExamTest, LoadWithoutResolutionMakesQuestionsHoldingOnlyTheirIds) {
  Exam exam;
  ASSERT_TRUE(LoadExam(exam, R"(<exam><questionRef correct="1">a</questionRef>
      <questionRef>b</questionRef><questionRef>A</questionRef></exam>)",
                       Variant::Null()));
  EXPECT_EQ(Ids(exam), (std::vector<std::string>{"a", "b"}));
  auto a = exam.Questions()->Item("a");
  EXPECT_EQ(a->Correct, 1);
  EXPECT_EQ(a->Points, 1);
  EXPECT_EQ(a->Text, "");
  EXPECT_EQ(a->Objective(), nullptr);
}

TEST(ExamTest, LoadWithSomethingOtherThanAPoolResolvesNothing) {
  // An empty variant, a number and a null object are all different from Variant::Null(). The load
  // still succeeds and reads the title, but q1 can't be resolved and is skipped instead of
  // becoming a bare question.
  for (const Variant& notAPool : {Variant(), Variant(int16_t{3}), Variant(nullptr)}) {
    Exam exam;
    EXPECT_TRUE(LoadExam(exam, "<exam><title>T</title><questionRef>q1</questionRef></exam>", notAPool));
    EXPECT_EQ(exam.Title, "T");
    EXPECT_EQ(exam.Questions()->Count(), 0);
  }
}

TEST(ExamTest, SecondLoadSkipsKnownQuestionsAndAddsAssignmentsAgain) {
  auto pool = MakePool(3);
  const std::string text =
      "<exam><questionRef>q1</questionRef><questionRef>q2</questionRef>"
      "<examAssignment><examRef>other.xml</examRef><classRef>7</classRef><sectionRef>2</sectionRef></"
      "examAssignment>"
      "</exam>";
  Exam exam;
  ASSERT_TRUE(LoadExam(exam, text, pool, "/data/exams/final_qvxm.xml"));
  ASSERT_TRUE(LoadExam(exam, text, pool, "/data/exams/final_qvxm.xml"));
  // Questions are keyed by ID, so the second pass finds q1 and q2 present and skips them.
  // Assignments are not matched against those already there, so one per load gives two.
  EXPECT_EQ(Ids(exam), (std::vector<std::string>{"q1", "q2"}));
  ASSERT_EQ(exam.ExamAssignments()->Count(), 2);
  // Positions start at 1, so this is the assignment that the first load added.
  auto a = exam.ExamAssignments()->Item(1);
  EXPECT_EQ(a->CourseID, "7");
  EXPECT_EQ(a->SectionID, "2");
  EXPECT_EQ(a->ExamFileName, "final_qvxm.xml");  // the exam's, not the examRef read
}

TEST(ExamTest, LoadReadsRootAttributesAndElements) {
  Exam exam;
  // Set beforehand to show that a missing isChallenge attribute overwrites the old value with
  // false instead of leaving it alone.
  exam.IsChallenge = true;
  ASSERT_TRUE(LoadExam(exam, R"(<anyRoot ID="E1" EXTERNAL_ID="X9" currentQuestion="3" timeExpired="1200"
        completionDate="5/1/2026" started="true" pctCorrect="87.5">
      <title>Final</title><source>2</source><studentID>s42</studentID>
      <pref inherited="0"><timeLimit>45</timeLimit><password>abc</password></pref>
    </anyRoot>)",
                       Variant::Null()));
  // The root element is called anyRoot here, so loading doesn't depend on the root's name.
  EXPECT_EQ(exam.ExamID, "E1");
  EXPECT_EQ(exam.ExternalID, "X9");
  EXPECT_EQ(exam.CurrentQuestion, 3);
  EXPECT_EQ(exam.TimeExpired, 1200);
  EXPECT_EQ(exam.CompletionDate, "5/1/2026");
  EXPECT_TRUE(exam.Started);
  EXPECT_EQ(exam.PctCorrect, 87.5);
  EXPECT_EQ(exam.Title, "Final");
  EXPECT_EQ(exam.Source, 2);
  EXPECT_EQ(exam.StudentID, "s42");
  EXPECT_EQ(exam.Prefs()->TimeLimit, 45);
  EXPECT_FALSE(exam.Prefs()->Inherited);
  // The password element is taken over as it stands, as the already encrypted form. Nothing
  // encrypts "abc" again on loading.
  EXPECT_EQ(exam.Prefs()->EncryptedPasswordProp(), "abc");
  EXPECT_FALSE(exam.IsChallenge);  // absent: reset to false
  EXPECT_EQ(exam.ExamFileName, "final_qvxm.xml");
}

TEST(ExamTest, StartedAndIsChallengeAreTrueOnlyForExactText) {
  Exam exam;
  // Started begins as true so that the false below can only come from the load, which treats
  // "True" as not true.
  exam.Started = true;
  ASSERT_TRUE(LoadExam(exam, R"(<exam started="True" isChallenge="TRUE"/>)", Variant::Null()));
  EXPECT_FALSE(exam.Started);
  EXPECT_FALSE(exam.IsChallenge);
  ASSERT_TRUE(LoadExam(exam, R"(<exam isChallenge="true"/>)", Variant::Null()));
  EXPECT_TRUE(exam.IsChallenge);
}

TEST(ExamTest, BadValueBeforeTheQuestionsEndsTheLoad) {
  auto pool = MakePool(1);
  Exam exam;
  // These errors are raised while the exam's own values are converted: "first" is no number and
  // 99999 doesn't fit Source. That happens before the questionRef is reached, so q1 is not added
  // by either load.
  EXPECT_QUORL_ERROR(
      LoadExam(exam, R"(<exam currentQuestion="first"><questionRef>q1</questionRef></exam>)", pool),
      errc::kTypeMismatch, "", "");
  EXPECT_QUORL_ERROR(LoadExam(exam, "<exam><source>99999</source><questionRef>q1</questionRef></exam>", pool),
                     errc::kOverflow, "", "");
  EXPECT_EQ(exam.Questions()->Count(), 0);
}

TEST(ExamTest, LoadFromFileRemembersNameOnlyWhenDocumentParsed) {
  TempDir dir;
  Exam exam;
  exam.Title = "kept";
  EXPECT_FALSE(exam.Load(dir.File("missing_qvxm.xml"), Variant::Null()));
  // The title element is never closed, so the document doesn't parse. Load answers false and
  // leaves the exam's fields untouched, just as it does for a missing file.
  WriteFile(dir.File("bad_qvxm.xml"), "<exam><title>x</exam>");
  EXPECT_FALSE(exam.Load(dir.File("bad_qvxm.xml"), Variant::Null()));
  EXPECT_EQ(exam.Title, "kept");
  EXPECT_EQ(exam.ExamFileName, "");
  // Nothing was remembered, so a save with the option deletes nothing.
  WriteFile(dir.File("a_qvxm.xml"), "<exam><title>A</title></exam>");
  // The file a_qvxm.xml only lies in the same folder and was never loaded. Deletion goes by the
  // remembered name, which is still unset here.
  EXPECT_TRUE(exam.Save(dir.File("b_qvxm.xml"), true));
  EXPECT_TRUE(platform::FileExists(dir.File("a_qvxm.xml")));
}

// --- saving -----------------------------------------------------------------

TEST(ExamTest, SaveWritesAttributesAndElementsInOrder) {
  Exam exam;
  exam.Title = "Final";
  exam.Source = 1;
  exam.CurrentQuestion = 2;
  exam.PctCorrect = 0.5;
  exam.StudentID = "s42";
  auto q1 = std::make_shared<Question>();
  // q1 carries a value in every saved field, while q2 keeps its defaults. Together they show that
  // the three questionRef attributes are written even when zero, but examRemediation only where
  // there is text.
  q1->ID = "q1";
  q1->Correct = 1;
  q1->Attempts = 2;
  q1->Points = 3;
  q1->Remediation = "Review <menus>";
  auto q2 = std::make_shared<Question>();
  q2->ID = "q2";
  exam.Questions()->Add(q1, "q1");
  exam.Questions()->Add(q2, "q2");
  auto assignment = std::make_shared<ExamAssignment>();
  // This name is there to be replaced: saving gives each assignment the exam's own ExamFileName.
  assignment->ExamFileName = "other.xml";
  assignment->CourseID = "7";
  exam.ExamAssignments()->Add(assignment);
  exam.ExamFileName = "final_qvxm_s42_01.xml";

  std::string saved = SavedXml(exam, "exam");
  // No ID, EXTERNAL_ID, completionDate or isChallenge when empty or false.
  EXPECT_EQ(saved.substr(0, saved.find('>') + 1),
            R"(<exam currentQuestion="2" timeExpired="0" started="false" pctCorrect="0.5">)");
  pugi::xml_document doc;
  ASSERT_TRUE(xml::Parse(doc, saved));
  std::vector<std::string> children;
  for (pugi::xml_node c : doc.document_element().children()) children.push_back(c.name());
  // The order is fixed: title, source, pref and studentID, then all question references, the
  // assignments, and the remediations last. There is one examRemediation, since q2 has no text for
  // it.
  EXPECT_EQ(children, (std::vector<std::string>{"title", "source", "pref", "studentID", "questionRef",
                                                "questionRef", "examAssignment", "examRemediation"}));
  EXPECT_NE(saved.find(R"(<questionRef correct="1" attempts="2" points="3">q1</questionRef>)"),
            std::string::npos);
  EXPECT_NE(saved.find(R"(<questionRef correct="0" attempts="0" points="1">q2</questionRef>)"),
            std::string::npos);
  // Neither an examRef nor the empty sectionRef is written here, although an assignment saved by
  // itself does write its examRef.
  EXPECT_NE(saved.find("<examAssignment><classRef>7</classRef></examAssignment>"), std::string::npos);
  EXPECT_NE(saved.find(R"(<examRemediation questionRef="q1">Review &lt;menus&gt;</examRemediation>)"),
            std::string::npos);
  EXPECT_EQ(assignment->ExamFileName, "final_qvxm_s42_01.xml");

  exam.ExamID = "E1";
  exam.ExternalID = "X";
  exam.CompletionDate = "today";
  exam.IsChallenge = true;
  exam.Started = true;
  // The second save fills the optional fields, and each turns up at its fixed place between the
  // others instead of at the end.
  saved = SavedXml(exam, "exam");
  EXPECT_EQ(saved.substr(0, saved.find('>') + 1),
            R"(<exam ID="E1" EXTERNAL_ID="X" currentQuestion="2" timeExpired="0" completionDate="today" )"
            R"(started="true" pctCorrect="0.5" isChallenge="true">)");
}

TEST(ExamTest, AttemptRoundTripsThroughLocalFile) {
  TempDir dir;
  auto pool = MakePool(3);
  Exam exam;
  exam.Title = "Final";
  // This value needs 17 significant digits to survive as text. The exact comparison after loading
  // would fail if saving rounded to fewer.
  exam.PctCorrect = 66.666666666666671;
  exam.Started = true;
  exam.SetPassword("secret");
  // q3 goes in before q1, the reverse of the pool's order, so the reloaded order can only have
  // come from the saved file.
  for (const char* id : {"q3", "q1"}) exam.Questions()->Add(pool->Questions()->Item(id)->Clone(), id);
  exam.Questions()->Item("q3")->Correct = 1;
  exam.Questions()->Item("q1")->Remediation = "Again";
  std::string name = ExamAttemptFileName(dir.File("final_qvxm.xml"), "s42", 1);
  ASSERT_TRUE(exam.Save(name));
  // Save updates ExamFileName to the last part of the name it wrote, here the attempt's name and
  // not the definition's.
  EXPECT_EQ(exam.ExamFileName, "final_qvxm_s42_01.xml");

  Exam back;
  ASSERT_TRUE(back.Load(name, pool));
  EXPECT_EQ(back.Title, "Final");
  EXPECT_EQ(back.PctCorrect, exam.PctCorrect);
  EXPECT_TRUE(back.Started);
  EXPECT_TRUE(back.CheckPassword("secret"));
  EXPECT_FALSE(back.CheckPassword("Secret"));
  EXPECT_EQ(Ids(back), (std::vector<std::string>{"q3", "q1"}));
  EXPECT_EQ(back.Questions()->Item("q3")->Correct, 1);
  EXPECT_EQ(back.Questions()->Item("q1")->Remediation, "Again");
  // The question text is not part of a questionRef. It comes from the pool again, so an attempt
  // needs its pool to be shown in full.
  EXPECT_EQ(back.Questions()->Item("q1")->Text, "Question <b>1</b>");
}

// --- file names ---------------------------------------------------------------

TEST(ExamFileNamesTest, ExamFileNameDerivation) {
  // The name starts after the last slash or backslash, even when that separator stands in the
  // query part of an address. With "?a=1/exam_qvxm.xml" the cut is therefore after "a=1/".
  const struct {
    const char* filename;
    const char* expected;
  } cases[] = {
      {"C:\\exams\\final_qvxm.xml", "final_qvxm.xml"},
      {"/data/exams/final_qvxm_s42_01.xml", "final_qvxm_s42_01.xml"},
      {"final_qvxm.xml", "final_qvxm.xml"},
      {"final", "final."},  // no extension: the dot stays
      {"a.b.xml", "a.b.xml"},
      {"http://host.example/app/?a=1/exam_qvxm.xml", "exam_qvxm.xml"},
      {"http://host.example/app?a=1&b=2?data/exams/exam_qvxm.xml", "exam_qvxm.xml"},
      {"http://host.example/app/sub\\exam_qvxm.xml", "exam_qvxm.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExamFileNameOf(c.filename), c.expected) << c.filename;
}

TEST(ExamFileNamesTest, AttemptNames) {
  // A trailing ".xml" is cut, then the student, the attempt number and ".xml" are appended; any
  // folder or address stays in front. The number is padded to at least two digits and never
  // shortened, so 1 gives "01" and 100 stays "100".
  const struct {
    const char* definition;
    const char* student;
    int attempt;
    const char* expected;
  } cases[] = {
      {"final_qvxm.xml", "s42", 1, "final_qvxm_s42_01.xml"},
      {"final_qvxm.xml", "s42", 12, "final_qvxm_s42_12.xml"},
      {"final_qvxm.xml", "s42", 0, "final_qvxm_s42_00.xml"},
      {"final_qvxm.xml", "s42", 100, "final_qvxm_s42_100.xml"},
      {"C:\\exams\\final_qvxm", "s42", 3, "C:\\exams\\final_qvxm_s42_03.xml"},
      {"http://host.example/app/final_qvxm.xml", "s1", 9, "http://host.example/app/final_qvxm_s1_09.xml"},
      {"final_qvxm.XML", "s1", 1, "final_qvxm.XML_s1_01.xml"},  // only a lower-case ".xml" is cut
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExamAttemptFileName(c.definition, c.student, c.attempt), c.expected)
        << c.definition << " " << c.attempt;
}

TEST(ExamFileNamesTest, ExamTypeFilter) {
  // The rows amount to these rules, all sensitive to letter case: All needs "_qvxm" somewhere and
  // ".xml" at the end, Raw needs the ending "_qvxm.xml", and Student needs "_qvxm_" in a name that
  // is not Raw.
  const struct {
    const char* name;
    bool all, raw, student;
  } cases[] = {
      {"final_qvxm.xml", true, true, false},
      {"final_qvxm_s42_01.xml", true, false, true},
      {"final_QVXM.xml", false, false, false},
      {"final_qvxm.XML", false, false, false},
      {"final_qvxm_s42_01.XML", false, false, false},
      {"notes.xml", false, false, false},
      {"final_qvxm", false, false, false},
      {"a_qvxmb.xml", true, false, false},     // holds _qvxm but is neither form
      {"x_qvxm_qvxm.xml", true, true, false},  // holds _qvxm_ yet ends like a definition
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExamNameMatchesType(c.name, ExamTypes::All), c.all);
    EXPECT_EQ(ExamNameMatchesType(c.name, ExamTypes::Raw), c.raw);
    EXPECT_EQ(ExamNameMatchesType(c.name, ExamTypes::Student), c.student);
    // The values 0 and 3 match nothing, even for names that All accepts, so 3 doesn't work as a
    // union of types.
    EXPECT_FALSE(ExamNameMatchesType(c.name, static_cast<ExamTypes>(0)));
    EXPECT_FALSE(ExamNameMatchesType(c.name, static_cast<ExamTypes>(3)));
  }
}

// --- deleteOldIfChanged and Delete, locally -------------------------------------

class ExamLocalSaveTest : public ::testing::Test {
 protected:
  // Loading is what makes exam_ remember a_qvxm.xml as its old document. Without it a save with
  // the option would have nothing to delete.
  void SetUp() override {
    WriteFile(dir_.File("a_qvxm.xml"), "<exam><title>A</title></exam>");
    ASSERT_TRUE(exam_.Load(dir_.File("a_qvxm.xml"), Variant::Null()));
  }
  bool Exists(const std::string& name) const { return platform::FileExists(dir_.File(name)); }

  TempDir dir_;
  Exam exam_;
};

TEST_F(ExamLocalSaveTest, SaveDeletesOldFileWhenNameChanged) {
  // Save changes ExamFileName to the new name, but the file to delete is the one Load remembered,
  // kept apart from that field.
  ASSERT_TRUE(exam_.Save(dir_.File("b_qvxm.xml"), true));
  EXPECT_TRUE(Exists("b_qvxm.xml"));
  EXPECT_FALSE(Exists("a_qvxm.xml"));
  // The remembered name stays A: saving to C deletes A again (already gone)
  // and leaves B alone.
  ASSERT_TRUE(exam_.Save(dir_.File("c_qvxm.xml"), true));
  EXPECT_TRUE(Exists("b_qvxm.xml"));
  EXPECT_TRUE(Exists("c_qvxm.xml"));
}

TEST_F(ExamLocalSaveTest, SaveKeepsOldFileWithoutTheOption) {
  // The second argument is left out and so defaults to false: the exam is copied, not moved.
  ASSERT_TRUE(exam_.Save(dir_.File("b_qvxm.xml")));
  EXPECT_TRUE(Exists("a_qvxm.xml"));
  EXPECT_TRUE(Exists("b_qvxm.xml"));
}

TEST_F(ExamLocalSaveTest, SaveNeverDeletesTheFileJustWritten) {
  // The same name, and the same file spelled differently.
  const std::string spellings[] = {dir_.File("a_qvxm.xml"), dir_.path().string() + "/./a_qvxm.xml",
                                   dir_.path().string() + "//a_qvxm.xml"};
  for (const auto& name : spellings) {
    // Each pass stores its own spelling as the title, so the reload below proves that all three
    // saves reached the same file and that the last one won.
    exam_.Title = name;
    // Comparing the names as text would miss the "/./" and "//" forms, and the save would then
    // delete the file it had just written.
    ASSERT_TRUE(exam_.Save(name, true));
    ASSERT_TRUE(Exists("a_qvxm.xml")) << name;
  }
  Exam back;
  ASSERT_TRUE(back.Load(dir_.File("a_qvxm.xml"), Variant::Null()));
  EXPECT_EQ(back.Title, spellings[2]);
}

TEST_F(ExamLocalSaveTest, FailedSaveDeletesNothing) {
  std::string target = dir_.File("ro_qvxm.xml");
  WriteFile(target, "<exam/>");
  // The target exists but can't be written, so Save raises before the deletion step and a_qvxm.xml
  // stays.
  platform::SetReadOnly(target, true);
  EXPECT_QUORL_ERROR(exam_.Save(target, true), errc::kPermissionDenied, "", "");
  EXPECT_TRUE(Exists("a_qvxm.xml"));
  // The disk fills up in the middle of writing a new file: the error names
  // it, nothing is stored under its name and the old file stays.
  auto faults = std::make_shared<FaultFileSystem>();
  // Only appending is made to fail, so the new file's write breaks off while other file
  // operations, such as the checks below, still work.
  faults->Arm({FaultFileSystem::Op::kAppend, ENOSPC});
  // Installed only now, so that the read-only case above runs on the real file system. The
  // replacement ends with this scope.
  platform::ScopedFileSystem installed(faults);
  const std::string full = dir_.File("full_qvxm.xml");
  EXPECT_QUORL_ERROR(
      exam_.Save(full, true), errc::kPathFileAccess, "",
      RuntimeErrorDescription(errc::kPathFileAccess) + ": " + full + ": No space left on device");
  EXPECT_FALSE(Exists("full_qvxm.xml"));
  // Compares the content as well as the presence, since a failed save must not have touched the
  // old file at all.
  EXPECT_EQ(platform::ReadFile(dir_.File("a_qvxm.xml")), "<exam><title>A</title></exam>");
}

TEST_F(ExamLocalSaveTest, DeleteReportsWhetherTheFileWasDeleted) {
  EXPECT_TRUE(exam_.Delete(dir_.File("a_qvxm.xml")));
  EXPECT_FALSE(Exists("a_qvxm.xml"));
  // Deleting a file that is already gone is reported as false and not raised as an error.
  EXPECT_FALSE(exam_.Delete(dir_.File("a_qvxm.xml")));
}

// --- deleteOldIfChanged and Delete, through the object server ------------------

class ExamServerTest : public LoopbackServerTest {
 protected:
  void SetUp() override {
    // The base class comes first because the lines below already need its server, both for the
    // root folder and for Url.
    LoopbackServerTest::SetUp();
    WriteFile((server().Root() / "a_qvxm.xml").string(), "<exam><title>A</title></exam>");
    ASSERT_TRUE(exam_.Load(Url("a_qvxm.xml"), Variant::Null()));
    // Drops the request made by Load, so that Targets() holds only what the test itself sent.
    server().ClearRequests();
  }
  // Looks into the server's folder directly, which adds no request to the log that the tests
  // compare.
  bool Stored(const std::string& name) { return std::filesystem::exists(server().Root() / name); }
  std::vector<std::string> Targets() {
    std::vector<std::string> t;
    for (const auto& r : server().Requests()) t.push_back(r.target);
    return t;
  }

  Exam exam_;
  // Records the messages raised during the whole test, so a test can check both the text of a
  // failure and that a success stays silent.
  MessageRecorder messages_;
};

TEST_F(ExamServerTest, SaveToNewNameDeletesOldDocument) {
  ASSERT_TRUE(exam_.Save(Url("b_qvxm.xml"), true));
  // The order matters as much as the targets: the old document may go only after the new one has
  // been stored.
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"/SaveLorvixObject.asp?ObjName=Exam&FileName=b_qvxm.xml",
                                      "/DeleteLorvixObject.asp?ObjName=Exam&FileName=a_qvxm.xml"}));
  EXPECT_TRUE(Stored("b_qvxm.xml"));
  EXPECT_FALSE(Stored("a_qvxm.xml"));
  EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(ExamServerTest, SaveToSameNameSendsNoDelete) {
  ASSERT_TRUE(exam_.Save(Url("a_qvxm.xml"), true));
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/SaveLorvixObject.asp?ObjName=Exam&FileName=a_qvxm.xml"}));
  EXPECT_TRUE(Stored("a_qvxm.xml"));
}

TEST_F(ExamServerTest, SaveSendsExamFileNameAndNeverDeletesTheDocumentJustWritten) {
  // The last segment "sub\a_qvxm.xml" is sent as its ExamFileName "a_qvxm.xml":
  // the very document the exam was loaded from, although the texts differ.
  ASSERT_TRUE(exam_.Save(Url("sub\\a_qvxm.xml"), true));
  EXPECT_EQ(exam_.ExamFileName, "a_qvxm.xml");
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/SaveLorvixObject.asp?ObjName=Exam&FileName=a_qvxm.xml"}));
  EXPECT_TRUE(Stored("a_qvxm.xml"));
}

TEST_F(ExamServerTest, SaveNeverDeletesTheDocumentJustWrittenUnderAnotherSpelling) {
  // The server tells documents apart by base and FileName only (and may
  // ignore letter case, as a file system does): neither spelling may delete
  // the document the save just wrote.
  for (const std::string name : {"?k=v/a_qvxm.xml", "A_qvxm.xml"}) {
    SCOPED_TRACE(name);
    // Each pass counts its own requests. Without this the second spelling would see the first
    // one's save too and the count of 1 would fail.
    server().ClearRequests();
    ASSERT_TRUE(exam_.Save(Url(name), true));
    // Exactly one request, and the next line tests that it starts with the save page, so no delete
    // followed. A delete would have removed the document under either spelling.
    ASSERT_EQ(Targets().size(), 1u);
    EXPECT_EQ(Targets()[0].rfind("/SaveLorvixObject.asp", 0), 0u);
    EXPECT_TRUE(Stored("a_qvxm.xml"));
  }
}

TEST_F(ExamServerTest, ServerReplyFailsSaveAndKeepsOldDocument) {
  // A reply with text in it means that the save failed. The text is shown to the user as it is,
  // Save returns false, and the delete is never sent.
  server().ScriptReply("Quota exceeded");
  EXPECT_FALSE(exam_.Save(Url("b_qvxm.xml"), true));
  ASSERT_EQ(messages_.messages().size(), 1u);
  EXPECT_EQ(messages_.messages()[0].text, "Quota exceeded");
  EXPECT_EQ(messages_.messages()[0].title, "Quorl");
  EXPECT_EQ(Targets().size(), 1u);  // no delete request
  EXPECT_TRUE(Stored("a_qvxm.xml"));
}

TEST_F(ExamServerTest, DeleteJudgesTheReply) {
  // Even a single space counts as a failure, so only an empty reply means success. The script
  // answers just this one request; the next delete reaches the server's normal handling.
  server().ScriptReply(" ");
  EXPECT_FALSE(exam_.Delete(Url("a_qvxm.xml")));
  EXPECT_TRUE(exam_.Delete(Url("?k=v/a_qvxm.xml")));
  // A query written before the file name is moved: "k=v" goes behind the object and file
  // parameters, and FileName holds only the last part.
  EXPECT_EQ(Targets().back(), "/DeleteLorvixObject.asp?ObjName=Exam&FileName=a_qvxm.xml&k=v");
  EXPECT_FALSE(Stored("a_qvxm.xml"));
}

// --- password and preferences -------------------------------------------------------

TEST(ExamTest, PasswordGoesThroughThePreferenceSet) {
  Exam exam;
  // An exam without a password accepts any text, so a check that passes doesn't show that a
  // password was set.
  EXPECT_TRUE(exam.CheckPassword("anything"));
  exam.SetPassword("Open sesame");
  EXPECT_TRUE(exam.Prefs()->hasPassword);
  EXPECT_TRUE(exam.Prefs()->ExamPWRequired);
  // The preferences hold the encrypted form, the same form that the password element of a saved
  // exam carries.
  EXPECT_EQ(exam.Prefs()->EncryptedPasswordProp(), EncryptPassword("Open sesame"));
  EXPECT_TRUE(exam.CheckPassword("Open sesame"));
  EXPECT_FALSE(exam.CheckPassword("open sesame"));
  // An empty text removes the password instead of requiring an empty one, so any input passes
  // again.
  exam.SetPassword("");
  EXPECT_TRUE(exam.CheckPassword("whatever"));
}

TEST(ExamTest, SetPreferencesSharesTheObjectAndClearsInherited) {
  auto shared = std::make_shared<Preferences>();
  Exam a, b;
  a.SetPreferences(shared);
  b.SetPrefs(shared);
  EXPECT_EQ(a.Prefs(), shared);
  // Both exams hold the same object, so the flag that SetPreferences cleared through a, and the
  // time limit changed below, are visible through b and shared too.
  EXPECT_FALSE(b.Prefs()->Inherited);  // seen by every holder
  a.Prefs()->TimeLimit = 90;
  EXPECT_EQ(shared->TimeLimit, 90);

  a.SetPreferences(nullptr);
  // SetPreferences(nullptr) makes a fresh set with Inherited false. SetPrefs(nullptr) only drops
  // the set, and the one created on first use has Inherited true.
  ASSERT_NE(a.Prefs(), nullptr);
  EXPECT_NE(a.Prefs(), shared);
  EXPECT_FALSE(a.Prefs()->Inherited);
  a.SetPrefs(nullptr);  // created again on first use
  EXPECT_TRUE(a.Prefs()->Inherited);
}

// --- RandomizeQuestions -----------------------------------------------------------

// A source that records its seeds and plays a fixed sequence (or, when the
// sequence is empty, a fixed-seed Mersenne twister that ignores Seed).
class ScriptedSource : public RandomSource {
 public:
  explicit ScriptedSource(std::vector<double> values = {}) : values_(std::move(values)) {}
  // Seeds are recorded and otherwise ignored, so the seeding inside RandomizeQuestions can't
  // disturb the scripted draws.
  void Seed(uint64_t seed) override { seeds.push_back(seed); }
  double Next() override {
    if (values_.empty()) return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
    // The sequence starts over when it is used up, so a second shuffle gets the same draws as the
    // first.
    double v = values_[next_ % values_.size()];
    ++next_;
    return v;
  }
  std::vector<uint64_t> seeds;

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
  // The fixed seed makes every new source produce the same draws, which lets two separate shuffles
  // be compared.
  std::mt19937_64 engine_{20260101};
};

class RandomizeTest : public ::testing::Test {
 protected:
  // The source and the clock are set through free functions and not on an exam, so one test's
  // replacements must not stay in force for the next.
  void TearDown() override {
    SetRandom(nullptr);
    SetClock(nullptr);
  }
  std::shared_ptr<ScriptedSource> Install(std::vector<double> values = {}) {
    auto source = std::make_shared<ScriptedSource>(std::move(values));
    SetRandom(source);
    return source;
  }
  // Adds bare questions under their own IDs, since a shuffle needs only the keys and the order.
  static void Fill(Exam& exam, int n) {
    for (int i = 1; i <= n; ++i) {
      auto q = std::make_shared<Question>();
      q->ID = "q" + std::to_string(i);
      exam.Questions()->Add(q, q->ID);
    }
  }
  // The shuffle exactly as the document model states it: n times, remove the
  // question at position k and append it under its ID.
  static std::vector<std::string> LiteralShuffle(int n) {
    Collection<std::shared_ptr<Question>> c;
    for (int i = 1; i <= n; ++i) {
      auto q = std::make_shared<Question>();
      q->ID = "q" + std::to_string(i);
      c.Add(q, q->ID);
    }
    for (int i = 0; i < n; ++i) {
      // Next() lies in [0, 1), so k runs from 1 to n. With n = 5, a draw of 0.99 gives 5.95, cut
      // to 5, and a draw of 0 gives 1. The count is back at n after each pass, so the range stays
      // valid.
      long k = static_cast<long>(GetRandom().Next() * n + 1);
      // The question is held before it is removed, and removed before it is added again, because
      // its key would otherwise still be taken.
      auto q = c.Item(k);
      c.Remove(k);
      c.Add(q, q->ID);
    }
    std::vector<std::string> ids;
    for (const auto& q : c) ids.push_back(q->ID);
    return ids;
  }
};

TEST_F(RandomizeTest, SeedsFromTheClockAndFollowsTheDraws) {
  auto clock = std::make_shared<ManualClock>(Date::FromParts(2026, 3, 1, 10, 30, 0));
  SetClock(clock);
  // Draws 0.0, 0.5, 0.99, 0.2, 0.7 on five questions pick positions 1, 3, 5, 2, 4.
  auto source = Install({0.0, 0.5, 0.99, 0.2, 0.7});
  Exam exam;
  Fill(exam, 5);
  exam.RandomizeQuestions();
  ASSERT_EQ(source->seeds.size(), 1u);
  // q1 q2 q3 q4 q5 -> q2 q3 q4 q5 q1 -> q2 q3 q5 q1 q4 -> q2 q3 q5 q1 q4
  // -> q2 q5 q1 q4 q3 -> q2 q5 q1 q3 q4
  EXPECT_EQ(Ids(exam), (std::vector<std::string>{"q2", "q5", "q1", "q3", "q4"}));
  // Looks each question up by key after the moves, since a right order with keys pointing at the
  // wrong questions would pass the check above.
  for (const auto& id : Ids(exam)) EXPECT_EQ(exam.Questions()->Item(id)->ID, id);

  // Another moment of the clock gives another seed.
  clock->Advance(1.5);
  exam.RandomizeQuestions();
  ASSERT_EQ(source->seeds.size(), 2u);
  EXPECT_NE(source->seeds[0], source->seeds[1]);
}

TEST_F(RandomizeTest, MatchesTheLiteralAlgorithmOnLargeInputs) {
  for (int n : {1, 2, 7, 64, 1000}) {
    SCOPED_TRACE(n);
    Install();
    // The expected order uses up draws from the installed source. The second Install starts an
    // equal one from the beginning, so both shuffles see the same numbers.
    std::vector<std::string> expected = LiteralShuffle(n);
    Install();
    Exam exam;
    Fill(exam, n);
    // Keeps hold of the collection from before the shuffle, so the comparison shows that callers
    // who already have it see the new order too.
    auto collection = exam.Questions();
    exam.RandomizeQuestions();
    EXPECT_EQ(exam.Questions(), collection);  // shuffled in place
    std::vector<std::string> got = Ids(exam);
    EXPECT_EQ(got, expected);
    // Guards against a question being lost or doubled, and the loop below checks that each key
    // still leads to its own question.
    std::set<std::string> distinct(got.begin(), got.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(n));
    for (const auto& id : got) EXPECT_EQ(exam.Questions()->Item(id)->ID, id);
  }
}

TEST_F(RandomizeTest, EmptyExamAndClashingIdsLeaveTheOrder) {
  Install();
  Exam empty;
  empty.RandomizeQuestions();
  EXPECT_EQ(empty.Questions()->Count(), 0);

  Exam exam;
  Fill(exam, 3);
  // Only the ID field changes; the collection still knows the question as "q3". The shuffle adds
  // questions back under their IDs, so "Q1" meets the key "q1", letter case being ignored.
  exam.Questions()->Item("q3")->ID = "Q1";  // the host renamed a question onto another's key
  EXPECT_QUORL_ERROR(exam.RandomizeQuestions(), errc::kDuplicateKey, "", "");
  // The clash must not leave the exam half shuffled: the order and all three questions are as
  // before the call.
  EXPECT_EQ(Ids(exam), (std::vector<std::string>{"q1", "q2", "Q1"}));
  EXPECT_EQ(exam.Questions()->Count(), 3);
}

TEST(ExamTest, AnItemThatIsNothingRaisesInsteadOfCrashing) {
  TempDir dir;
  Exam withQuestion;
  // The collection accepts a null item, so the exam's own methods have to notice it when they
  // reach it.
  withQuestion.Questions()->Add(nullptr, "q1");
  EXPECT_QUORL_ERROR(withQuestion.Save(dir.File("a_qvxm.xml")), errc::kObjectNotSet, "Exam.Save", "");
  EXPECT_QUORL_ERROR(withQuestion.RandomizeQuestions(), errc::kObjectNotSet, "Exam.RandomizeQuestions", "");
  EXPECT_EQ(withQuestion.Questions()->Count(), 1);

  Exam withAssignment;
  withAssignment.ExamAssignments()->Add(nullptr);
  EXPECT_QUORL_ERROR(withAssignment.Save(dir.File("a_qvxm.xml")), errc::kObjectNotSet, "Exam.Save", "");
  // Neither failing save left a file behind, not even an empty or partial one.
  EXPECT_FALSE(platform::FileExists(dir.File("a_qvxm.xml")));

  // SaveToXMLNode takes out the attributes and elements written before.
  for (Exam* exam : {&withQuestion, &withAssignment}) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("exam");
    EXPECT_QUORL_ERROR(exam->SaveToXMLNode(root), errc::kObjectNotSet, "Exam.SaveToXMLNode", "");
    // The node is as empty as it was before the call, so a caller that catches the error is not
    // left with half an exam in its document.
    EXPECT_EQ(xml::OuterXml(root), "<exam/>");
  }
}

// --- creation by ProgID ------------------------------------------------------------

TEST(ExamTest, CreatableByProgId) {
  // Found although written in lower case, so letter case in a ProgID doesn't matter.
  EXPECT_NE(CreateObjectAs<Exam>("quorllorvix.exam"), nullptr);
  auto assignment = CreateObjectAs<ExamAssignment>("QuorlLorvix.ExamAssignment");
  ASSERT_NE(assignment, nullptr);
  EXPECT_EQ(assignment->ExamFileName, "");
}

TEST(ExamAssignmentTest, ReadsAndWritesItsThreeReferences) {
  pugi::xml_document doc;
  ASSERT_TRUE(xml::Parse(doc, "<a><classRef>c1</classRef><examRef>e_qvxm.xml</examRef></a>"));
  ExamAssignment a;
  // The document has no sectionRef, so loading keeps this value. An absent element is not read as
  // an empty one.
  a.SectionID = "kept";
  EXPECT_TRUE(a.LoadFromXMLNode(doc.document_element()));
  EXPECT_EQ(a.ExamFileName, "e_qvxm.xml");
  EXPECT_EQ(a.CourseID, "c1");
  EXPECT_EQ(a.SectionID, "kept");

  pugi::xml_document out;
  pugi::xml_node n = out.append_child("examAssignment");
  EXPECT_TRUE(a.SaveToXMLNode(n));
  // The order is examRef, classRef, sectionRef, whatever order they were read in; the input had
  // classRef first.
  EXPECT_EQ(
      xml::OuterXml(n),
      "<examAssignment><examRef>e_qvxm.xml</examRef><classRef>c1</classRef><sectionRef>kept</sectionRef>"
      "</examAssignment>");
  a.Class_Initialize();
  // Joining the three texts gives an empty result only if every one of them was cleared, "kept"
  // included.
  EXPECT_EQ(a.ExamFileName + a.CourseID + a.SectionID, "");
}

}  // namespace
}  // namespace quorl

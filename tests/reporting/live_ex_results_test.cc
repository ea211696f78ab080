/*
 * Tests reading exam results from XML, writing them back, scoring them and handing them to the
 * course server. Save has two main outcomes here: when the registry names a results folder holding
 * a loadable record for the ExamID, the score is submitted and no results file is written;
 * otherwise the results go to the given path. WriteRecord and Results supply the two sides, joined
 * by the exercise identifier X1, and SetResultsDir makes the record findable, so it has to run
 * before the Save or GetVellardLiveEx that should see it. The fake servers, the message list and
 * the files left on disk show which way a call went.
 */
#include "quorl/reporting/live_ex_results.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"
#include "quorl/platform/settings.h"
#include "quorl/reporting/outbox.h"
#include "quorl/store/registry.h"
#include "support/course_server_fixture.h"
#include "support/error_assert.h"

namespace quorl {
namespace {

class LiveExResultsTest : public CourseServerTest {
 protected:
  // Creates the folder but leaves the registry value alone, so a test starts with no record lookup
  // until it calls SetResultsDir.
  void SetUp() override {
    CourseServerTest::SetUp();
    results_ = dir().File("results");
    std::filesystem::create_directories(results_);
  }
  void SetResultsDir(const std::string& value) {
    Registry().fSaveString(Registry().HKEY_LOCAL_MACHINE(), "Software\\Tessaline\\Lorvix\\Morva",
                           "resultsDir", value);
  }
  // The pending record of exercise X1, sending to the course server.
  std::string WriteRecord() {
    // The file name carries the exercise identifier, which has to equal ExamID for the lookup to
    // find it. The score of 0 inside is not what gets reported: the submission carries the score
    // computed from the results.
    return WriteFile("results/VellardLiveEx_X1.xml",
                     "<KORUN_INPUTS><SUBMIT_HOST_V3>" + course().BaseUrl() +
                         "main.asp</SUBMIT_HOST_V3>"
                         "<SUBMIT_HOST_V3_BACKUP>" +
                         course().BaseUrl() +
                         "backup.asp</SUBMIT_HOST_V3_BACKUP>"
                         "<liveExercise><id>X1</id><courseId>C3</courseId><studentId>s42</studentId>"
                         "<assignmentId>A9</assignmentId><score>0</score></liveExercise></KORUN_INPUTS>");
  }
  // Items are numbered from 1 and the first ones are the correct ones: Results(3, 1) makes items 1
  // to 3 correct and item 4 wrong, a score of 75. Results(0, 0) has no scores, which makes the
  // score impossible to compute.
  static LiveExResults Results(int correct, int wrong) {
    LiveExResults r;
    r.ExamID = "X1";
    r.Title = "Formatting";
    for (int i = 1; i <= correct + wrong; ++i) {
      auto s = std::make_shared<LiveExScore>();
      s->ID = std::to_string(i);
      s->Correct = i <= correct;
      r.Scores()->Add(s, s->ID);
    }
    return r;
  }

  std::string results_;
};

// The root element's name does not matter. Item texts are normalised as numbers before they become
// keys, so 07 is stored as 7 and 02 as 2, and the later plain 2 is then a repeat and is dropped.
// That leaves three of the four scores.
TEST_F(LiveExResultsTest, LoadReadsScoresDroppingRepeatedItems) {
  LiveExResults r;
  ASSERT_TRUE(r.Load(WriteFile("r.xml",
                               "<anyRoot ID='X1' completionDate='3/5/2003'><title>Formatting</title>"
                               "<studentID>s42</studentID>"
                               "<score correct='true' attempts='2'>1</score>"
                               "<score correct='TRUE' attempts='x'>07</score>"
                               "<score correct='False'>02</score><score>2</score></anyRoot>")));
  EXPECT_EQ(r.ExamID, "X1");
  EXPECT_EQ(r.CompletionDate, "3/5/2003");
  EXPECT_EQ(r.Title, "Formatting");
  EXPECT_EQ(r.StudentID, "s42");
  EXPECT_EQ(r.origFilename, dir().File("r.xml"));
  EXPECT_EQ(r.ExamFileName, "r.xml");
  ASSERT_EQ(r.Scores()->Count(), 3);
  // Item takes a position counted from 1 here, not an identifier: position 2 holds the item with
  // ID 7.
  auto s1 = r.Scores()->Item(1), s7 = r.Scores()->Item(2), s2 = r.Scores()->Item(3);
  EXPECT_EQ(s1->ID, "1");
  EXPECT_TRUE(s1->Correct);
  EXPECT_EQ(s1->Attempts, 2);
  EXPECT_EQ(s1->ExamID, "X1");
  EXPECT_EQ(s7->ID, "7");
  // An attempts text that is not a number reads as 0 and does not make the load fail.
  EXPECT_EQ(s7->Attempts, 0);
  EXPECT_EQ(s2->ID, "2");
  EXPECT_FALSE(s2->Correct);  // the first item 2 stays

  // The root is never closed, so Load returns false, and the record keeps the file name of the
  // last load that worked.
  EXPECT_FALSE(r.Load(WriteFile("bad.xml", "<liveResults>")));
  EXPECT_EQ(r.origFilename, dir().File("r.xml"));
}

// The word true counts in the letter cases tried here, and so does -1. The texts 1 and yes, an
// empty value and a missing attribute all read as wrong.
TEST_F(LiveExResultsTest, CorrectTextsAndFileNames) {
  struct Case {
    const char* attribute;
    bool correct;
  } cases[] = {
      {"correct='true'", true}, {"correct='TRUE'", true}, {"correct='True'", true}, {"correct='-1'", true},
      {"correct='1'", false},   {"correct='yes'", false}, {"correct=''", false},    {"", false}};
  for (const Case& c : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(xml::Parse(doc, std::string("<r><score ") + c.attribute + ">1</score></r>"));
    LiveExResults r;
    // The file name is cut after the last backslash here and after the last slash in the path
    // further down, so both path styles have to work on one platform.
    r.LoadFromXMLNode(doc.document_element(), "C:\\res\\ex1_results.xml");
    EXPECT_EQ(r.Scores()->Item(1)->Correct, c.correct) << c.attribute;
    EXPECT_EQ(r.ExamFileName, "ex1_results.xml");
  }
  pugi::xml_document doc;
  ASSERT_TRUE(xml::Parse(doc, "<r/>"));
  LiveExResults r;
  r.LoadFromXMLNode(doc.document_element(), "/srv/results");
  // A last path part without an extension still gets its dot, so "results" becomes "results.".
  EXPECT_EQ(r.ExamFileName, "results.");
}

TEST_F(LiveExResultsTest, SavedDocumentHoldsOnlyWhatIsSet) {
  LiveExResults r = Results(1, 1);
  // An empty ExamID must leave the ID attribute out altogether, as the unset completion date and
  // student do in the expected text. Attempts are different: they are written even when 0.
  r.ExamID = "";
  r.Scores()->Item(2)->Attempts = 3;
  const std::string path = dir().File("out.xml");
  ASSERT_TRUE(r.Save(path));
  EXPECT_EQ(*platform::ReadFile(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<liveResults>\n  <title>Formatting</title>\n"
            "  <score correct=\"True\" attempts=\"0\">1</score>\n"
            "  <score correct=\"False\" attempts=\"3\">2</score>\n</liveResults>\n");
  LiveExResults back;
  ASSERT_TRUE(back.Load(path));
  EXPECT_EQ(back.Scores()->Item(2)->Attempts, 3);
  auto clone = back.Scores()->Item(2)->Clone();
  // The clone has to be a separate object with equal values, not a second pointer to the same
  // score.
  EXPECT_NE(clone, back.Scores()->Item(2));
  EXPECT_EQ(clone->Attempts, 3);
}

TEST_F(LiveExResultsTest, ScoreThatIsNothingWritesNothing) {
  LiveExResults r = Results(1, 0);
  // A null entry can be added to the collection, and the failure comes only when the record is
  // written.
  r.Scores()->Add(nullptr, "x");
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("liveResults");
  // The old attribute shows whether a failed write touched the node: it must keep its value and
  // gain no children.
  node.append_attribute("ID") = "old";
  EXPECT_QUORL_ERROR(r.SaveToXMLNode(node), errc::kObjectNotSet, "LiveExResults.SaveToXMLNode", "");
  EXPECT_EQ(xml::OuterXml(node), "<liveResults ID=\"old\"/>");
  const std::string path = WriteFile("out.xml", "old");
  // The same error now names Save as its source, and the file already at the path keeps its
  // content, so nothing may be written there before the whole document has been built.
  EXPECT_QUORL_ERROR(r.Save(path), errc::kObjectNotSet, "LiveExResults.Save", "");
  EXPECT_EQ(*platform::ReadFile(path), "old");
}

// The score is the percentage of correct items, not rounded: 2 of 3 gives 66.67 and not 67. With
// no items the division raises an error and does not return 0.
TEST_F(LiveExResultsTest, CalcScore) {
  EXPECT_EQ(Results(4, 0).CalcScore(), 100);
  EXPECT_EQ(Results(3, 1).CalcScore(), 75);
  EXPECT_DOUBLE_EQ(Results(2, 1).CalcScore(), 200.0 / 3.0);
  EXPECT_QUORL_ERROR(Results(0, 0).CalcScore(), errc::kDivisionByZero, "", "");
}

TEST_F(LiveExResultsTest, WithoutResultsDirSaveWritesTheResultsFile) {
  // The record exists, but without the registry value nothing looks for it, so Save writes the
  // file and sends nothing.
  WriteRecord();
  LiveExResults r = Results(1, 0);
  EXPECT_TRUE(r.Save(dir().File("out.xml")));
  EXPECT_TRUE(platform::FileExists(dir().File("out.xml")));
  EXPECT_TRUE(course().Requests().empty());
  EXPECT_EQ(r.GetVellardLiveEx(), nullptr);
}

TEST_F(LiveExResultsTest, PendingRecordIsSentAndConsumedBySave) {
  SetResultsDir(results_);
  const std::string record = WriteRecord();
  LiveExResults r = Results(3, 1);
  // False although the submission got through: here the result tells that no results file was
  // written, not that something failed.
  EXPECT_FALSE(r.Save(dir().File("out.xml")));
  EXPECT_FALSE(platform::FileExists(dir().File("out.xml")));
  EXPECT_FALSE(platform::FileExists(record));
  auto requests = course().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/main.asp");
  EXPECT_NE(requests[0].body.find("&exercise_id=X1&"), std::string::npos);
  // Three of four items are correct, so 75 is sent in place of the record's own 0.
  EXPECT_NE(requests[0].body.find("&result=75&key=" + std::string(kFirstKey)), std::string::npos);
}

// A result that did not get through is retried by the outbox alone: the
// record goes once the outbox keeps the result, and stays for the next Save
// only when the outbox cannot keep it.
TEST_F(LiveExResultsTest, RefusedSubmissionMovesFromTheRecordToTheOutbox) {
  // The trailing slash checks that the folder is found with or without one; the other tests pass
  // it without.
  SetResultsDir(results_ + "/");
  const std::string record = WriteRecord();
  LiveExResults r = Results(1, 1);
  course().SetSubmitReply("down for maintenance", 503);
  EXPECT_FALSE(r.Save(dir().File("out.xml")));
  const auto refused = course().Requests();
  // One Save makes five tries before it gives the submission up.
  ASSERT_EQ(refused.size(), 5u);
  EXPECT_FALSE(platform::FileExists(record));
  EXPECT_FALSE(platform::FileExists(dir().File("out.xml")));

  // The next Save finds no record and writes the results; the outbox sends
  // the result once.
  course().SetSubmitReply("success");
  // Forgets the five refused posts, so that the counts below cover only what follows.
  course().ClearRequests();
  EXPECT_TRUE(r.Save(dir().File("out.xml")));
  EXPECT_TRUE(course().Requests().empty());
  EXPECT_EQ(Outbox().SendAll().sent, 1);
  const auto resent = course().Requests();
  ASSERT_EQ(resent.size(), 1u);
  // The outbox must send the very bytes of the first try, access key included.
  EXPECT_EQ(resent[0].body, refused[0].body);
  EXPECT_EQ(Outbox().SendAll().sent, 0);
}

TEST_F(LiveExResultsTest, RecordStaysWhenTheOutboxCannotKeepTheResult) {
  SetResultsDir(results_);
  // The outbox folder is placed beneath an ordinary file, so it cannot be created and the outbox
  // has nowhere to keep the result.
  settings::Set("outbox.dir", WriteFile("a-file", "not a folder") + "/outbox");
  const std::string record = WriteRecord();
  LiveExResults r = Results(1, 1);
  course().SetSubmitReply("error");
  EXPECT_FALSE(r.Save(dir().File("out.xml")));
  // With nothing in the outbox the record is all that is left to retry from, so deleting it here
  // would lose the submission.
  EXPECT_TRUE(platform::FileExists(record));

  course().SetSubmitReply("success");
  course().ClearRequests();
  // The record is found again and submitted, so Save still returns false and writes no file; this
  // time the success removes the record.
  EXPECT_FALSE(r.Save(dir().File("out.xml")));
  EXPECT_EQ(course().Requests().size(), 1u);
  EXPECT_FALSE(platform::FileExists(record));
}

// The score has to be computed before the record is deleted or a request is made. In the other
// order an exam without scores would use up its record and then fail.
TEST_F(LiveExResultsTest, ScoreThatCannotBeComputedLeavesTheRecordAndSendsNothing) {
  SetResultsDir(results_);
  const std::string record = WriteRecord();
  LiveExResults r = Results(0, 0);
  EXPECT_QUORL_ERROR(r.Save(dir().File("out.xml")), errc::kDivisionByZero, "", "");
  EXPECT_TRUE(platform::FileExists(record));
  EXPECT_TRUE(course().Requests().empty());
}

TEST_F(LiveExResultsTest, GetVellardLiveExConsumesTheRecordOnce) {
  SetResultsDir(results_);
  // This root is never closed, so the record exists under its right name but cannot be loaded.
  WriteFile("results/VellardLiveEx_BAD.xml", "<KORUN_INPUTS>");
  const std::string record = WriteRecord();
  LiveExResults r = Results(1, 0);
  auto v = r.GetVellardLiveEx();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->StudentID, "s42");
  EXPECT_FALSE(platform::FileExists(record));
  // The first call deleted the file after reading it, so a second call finds nothing and returns
  // null.
  EXPECT_EQ(r.GetVellardLiveEx(), nullptr);

  r.ExamID = "BAD";  // a record that does not load stays, and the results are written
  EXPECT_EQ(r.GetVellardLiveEx(), nullptr);
  EXPECT_TRUE(r.Save(dir().File("out.xml")));
  EXPECT_TRUE(platform::FileExists(dir().File("results/VellardLiveEx_BAD.xml")));
}

TEST_F(LiveExResultsTest, ExerciseIdentifierCannotNameAFileOutsideTheFolder) {
  SetResultsDir(results_);
  WriteFile("VellardLiveEx_.xml", "<KORUN_INPUTS/>");
  const std::string outside = WriteFile("results/VellardLiveEx_../VellardLiveEx_.xml", "");
  LiveExResults r = Results(1, 0);
  r.ExamID = "../../VellardLiveEx_";
  EXPECT_EQ(r.GetVellardLiveEx(), nullptr);
  EXPECT_TRUE(platform::FileExists(dir().File("VellardLiveEx_.xml")));
  (void)outside;
}

TEST_F(LiveExResultsTest, ObjectServerSaveShowsAReplyAndDeletesTheOldDocument) {
  LiveExResults r = Results(1, 0);
  const std::string old_path = dir().File("old.xml");
  ASSERT_TRUE(r.Save(old_path));
  // Loading sets origFilename to the old path, and that is the document the next Save deletes once
  // the new one is stored.
  ASSERT_TRUE(r.Load(old_path));
  const std::string url = objects().BaseUrl() + "res.xml";
  EXPECT_TRUE(r.Save(url, true));
  EXPECT_FALSE(platform::FileExists(old_path));
  EXPECT_TRUE(platform::FileExists((objects().Root() / "res.xml").string()));
  // Searching backwards from position 0 can only match at the start, so this checks the beginning
  // of the target and leaves the rest open.
  EXPECT_EQ(objects().Requests().at(0).target.rfind(
                "/SaveLorvixObject.asp?ObjName=LiveExResults&FileName=res.xml", 0),
            0u);

  objects().ScriptReply("quota exceeded");
  // Makes the stored res.xml the old document, so the refused Save has something it could wrongly
  // delete.
  r.origFilename = url;
  EXPECT_FALSE(r.Save(objects().BaseUrl() + "elsewhere.xml", true));  // refused: the old one stays
  // One message in total: the successful Save before it showed none.
  ASSERT_EQ(messages().messages().size(), 1u);
  EXPECT_EQ(messages().messages()[0].text, "Vellard server repored an error: quota exceeded");
  EXPECT_EQ(messages().messages()[0].title, "Quorl");

  EXPECT_TRUE(platform::FileExists((objects().Root() / "res.xml").string()));
  LiveExResults back;
  ASSERT_TRUE(back.Load(url));
  EXPECT_EQ(back.Scores()->Count(), 1);
  EXPECT_TRUE(back.Delete(url));
  // Both classes must also be creatable by their registered names, which works only while the
  // class table holds them.
  EXPECT_TRUE(CreateObjectAs<LiveExScore>("QuorlLorvix.LiveExScore"));
  EXPECT_TRUE(CreateObjectAs<LiveExResults>("QuorlLorvix.LiveExResults"));
}

}  // namespace
}  // namespace quorl

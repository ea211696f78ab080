#include "quorl/reporting/vellard_live_ex.h"

#include <gtest/gtest.h>

#include "quorl/frame/class_table.h"
#include "support/course_server_fixture.h"
#include "support/error_assert.h"

namespace quorl {
namespace {

constexpr const char* kNotice =
    "Sending results to Vellard failed.  I'll try again in 10 seconds.\r\n\r\n"
    "Please do not close the application during this time.";
constexpr const char* kFinal = "Sending results to Vellard failed.  Please alert your instructor";

class VellardLiveExTest : public CourseServerTest {
 protected:
  // s42 / X1 / A9 / C3 sending to the course server's /main.asp and /backup.asp.
  VellardLiveEx Record() {
    VellardLiveEx v;
    EXPECT_TRUE(v.Load(WriteFile("blank.xml", "<KORUN_INPUTS/>")));  // chooses the access key
    v.StudentID = "s42";
    v.ExamID = "X1";
    v.assignmentID = "A9";
    v.CourseID = "C3";
    v.Score = 75;
    v.CompletionDate = "3/5/2003 3:07:09 PM";
    v.SubmitHost = course().BaseUrl() + "main.asp";
    v.SubmitBackupHost = course().BaseUrl() + "backup.asp";
    return v;
  }
  // Joins title and text of each message in the order shown, so one comparison covers the wording,
  // the number and the sequence.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages().messages()) out.push_back(m.title + ": " + m.text);
    return out;
  }
};

TEST_F(VellardLiveExTest, LoadReadsTheRecordAndTheVersionThreeHostWins) {
  VellardLiveEx v;
  ASSERT_TRUE(
      v.Load(WriteFile("rec.xml",
                       "<KORUN_INPUTS><liveExercise><score>66.5</score><SUBMIT_HOST>http://old/</SUBMIT_HOST>"
                       "<assignmentId>A9</assignmentId><studentId>s42</studentId><courseId>C3</courseId>"
                       "<id>X1</id></liveExercise><SUBMIT_HOST_V3_BACKUP>http://b/</SUBMIT_HOST_V3_BACKUP>"
                       "<SUBMIT_HOST_V3>http://v3/</SUBMIT_HOST_V3></KORUN_INPUTS>")));
  EXPECT_EQ(v.ExamID, "X1");
  EXPECT_EQ(v.CourseID, "C3");
  EXPECT_EQ(v.StudentID, "s42");
  EXPECT_EQ(v.assignmentID, "A9");
  EXPECT_EQ(v.Score, 66.5);
  EXPECT_EQ(v.SubmitHost, "http://v3/");
  EXPECT_EQ(v.SubmitBackupHost, "http://b/");
  EXPECT_NE(v.theXML.find("<liveExercise>"), std::string::npos);
}

TEST_F(VellardLiveExTest, LoadFailures) {
  VellardLiveEx v;
  EXPECT_FALSE(v.Load(WriteFile("bad.xml", "<KORUN_INPUTS>")));
  EXPECT_QUORL_ERROR(v.Load(WriteFile("other.xml", "<OTHER/>")), errc::kObjectNotSet, "", "");
  EXPECT_QUORL_ERROR(v.Load(WriteFile("empty.xml",
                                      "<KORUN_INPUTS><liveExercise><id>X1</id><score/>"
                                      "</liveExercise></KORUN_INPUTS>")),
                     errc::kTypeMismatch, "", "");
  EXPECT_EQ(v.ExamID, "X1");
}

TEST_F(VellardLiveExTest, SavedDocumentLoadsBackWithItsScore) {
  VellardLiveEx v = Record();
  v.Score = 200.0 / 3.0;
  const std::string path = dir().File("rec.xml");
  ASSERT_TRUE(v.Save(path));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  std::string order;
  for (pugi::xml_node c : doc.child("KORUN_INPUTS").children()) order += std::string(c.name()) + " ";
  for (pugi::xml_node c : doc.child("KORUN_INPUTS").child("liveExercise").children())
    order += std::string(c.name()) + " ";
  EXPECT_EQ(order,
            "SUBMIT_HOST_V3 SUBMIT_HOST_V3_BACKUP liveExercise id courseId studentId assignmentId score ");
  VellardLiveEx back;
  ASSERT_TRUE(back.Load(path));
  EXPECT_EQ(back.Score, v.Score);
  EXPECT_EQ(back.SubmitBackupHost, v.SubmitBackupHost);
}

TEST_F(VellardLiveExTest, SubmissionBodyAndItsDates) {
  VellardLiveEx v = Record();
  ASSERT_TRUE(v.Save(""));
  v.CompletionDate = "";  // the clock's date and time
  // Moves the clock by 6 h 5 min 4 s. The expected 03:05:04PM therefore means that the fixture's
  // clock starts at 9:00:00 in the morning.
  clock().Advance(6 * 3600 + 5 * 60 + 4);
  ASSERT_TRUE(v.Save(""));
  v.CompletionDate = "March 5, 2003";  // a date without a time
  ASSERT_TRUE(v.Save(""));
  // Text that is no date falls back to the clock just as an empty string does, so the fourth body
  // has to equal the second.
  v.CompletionDate = "not a date";
  ASSERT_TRUE(v.Save(""));
  auto r = course().Requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].target, "/main.asp");
  EXPECT_EQ(r[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // The body starts with an ampersand, before its first field. The hour is padded to two digits,
  // so 3:07:09 PM is sent as 03:07:09PM.
  const std::string head = "&student_id=s42&exercise_id=X1&assignment_id=A9&course_id=C3&testDate=";
  EXPECT_EQ(r[0].body, head + "March 5, 2003&testTime=03:07:09PM&result=75&key=" + kFirstKey);
  EXPECT_EQ(r[1].body, head + "January 1, 2026&testTime=03:05:04PM&result=75&key=" + kFirstKey);
  EXPECT_EQ(r[2].body, head + "March 5, 2003&testTime=12:00:00AM&result=75&key=" + kFirstKey);
  EXPECT_EQ(r[3].body, r[1].body);
  EXPECT_TRUE(messages().messages().empty());
  EXPECT_EQ(SleptSeconds(), 0);
}

TEST_F(VellardLiveExTest, MainHostDownBackupAnswersOnTheThirdTry) {
  VellardLiveEx v = Record();
  // Tries 1 and 2 go to the dead main host and try 3 to the backup, which accepts. That makes two
  // failures, each with an error, a notice and a ten-second wait: 20 seconds in all.
  v.SubmitHost = DeadUrl() + "main.asp";
  EXPECT_TRUE(v.Save(""));
  const std::string error = "Quorl.dll error msg: Vellard server returned error:\r\n\r\n";
  const std::string notice = std::string("Lorvix Message: ") + kNotice;
  EXPECT_EQ(Texts(), (std::vector<std::string>{error, notice, error, notice}));
  // The dead host is not the course server, so only the successful third try is recorded there.
  ASSERT_EQ(course().Requests().size(), 1u);
  EXPECT_EQ(course().Requests()[0].target, "/backup.asp");
  EXPECT_NEAR(SleptSeconds(), 20, 1e-6);
  // Pending messages have to be pumped at least once per wait, or the application would seem
  // frozen for the ten seconds.
  EXPECT_GE(pumped(), 2);
}

TEST_F(VellardLiveExTest, BothHostsRefusingGiveFiveTriesAndTheFinalMessage) {
  VellardLiveEx v = Record();
  course().SetSubmitReply(std::string("<html>error for ") + kFirstKey + "</html>", 500);
  EXPECT_FALSE(v.Save(""));
  const std::string response =
      "Quorl.dll error msg: Vellard server response:\r\n\r\n<html>error for \xE2\x80\xA6</html>";
  const std::string notice = std::string("Lorvix Message: ") + kNotice;
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back(response);
    expected.push_back(notice);
  }
  expected.push_back(std::string("Lorvix Message: ") + kFinal);
  EXPECT_EQ(Texts(), expected);
  std::string hosts;
  for (const auto& r : course().Requests()) hosts += r.target + " ";
  EXPECT_EQ(hosts, "/main.asp /main.asp /backup.asp /main.asp /backup.asp ");
  EXPECT_NEAR(SleptSeconds(), 50, 1e-6);
  EXPECT_GE(pumped(), 5);
}

// A try without a host still counts and still waits, but there is no server response to show, so
// it adds only the notice. Three failures make 30 seconds, and the server sees tries 1, 2 and 4.
TEST_F(VellardLiveExTest, EmptyBackupHostFailsItsTriesWithTheNoticeOnly) {
  VellardLiveEx v = Record();
  v.SubmitBackupHost = "";
  course().ScriptReply("busy");
  course().ScriptReply("busy");
  EXPECT_TRUE(v.Save(""));  // tries 1 and 2 refused, 3 has no host, 4 succeeds
  const std::string response = "Quorl.dll error msg: Vellard server response:\r\n\r\nbusy";
  const std::string notice = std::string("Lorvix Message: ") + kNotice;
  EXPECT_EQ(Texts(), (std::vector<std::string>{response, notice, response, notice, notice}));
  EXPECT_EQ(course().Requests().size(), 3u);
  EXPECT_NEAR(SleptSeconds(), 30, 1e-6);
}

TEST_F(VellardLiveExTest, DeleteAndCreation) {
  VellardLiveEx v;
  // A URL is refused without a request to the object server, while a local file is deleted.
  EXPECT_FALSE(v.Delete(objects().BaseUrl() + "rec.xml"));
  EXPECT_TRUE(objects().Requests().empty());
  EXPECT_TRUE(v.Delete(WriteFile("rec.xml", "<x/>")));
  EXPECT_TRUE(CreateObjectAs<VellardLiveEx>("QuorlLorvix.VellardLiveEx"));
}

}  // namespace
}  // namespace quorl

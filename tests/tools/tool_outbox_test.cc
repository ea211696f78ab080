// quorl outbox list|send|discard over submissions that the loopback course
// server refused, run as a separate process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "quorl/platform/settings.h"
#include "quorl/reporting/outbox.h"
#include "quorl/reporting/vellard_exam.h"
#include "server/course_server.h"
#include "support/temp_dir.h"
#include "tools/tool_runner.h"

namespace {

// The library in this process and the tool both get this key, so a test can look for it in what
// the tool prints and in what the server receives.
constexpr const char* kKey = "frst1key";

// Entries are made in this process through the library, then listed, sent or discarded by the tool
// in a process of its own. The two meet only in the outbox folder and at the course server.
class ToolOutbox : public ::testing::Test {
 protected:
  // Each value is given twice: to the library in this process, which Refused uses, and through the
  // environment to the tool. The two folders must be the same or the tool would find no entries.
  void SetUp() override {
    quorl::settings::Set("outbox.dir", outbox_dir);
    quorl::settings::Set("course_server.access_key", kKey);
    tool.SetEnv("QUORL_OUTBOX_DIR", outbox_dir);
    tool.SetEnv("QUORL_COURSE_ACCESS_KEY", kKey);
    course.Start();
  }
  void TearDown() override {
    course.Stop();
    quorl::settings::Reload();
  }
  // A refused exam submission of `student` to the course server (to no URL
  // at all with `no_url`); the id of its entry.
  std::string Refused(const std::string& student, bool no_url = false) {
    const std::string doc = data.File("course.xml");
    std::ofstream(doc) << "<KORUN_INPUTS><COURSE_LIST><COURSE ID='C3'/></COURSE_LIST></KORUN_INPUTS>";
    quorl::VellardExam v;
    EXPECT_TRUE(v.Load(doc, quorl::Variant::Null()));
    v.StudentID = student;
    v.SubmitHost = no_url ? "" : course.BaseUrl() + "submit.asp";
    v.theExam()->ExamID = "E1";
    // Each call sets the refusing reply again, so a test that wants a send accepted sets "success"
    // after its last call of Refused.
    course.SetSubmitReply("error: closed");
    EXPECT_FALSE(v.Save("", true));
    // The first entry of the student wins, so a test has to name a different student in each call.
    for (const auto& e : quorl::Outbox().List())
      if (e.StudentID == student) return e.ID;
    ADD_FAILURE() << "no entry for " << student;
    return "";
  }
  // The order of these members matters: outbox_dir is made from data, and tool from home.
  TempDir home, data;
  std::string outbox_dir = data.File("outbox");
  ToolRunner tool{home.path().string()};
  quorl::server::CourseServer course;
};

TEST_F(ToolOutbox, ListSendAndDiscardDrainTheOutbox) {
  const std::string first = Refused("s1"), second = Refused("s2");
  ToolResult list = tool.Run({"outbox", "list"});
  EXPECT_EQ(list.status, 1) << list.err;  // entries are pending
  EXPECT_NE(list.out.find(first), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(second), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("error: closed"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find(kKey), std::string::npos);

  course.SetSubmitReply("success");
  // The two refused submissions are dropped here, so the count below covers the tool's send alone.
  course.ClearRequests();
  ToolResult send = tool.Run({"outbox", "send", first});
  EXPECT_EQ(send.status, 1) << send.err;  // the other one is still pending
  EXPECT_NE(send.out.find(first + ": sent"), std::string::npos) << send.out;
  EXPECT_NE(send.out.find("1 entry pending"), std::string::npos) << send.out;
  ASSERT_EQ(course.Requests().size(), 1u);
  EXPECT_NE(course.Requests()[0].body.find(std::string("&key=") + kKey), std::string::npos);

  // No entry has this ID. The failed discard must leave the second entry in place for the next
  // one.
  ToolResult unknown = tool.Run({"outbox", "discard", "0123456789abcdef01234567"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("no such entry"), std::string::npos) << unknown.err;
  ToolResult discard = tool.Run({"outbox", "discard", second});
  EXPECT_EQ(discard.status, 0) << discard.err;

  ToolResult empty = tool.Run({"outbox", "list", "--json"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.out.find("\"entries\": []"), std::string::npos) << empty.out;
  ToolResult none = tool.Run({"outbox", "send"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.out.find("0 entries pending"), std::string::npos) << none.out;
}

TEST_F(ToolOutbox, SendReportsEntriesItCannotSendAndExitsWithOne) {
  // One entry fails for want of a URL; the other has a URL and fails only while the key is unset.
  const std::string nowhere = Refused("s1", /*no_url=*/true), keyless = Refused("s2");
  ToolResult list = tool.Run({"outbox", "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_NE(list.out.find(nowhere), std::string::npos) << list.out;

  course.SetSubmitReply("success");
  course.ClearRequests();
  // An empty value removes the variable from the tool's environment; this process keeps its own
  // setting.
  tool.SetEnv("QUORL_COURSE_ACCESS_KEY", "");
  ToolResult send = tool.Run({"outbox", "send"});
  EXPECT_EQ(send.status, 1) << send.err;
  EXPECT_NE(send.out.find(nowhere + ": undeliverable (no URL to send to; kept, nothing sent)"),
            std::string::npos)
      << send.out;
  EXPECT_NE(
      send.out.find(keyless + ": key not set (the access key setting course_server.access_key is not set;"
                              " kept, nothing sent)"),
      std::string::npos)
      << send.out;
  EXPECT_NE(send.out.find("2 entries pending"), std::string::npos) << send.out;
  // Both entries were turned down before any request was made.
  EXPECT_TRUE(course.Requests().empty());

  tool.SetEnv("QUORL_COURSE_ACCESS_KEY", kKey);
  ToolResult again = tool.Run({"outbox", "send"});
  EXPECT_EQ(again.status, 1) << again.err;  // the undeliverable one stays until it is discarded
  EXPECT_NE(again.out.find(keyless + ": sent"), std::string::npos) << again.out;
  // With the last entry gone, a send that has nothing to do exits with 0.
  EXPECT_EQ(tool.Run({"outbox", "discard", nowhere}).status, 0);
  EXPECT_EQ(tool.Run({"outbox", "send"}).status, 0);
}

}  // namespace

#include "quorl/reporting/outbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "quorl/assessment/question.h"
#include "quorl/curriculum/task.h"
#include "quorl/platform/settings.h"
#include "quorl/reporting/vellard_exam.h"
#include "quorl/reporting/vellard_lesson.h"
#include "quorl/reporting/vellard_live_ex.h"
#include "reporting/outbox_store.h"
#include "support/course_server_fixture.h"
#include "support/param_name.h"

namespace quorl {
namespace {

// The document names no submit host, so each test that loads it sets SubmitHost to a server that
// answers or to a dead address.
constexpr const char* kCourseDoc =
    "<KORUN_INPUTS><COURSE_LIST><COURSE ID='C3'><STUDENT ID='s42'><str_FirstName>Ann</str_FirstName>"
    "<str_LastName>Lee</str_LastName></STUDENT></COURSE></COURSE_LIST></KORUN_INPUTS>";

class OutboxTest : public CourseServerTest {
 protected:
  std::string OutboxDir() const { return dir().File("outbox"); }

  // An exam record of student `student` loaded from a local course document
  // (so with the first key, or the second with `ini`), submitting to `host`.
  std::shared_ptr<VellardExam> Exam(const std::string& host, const std::string& student = "s42",
                                    const std::string& ini = "none") {
    auto v = std::make_shared<VellardExam>();
    EXPECT_TRUE(v->Load(WriteFile("course.xml", kCourseDoc), Variant::Null(), ini));
    v->StudentID = student;
    v->SubmitHost = host;
    auto exam = v->theExam();
    exam->ExamID = "E1";
    exam->ExternalID = "A7";
    auto q = std::make_shared<Question>();
    q->ID = "q1";
    q->Correct = 1;
    q->Attempts = 1;
    q->Remediation = "See 2.3 & 2.4";
    exam->Questions()->Add(q, "q1");
    return v;
  }
  std::string Submit() { return course().BaseUrl() + "submit.asp"; }
  std::vector<std::string> PostedBodies() {
    std::vector<std::string> out;
    for (const auto& r : course().Requests())
      if (r.method == "POST") out.push_back(r.body);
    return out;
  }
  // The entry files of the outbox folder.
  std::vector<std::string> EntryFiles() const {
    std::vector<std::string> out;
    for (const std::string& name : platform::ListFiles(OutboxDir()))
      if (name.size() > 6 && name.substr(name.size() - 6) == ".entry")
        out.push_back(OutboxDir() + "/" + name);
    return out;
  }
  static std::string WithoutKeyValue(std::string body, const std::string& key) {
    const std::string field = "&key=" + key;
    return body.replace(body.find(field), field.size(), "&key=");
  }
};

TEST_F(OutboxTest, RefusedExamSubmissionIsKeptWholeAndSentLater) {
  course().SetSubmitReply("error: the gradebook is closed");
  auto v = Exam(Submit());
  EXPECT_FALSE(v->Save(""));
  ASSERT_EQ(messages().messages().size(), 1u);  // the message box as before, and nothing else
  const std::vector<std::string> sent = PostedBodies();
  ASSERT_EQ(sent.size(), 1u);

  Outbox outbox;
  EXPECT_EQ(outbox.Dir(), OutboxDir());
  std::vector<OutboxEntry> pending = outbox.List();
  ASSERT_EQ(pending.size(), 1u);
  const OutboxEntry& e = pending[0];
  EXPECT_EQ(e.Kind, "exam");
  EXPECT_EQ(e.URL, Submit());
  EXPECT_EQ(e.BackupURL, "");
  EXPECT_EQ(e.Body, WithoutKeyValue(sent[0], kFirstKey));
  EXPECT_EQ(e.StudentID, "s42");
  EXPECT_EQ(e.ExerciseID, "E1");
  EXPECT_EQ(e.FirstFailure.value, clock().Now().value);
  EXPECT_EQ(e.Tries, 1);
  // What the server answered goes to LastReply. LastError is for a send that got no answer, so it
  // is empty here.
  EXPECT_EQ(e.LastReply, "error: the gradebook is closed");
  EXPECT_EQ(e.LastError, "");

  // Only the owner reads it, and it holds no access key.
  const std::vector<std::string> files = EntryFiles();
  ASSERT_EQ(files.size(), 1u);
  struct stat st;
  ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(OutboxDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(platform::ReadFile(files[0])->find(kFirstKey), std::string::npos);

  course().SetSubmitReply("success: stored");
  // Clearing drops the refused post, so the single request counted below is the resend.
  course().ClearRequests();
  EXPECT_EQ(outbox.Send(e.ID), OutboxSendResult::kSent);
  auto resent = course().Requests();
  ASSERT_EQ(resent.size(), 1u);
  EXPECT_EQ(resent[0].target, "/submit.asp");
  EXPECT_EQ(resent[0].body, sent[0]);  // the same bytes, the key filled in again
  EXPECT_EQ(resent[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_TRUE(outbox.List().empty());
  EXPECT_TRUE(platform::ListFiles(OutboxDir()).empty());  // no lock file left either
  // A sent entry is removed, so its identifier now counts as unknown, and sending it twice by
  // mistake posts nothing more.
  EXPECT_EQ(outbox.Send(e.ID), OutboxSendResult::kMissing);
  EXPECT_EQ(messages().messages().size(), 1u);  // a resend shows nothing
}

TEST_F(OutboxTest, EntryFileKeepsItsFormat) {
  // Earlier entries must stay readable, so the file's bytes are fixed: a
  // body XML can hold is kept as text, any other in hexadecimal; texts only
  // people read have what XML cannot hold as U+FFFD.
  const std::string url = "http://h/s.asp?a=1&b=<2>";
  {
    reporting::FailedSubmission text("lesson", url, "", "&student_id=a<b>&key=K1", "s\"1", "e&1", "K1");
    text.Failed({"no\rpe <b>", ""});
    reporting::FailedSubmission hex("exam", url, "http://b/", "&x=\x01", "", "", "K1");
    hex.Failed({"", "timed out"});
  }
  std::vector<std::string> texts;
  for (const std::string& file : EntryFiles()) texts.push_back(platform::ReadFile(file).value_or(""));
  std::sort(texts.begin(), texts.end());
  const std::string when = clock().Now().ToText();
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><outboxEntry version=\"1\"><kind>exam</kind>"
                "<url>http://h/s.asp?a=1&amp;b=&lt;2&gt;</url><backupUrl>http://b/</backupUrl>"
                "<body encoding=\"hex\" key=\"none\">26783d01</body><studentId/><exerciseId/>"
                "<firstFailure>" +
                    when +
                    "</firstFailure><tries>1</tries><lastReply/>"
                    "<lastError>timed out</lastError></outboxEntry>",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><outboxEntry version=\"1\"><kind>lesson</kind>"
                "<url>http://h/s.asp?a=1&amp;b=&lt;2&gt;</url><backupUrl/>"
                "<body key=\"first\">&amp;student_id=a&lt;b&gt;&amp;key=</body><studentId>s\"1</studentId>"
                "<exerciseId>e&amp;1</exerciseId><firstFailure>" +
                    when +
                    "</firstFailure><tries>1</tries>"
                    "<lastReply>no\xEF\xBF\xBDpe &lt;b&gt;</lastReply><lastError/></outboxEntry>",
            }));
}

// What the file cannot keep as text (a carriage return would read back as a
// line feed; control characters and bytes that are not UTF-8 not at all)
// goes in hexadecimal, so every body is sent later exactly as it was.
TEST_F(OutboxTest, EveryBodyComesBackByteForByte) {
  const std::vector<std::string> bodies = {"&a=1\r",     "&a=1\r\n2",       "&a=\x01",
                                           "&a=caf\xE9", "&a=\xEF\xBF\xBE", "&a=\t\n caf\xC3\xA9 <b>"};
  for (const std::string& body : bodies) {
    reporting::FailedSubmission("exam", "http://h/s.asp", "", body, "s1", "", "K1").Failed({"", "refused"});
  }
  std::vector<std::string> read;
  for (const OutboxEntry& e : Outbox().List()) read.push_back(e.Body);
  std::vector<std::string> expected = bodies;
  std::sort(read.begin(), read.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(read, expected);
}

TEST_F(OutboxTest, FailedResendCountsTheTryAndKeepsTheEntry) {
  const std::string dead = DeadUrl() + "submit.asp";
  auto v = Exam(dead);
  EXPECT_FALSE(v->Save(""));
  EXPECT_TRUE(messages().messages().empty());  // silent, as before
  Outbox outbox;
  ASSERT_EQ(outbox.List().size(), 1u);
  const OutboxEntry first = outbox.List()[0];
  EXPECT_EQ(first.Tries, 1);
  // The error text names the address that failed, which helps whoever reads the entry later.
  EXPECT_NE(first.LastError.find(dead), std::string::npos) << first.LastError;

  // Moving the clock an hour makes it visible if the resend overwrote the time of the first
  // failure.
  clock().Advance(3600);
  OutboxSendSummary summary = outbox.SendAll();
  EXPECT_EQ(summary.sent, 0);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(summary.pending, 1);
  OutboxEntry after;
  ASSERT_TRUE(outbox.Find(first.ID, after));
  EXPECT_EQ(after.Tries, 2);
  EXPECT_EQ(after.FirstFailure.value, first.FirstFailure.value);
  EXPECT_EQ(after.Body, first.Body);

  // The same submission failing again is the same entry, one try more.
  EXPECT_FALSE(v->Save(""));
  ASSERT_EQ(outbox.List().size(), 1u);
  // The first Save, SendAll and the second Save count one try each. The hour between them does not
  // make a new entry, so time is no part of an entry's identity.
  EXPECT_EQ(outbox.List()[0].Tries, 3);
  // Another student's submission is another entry.
  EXPECT_FALSE(Exam(dead, "s43")->Save(""));
  EXPECT_EQ(outbox.List().size(), 2u);
}

TEST_F(OutboxTest, LessonWithTheSecondKeyIsResentWithTheSecondKey) {
  course().SetSubmitReply("Success");  // not a success reply: letter case counts
  VellardLesson v;
  ASSERT_TRUE(
      v.Load(WriteFile("course.xml", kCourseDoc), Variant::Null(), WriteFile("ed.ini", "Marrowvale")));
  v.SubmitHost = Submit();
  v.theLesson()->LessonID = "L1";
  EXPECT_FALSE(v.Save("", true));
  EXPECT_EQ(v.ServerErrorStr, "Success");
  const std::vector<std::string> sent = PostedBodies();
  ASSERT_EQ(sent.size(), 1u);
  Outbox outbox;
  ASSERT_EQ(outbox.List().size(), 1u);
  const OutboxEntry e = outbox.List()[0];
  EXPECT_EQ(e.Kind, "lesson");
  EXPECT_EQ(e.ExerciseID, "L1");
  EXPECT_EQ(e.StudentID, "s42");
  EXPECT_EQ(e.Body, WithoutKeyValue(sent[0], kSecondKey));
  EXPECT_EQ(platform::ReadFile(EntryFiles().at(0))->find(kSecondKey), std::string::npos);

  course().SetSubmitReply("success");
  EXPECT_EQ(outbox.Send(e.ID), OutboxSendResult::kSent);
  EXPECT_EQ(PostedBodies().back(), sent[0]);
}

TEST_F(OutboxTest, FiveFailedLiveExerciseTriesLeaveOneEntry) {
  course().SetSubmitReply("error");
  VellardLiveEx v;
  ASSERT_TRUE(v.Load(WriteFile("blank.xml", "<KORUN_INPUTS/>")));
  v.StudentID = "s42";
  v.ExamID = "X1";
  v.SubmitHost = course().BaseUrl() + "main.asp";
  v.SubmitBackupHost = course().BaseUrl() + "backup.asp";
  EXPECT_FALSE(v.Save(""));
  EXPECT_EQ(messages().messages().size(), 11u);  // five answers, five notices, the final message
  const std::vector<std::string> sent = PostedBodies();
  ASSERT_EQ(sent.size(), 5u);
  Outbox outbox;
  ASSERT_EQ(outbox.List().size(), 1u);
  const OutboxEntry e = outbox.List()[0];
  EXPECT_EQ(e.Kind, "live exercise");
  EXPECT_EQ(e.URL, v.SubmitHost);
  EXPECT_EQ(e.BackupURL, v.SubmitBackupHost);
  EXPECT_EQ(e.ExerciseID, "X1");
  // One Save posted five times, and all five tries were added to the same entry.
  EXPECT_EQ(e.Tries, 5);
  EXPECT_EQ(e.Body, WithoutKeyValue(sent[0], kFirstKey));
  // The first failure is the first try's, before the four waits.
  EXPECT_EQ(e.FirstFailure.value, Date::FromParts(2026, 1, 1, 9, 0, 0).value);

  // A resend tries the main URL, then the backup.
  course().ClearRequests();
  // The scripted reply is used up by the first request; the standing reply set on the next line
  // answers the one after it.
  course().ScriptReply("still down");
  course().SetSubmitReply("success");
  EXPECT_EQ(outbox.Send(e.ID), OutboxSendResult::kSent);
  auto requests = course().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/main.asp");
  EXPECT_EQ(requests[1].target, "/backup.asp");
  EXPECT_EQ(requests[1].body, sent[0]);
  EXPECT_TRUE(outbox.List().empty());
}

TEST_F(OutboxTest, LiveExerciseThatSucceedsOnALaterTryLeavesNothing) {
  VellardLiveEx v;
  ASSERT_TRUE(v.Load(WriteFile("blank.xml", "<KORUN_INPUTS/>")));
  // The main address is dead and the backup answers, so the first try fails and a later one
  // succeeds within the same Save.
  v.SubmitHost = DeadUrl() + "main.asp";
  v.SubmitBackupHost = course().BaseUrl() + "backup.asp";
  EXPECT_TRUE(v.Save(""));
  EXPECT_TRUE(Outbox().List().empty());
  // Listing the folder itself also catches lock and temporary files, which List would not show.
  EXPECT_TRUE(platform::ListFiles(OutboxDir()).empty());
}

TEST_F(OutboxTest, EntryBeingSentElsewhereIsBusyAndDiscardRemovesOne) {
  EXPECT_FALSE(Exam(DeadUrl())->Save(""));
  Outbox outbox;
  const std::string id = outbox.List().at(0).ID;
  {
    // Holding the entry's lock plays the part of another process that is sending it. The lock is
    // released at the end of the block, and Discard works again after that.
    platform::FileLock held(OutboxDir() + "/" + id + ".lock");
    EXPECT_EQ(outbox.Send(id), OutboxSendResult::kBusy);
    EXPECT_FALSE(outbox.Discard(id));
    OutboxSendSummary summary = outbox.SendAll();
    EXPECT_EQ(summary.busy, 1);
    EXPECT_EQ(summary.pending, 1);
  }
  // A busy entry was not sent, so its count of tries stays at 1.
  EXPECT_EQ(outbox.List().at(0).Tries, 1);
  // An empty text, a path, a malformed name and 24 capital hexadecimal digits all give kMissing
  // instead of an error.
  for (const char* bad : {"", "../outbox", "not-an-id", "ABCDEF0123456789ABCDEF01"})
    EXPECT_EQ(outbox.Send(bad), OutboxSendResult::kMissing) << bad;
  EXPECT_TRUE(outbox.Discard(id));
  EXPECT_FALSE(outbox.Discard(id));
  EXPECT_TRUE(outbox.List().empty());
  EXPECT_TRUE(course().Requests().empty());
}

TEST_F(OutboxTest, UnwritableOutboxChangesNothingTheCallerSees) {
  // The parent of the folder is a regular file, so creating the outbox fails even for a user whom
  // permissions would not stop.
  settings::Set("outbox.dir", WriteFile("a-file", "not a folder") + "/outbox");
  course().SetSubmitReply("error");
  EXPECT_FALSE(Exam(Submit())->Save(""));
  // The caller gets the same false and the same single message box as with a working outbox; the
  // failure to store adds nothing.
  EXPECT_EQ(messages().messages().size(), 1u);
}

TEST_F(OutboxTest, KilledWriterNeverLeavesATornEntry) {
  const std::string dead = DeadUrl();
  // The fixed seed repeats the number of entries waited for, but the moment of the kill still
  // varies from run to run.
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    const std::size_t before = EntryFiles().size();
    // Waits for one to three entries more than the earlier rounds left behind.
    const std::size_t wanted = before + 1 + random() % 3;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child loops until it is killed. Each pass uses a new student, so each Save creates an
      // entry instead of adding a try to an old one.
      for (long i = 0;; ++i) Exam(dead, "r" + std::to_string(round) + "-" + std::to_string(i))->Save("");
    }
    // Kill it once it has written a few entries: somewhere in the next one.
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, so the loop also ends if the child
    // dies early.
    while (EntryFiles().size() < wanted && waitpid(child, &status, WNOHANG) == 0) {
    }
    ::kill(child, SIGKILL);
    // SIGKILL cannot be caught, so no cleanup runs in the child. Had the loop above already
    // collected the child, this call would fail and show it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  // Every entry file is a whole entry (temporary files may remain beside them).
  const std::vector<OutboxEntry> pending = Outbox().List();
  EXPECT_EQ(pending.size(), EntryFiles().size());
  // Each of the six rounds waited for at least one new entry.
  EXPECT_GE(pending.size(), 6u);
  for (const OutboxEntry& e : pending) {
    EXPECT_EQ(e.Tries, 1) << e.ID;
    // The 13 characters are the start of the body for students named r0-0 and so on, so the body
    // begins as it was written.
    EXPECT_EQ(e.Body.substr(0, 13), "&student_id=r") << e.ID;
  }
}

TEST_F(OutboxTest, TwoProcessesSendingAtOnceSendEachEntryOnce) {
  constexpr int kEntries = 24;
  Outbox outbox;
  course().SetSubmitReply("error");
  // All submissions are refused first, which fills the outbox with one entry per student.
  for (int i = 0; i < kEntries; ++i) EXPECT_FALSE(Exam(Submit(), "u" + std::to_string(i))->Save(""));
  ASSERT_EQ(outbox.List().size(), static_cast<std::size_t>(kEntries));
  course().SetSubmitReply("success");
  course().ClearRequests();

  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      OutboxSendSummary s = Outbox().SendAll();
      // _exit ends the child at once, without running the test framework's remaining work or the
      // fixture's cleanup, which belong to the parent.
      _exit(s.pending == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only a normal exit is required. The code may be 1, since one child can finish while the
    // other still holds an entry.
    ASSERT_TRUE(WIFEXITED(status));
  }
  std::map<std::string, int> times;
  // The students differ, so each body stands for one entry. Both children reach the parent's
  // server over HTTP, so its list holds the posts of both.
  for (const std::string& body : PostedBodies()) ++times[body];
  EXPECT_EQ(times.size(), static_cast<std::size_t>(kEntries));
  for (const auto& [body, n] : times) EXPECT_EQ(n, 1) << body;
  EXPECT_TRUE(outbox.List().empty());
}

// What a later Save changes in a submission: nothing, what its body
// reports (answers, completion, score, the report time), or what names it.
enum class Change { kNothing, kResult, kReportTime, kAssignment, kStudent };

struct SupersedeCase {
  const char* name;
  const char* kind;
  Change change;
  bool same_submission;  // the later Save's success removes the kept entry
};

const SupersedeCase kSupersedeCases[] = {
    {"ExamSameBody", "exam", Change::kNothing, true},
    {"ExamNewAnswers", "exam", Change::kResult, true},
    {"LessonNewCompletion", "lesson", Change::kResult, true},
    {"LiveExerciseLaterReportTime", "live exercise", Change::kReportTime, true},
    {"LiveExerciseNewScore", "live exercise", Change::kResult, true},
    {"ExamOfAnotherAssignment", "exam", Change::kAssignment, false},
    {"LessonOfAnotherStudent", "lesson", Change::kStudent, false},
};

class SupersedeTest : public OutboxTest, public ::testing::WithParamInterface<SupersedeCase> {
 protected:
  // One Save("") of the case's kind for student s42; `changed` applies the
  // case's change.
  bool SaveOnce(bool changed) {
    const Change change = changed ? GetParam().change : Change::kNothing;
    const std::string student = change == Change::kStudent ? "s43" : "s42";
    const std::string kind = GetParam().kind;
    if (kind == "exam") {
      auto v = Exam(Submit(), student);
      if (change == Change::kResult) v->theExam()->Questions()->Item(1)->Correct = 0;
      if (change == Change::kAssignment) v->theExam()->ExternalID = "A8";
      return v->Save("");
    }
    if (kind == "lesson") {
      VellardLesson v;
      EXPECT_TRUE(v.Load(WriteFile("course.xml", kCourseDoc), Variant::Null()));
      v.StudentID = student;
      v.SubmitHost = Submit();
      v.theLesson()->LessonID = "L1";
      auto task = std::make_shared<Task>();
      task->ID = "t1";
      if (change == Change::kResult) task->CompletionDate = Date::FromParts(2026, 1, 1);
      v.theLesson()->Tasks()->Add(task, "t1");
      return v.Save("");
    }
    VellardLiveEx v;
    EXPECT_TRUE(v.Load(WriteFile("blank.xml", "<KORUN_INPUTS/>")));
    v.StudentID = student;
    v.ExamID = "X1";
    v.assignmentID = "A9";
    v.CourseID = "C3";
    v.Score = change == Change::kResult ? 50 : 75;
    v.SubmitHost = course().BaseUrl() + "main.asp";
    v.SubmitBackupHost = course().BaseUrl() + "backup.asp";
    if (change == Change::kReportTime) clock().Advance(3600);
    return v.Save("");
  }
};

// A result that got through makes every result of the same submission kept
// before it stale: none is posted again after it.
TEST_P(SupersedeTest, LaterSuccessfulSaveLeavesOnlyOtherSubmissionsToSend) {
  course().SetSubmitReply("error: closed");
  EXPECT_FALSE(SaveOnce(false));
  ASSERT_EQ(Outbox().List().size(), 1u);
  course().SetSubmitReply("success");
  EXPECT_TRUE(SaveOnce(true));

  course().ClearRequests();
  const OutboxSendSummary summary = Outbox().SendAll();
  if (GetParam().same_submission) {
    EXPECT_EQ(summary.sent, 0);
    EXPECT_TRUE(PostedBodies().empty());
    EXPECT_TRUE(platform::ListFiles(OutboxDir()).empty());  // the entry's lock file went with it
  } else {
    EXPECT_EQ(summary.sent, 1);
    EXPECT_EQ(PostedBodies().size(), 1u);
  }
  EXPECT_EQ(summary.pending, 0);
}

INSTANTIATE_TEST_SUITE_P(Submissions, SupersedeTest, ::testing::ValuesIn(kSupersedeCases), ParamName());

TEST_F(OutboxTest, ResentResultSupersedesOnlyTheEntriesKeptBeforeIt) {
  course().SetSubmitReply("error");
  for (int correct : {1, 0, 2}) {  // three results of one submission, a minute apart
    auto v = Exam(Submit());
    v->theExam()->Questions()->Item(1)->Correct = static_cast<int16_t>(correct);
    EXPECT_FALSE(v->Save(""));
    clock().Advance(60);
  }
  EXPECT_FALSE(Exam(Submit(), "s43")->Save(""));
  Outbox outbox;
  const std::vector<OutboxEntry> kept = outbox.List();  // oldest first
  ASSERT_EQ(kept.size(), 4u);

  course().SetSubmitReply("success");
  EXPECT_EQ(outbox.Send(kept[1].ID), OutboxSendResult::kSent);
  std::vector<std::string> left;
  for (const OutboxEntry& e : outbox.List()) left.push_back(e.ID);
  EXPECT_EQ(left, (std::vector<std::string>{kept[2].ID, kept[3].ID}));
}

struct UrlCase {
  const char* name;
  const char* kind;
  const char* main;  // "course:" followed by a path names the course server
  const char* backup;
  OutboxSendResult result;
  const char* posted_to;   // the target of the one request, or nullptr for none
  const char* last_error;  // of the entry kept, when it is kept
};

const UrlCase kUrlCases[] = {
    {"LiveExerciseThroughItsBackup", "live exercise", "", "course:/backup.asp", OutboxSendResult::kSent,
     "/backup.asp", nullptr},
    {"LiveExerciseOfTheWebOnlyAsBackup", "live exercise", "ftp://127.0.0.1/", "course:/backup.asp",
     OutboxSendResult::kSent, "/backup.asp", nullptr},
    {"LiveExerciseWithoutUrls", "live exercise", "", "", OutboxSendResult::kUndeliverable, nullptr,
     "no URL to send to"},
    {"ExamWithoutUrl", "exam", "", "", OutboxSendResult::kUndeliverable, nullptr, "no URL to send to"},
    {"ExamToAnFtpUrl", "exam", "ftp://127.0.0.1/submit", "", OutboxSendResult::kUndeliverable, nullptr,
     "ftp://127.0.0.1/submit: not an http or https URL"},
};

class UrlTest : public OutboxTest, public ::testing::WithParamInterface<UrlCase> {
 protected:
  std::string Url(const char* text) {
    const std::string t = text;
    return t.rfind("course:", 0) == 0 ? course().BaseUrl() + t.substr(8) : t;
  }
};

TEST_P(UrlTest, EveryEntryIsListedAndSentOrReportedUndeliverable) {
  const UrlCase& c = GetParam();
  course().SetSubmitReply("error");
  if (std::string(c.kind) == "exam") {
    EXPECT_FALSE(Exam(Url(c.main))->Save(""));
  } else {
    VellardLiveEx v;
    ASSERT_TRUE(v.Load(WriteFile("blank.xml", "<KORUN_INPUTS/>")));
    v.ExamID = "X1";
    v.SubmitHost = Url(c.main);
    v.SubmitBackupHost = Url(c.backup);
    EXPECT_FALSE(v.Save(""));
  }
  Outbox outbox;
  const std::vector<OutboxEntry> listed = outbox.List();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].URL, Url(c.main));

  course().SetSubmitReply("success");
  course().ClearRequests();
  EXPECT_EQ(outbox.Send(listed[0].ID), c.result);
  const auto requests = course().Requests();
  if (c.posted_to) {
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.posted_to);
    EXPECT_TRUE(outbox.List().empty());
  } else {
    EXPECT_TRUE(requests.empty());
    OutboxEntry kept;
    ASSERT_TRUE(outbox.Find(listed[0].ID, kept));
    EXPECT_EQ(kept.LastError, c.last_error);
    EXPECT_EQ(kept.Tries, listed[0].Tries);  // no request made, no try counted
    const OutboxSendSummary summary = outbox.SendAll();
    EXPECT_EQ(summary.undeliverable, 1);
    EXPECT_EQ(summary.pending, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Urls, UrlTest, ::testing::ValuesIn(kUrlCases), ParamName());

struct KeyCase {
  const char* name;
  const char* setting;
  const char* ini;  // the first line of the ini file
};

const KeyCase kKeyCases[] = {
    {"FirstKey", "course_server.access_key", "none"},
    {"SecondKey", "course_server.second_key", "Marrowvale"},
};

class MissingKeyTest : public OutboxTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MissingKeyTest, ResendWithoutItsKeyKeepsTheEntryAndSaysSo) {
  const KeyCase& c = GetParam();
  course().SetSubmitReply("error");
  EXPECT_FALSE(Exam(Submit(), "s42", WriteFile("ed.ini", c.ini))->Save(""));
  const std::string key = std::string(c.ini) == "none" ? kFirstKey : kSecondKey;
  settings::Set(c.setting, "");
  course().SetSubmitReply("success");
  course().ClearRequests();
  Outbox outbox;
  const OutboxEntry before = outbox.List().at(0);
  EXPECT_EQ(outbox.Send(before.ID), OutboxSendResult::kNoKey);
  EXPECT_EQ(outbox.SendAll().no_key, 1);
  EXPECT_TRUE(course().Requests().empty());  // never "key=" with no value
  OutboxEntry kept;
  ASSERT_TRUE(outbox.Find(before.ID, kept));
  EXPECT_EQ(kept.LastError, std::string("the access key setting ") + c.setting + " is not set");
  EXPECT_EQ(kept.Tries, before.Tries);

  settings::Set(c.setting, key);
  EXPECT_EQ(outbox.Send(before.ID), OutboxSendResult::kSent);
  ASSERT_EQ(PostedBodies().size(), 1u);
  EXPECT_NE(PostedBodies()[0].find("&key=" + key + "&"), std::string::npos) << PostedBodies()[0];
}

INSTANTIATE_TEST_SUITE_P(Keys, MissingKeyTest, ::testing::ValuesIn(kKeyCases), ParamName());

// A file held open and locked, as a live writer or sender holds it.
struct HeldFile {
  explicit HeldFile(const std::string& path) : fd(::open(path.c_str(), O_WRONLY | O_CREAT, 0600)) {
    if (fd >= 0) ::flock(fd, LOCK_EX);
  }
  ~HeldFile() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

TEST_F(OutboxTest, SendClearsWhatKilledProcessesLeftAndNothingInUse) {
  EXPECT_FALSE(Exam(DeadUrl())->Save(""));
  Outbox outbox;
  const std::string id = outbox.List().at(0).ID;
  // A lock file whose entry was removed by a process killed before it
  // removed the lock, and a temporary entry file of a killed writer.
  const std::string stray_lock = OutboxDir() + "/0123456789abcdef01234567.lock";
  const std::string abandoned = OutboxDir() + "/.quorl-save-1-00000000000000aa.tmp";
  std::ofstream(stray_lock).put('\0');
  std::ofstream(abandoned) << "<?xml version=\"1.0\"?><outboxEntry";
  // The same, but in use: a Save still writing its first entry, a writer
  // still writing its temporary file.
  const std::string held_lock = OutboxDir() + "/89abcdef0123456789abcdef.lock";
  const std::string writing = OutboxDir() + "/.quorl-save-2-00000000000000bb.tmp";
  HeldFile lock_in_use(held_lock), temp_in_use(writing);
  ASSERT_GE(lock_in_use.fd, 0);
  ASSERT_GE(temp_in_use.fd, 0);

  EXPECT_EQ(outbox.Send(id), OutboxSendResult::kFailed);
  EXPECT_FALSE(platform::FileExists(stray_lock));
  EXPECT_FALSE(platform::FileExists(abandoned));
  EXPECT_TRUE(platform::FileExists(held_lock));
  EXPECT_TRUE(platform::FileExists(writing));
  EXPECT_TRUE(platform::FileExists(OutboxDir() + "/" + id + ".lock"));  // stays with its entry

  EXPECT_TRUE(outbox.Discard(id));
  std::vector<std::string> left = platform::ListFiles(OutboxDir());
  EXPECT_EQ(left, std::vector<std::string>{"89abcdef0123456789abcdef.lock"});
}

// Makes chmod by name fail in this process from now on, as a fault at the
// step that once made an entry private only after it was in place. False
// when the filter cannot be installed.
bool RefuseChmodByName() {
#if defined(__x86_64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  constexpr std::uint32_t kFchmodat2 = 452;  // the same number on every architecture
  std::vector<std::uint32_t> calls = {static_cast<std::uint32_t>(__NR_fchmodat), kFchmodat2};
#ifdef __NR_chmod
  calls.push_back(__NR_chmod);
#endif
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
  };
  for (std::uint32_t call : calls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  struct sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(OutboxTest, EntryIsPrivateFromItsCreationOn) {
  // In a child, with the usual umask and chmod by name refused: an entry
  // made private only once renamed into place would stay readable by all.
  const std::string dead = DeadUrl();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::umask(022);
    if (!RefuseChmodByName()) _exit(3);
    if (::chmod(dir().path().c_str(), 0700) == 0 || errno != EPERM) _exit(4);
    Exam(dead)->Save("");
    _exit(EntryFiles().size() == 1 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no seccomp filter, 4: chmod not refused, 5: no entry written";
  struct stat st;
  ASSERT_EQ(::stat(EntryFiles().at(0).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace quorl

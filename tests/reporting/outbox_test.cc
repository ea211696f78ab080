/*
 * Drives the outbox, the folder that keeps a submission the server did not accept until it can be
 * sent again. Exam, lesson and live exercise records fail through their own Save, which leaves an
 * entry; List and Find read entries, while Send, SendAll and Discard finish them. The access key
 * is taken out of the kept body and filled in again on a resend, so the later post carries the
 * same bytes as the first. A lock file per entry keeps two senders apart, and the last two tests
 * check killed writers and competing senders with real processes.
 */
#include "quorl/reporting/outbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "quorl/assessment/question.h"
#include "quorl/platform/settings.h"
#include "quorl/reporting/vellard_exam.h"
#include "quorl/reporting/vellard_lesson.h"
#include "quorl/reporting/vellard_live_ex.h"
#include "reporting/outbox_store.h"
#include "support/course_server_fixture.h"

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
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one.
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
    // The ampersand has to be escaped in the form body, so escaping it twice or decoding it on the
    // way through the outbox would show in the byte comparisons.
    q->Remediation = "See 2.3 & 2.4";
    exam->Questions()->Add(q, "q1");
    return v;
  }
  std::string Submit() { return course().BaseUrl() + "submit.asp"; }
  std::vector<std::string> PostedBodies() {
    // The request list also holds the GET requests for course documents; only the posts are
    // submissions.
    std::vector<std::string> out;
    for (const auto& r : course().Requests())
      if (r.method == "POST") out.push_back(r.body);
    return out;
  }
  // The entry files of the outbox folder.
  std::vector<std::string> EntryFiles() const {
    std::vector<std::string> out;
    // The suffix has six characters, so the length check keeps the subtraction from wrapping on
    // shorter names. Lock files and temporary files end differently and are passed over.
    for (const std::string& name : platform::ListFiles(OutboxDir()))
      if (name.size() > 6 && name.substr(name.size() - 6) == ".entry") out.push_back(OutboxDir() + "/" + name);
    return out;
  }
  // Empties the value but keeps the field in its place: with key K1, "&key=K1&a=1" becomes
  // "&key=&a=1", the form in which an entry stores the body. The key must occur in the body,
  // otherwise find gives npos and replace throws.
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
    // The last argument is the key to take out. This body holds it, so it is stored with an empty
    // key field and marked key="first"; the second body has no key field and is marked "none".
    reporting::FailedSubmission text("lesson", url, "", "&student_id=a<b>&key=K1", "s\"1", "e&1", "K1");
    text.Failed({"no\rpe <b>", ""});
    // The control character forces hexadecimal for the whole body, not just for that byte: & is
    // 26, x is 78, = is 3d and the last byte 01, giving 26783d01.
    reporting::FailedSubmission hex("exam", url, "http://b/", "&x=\x01", "", "", "K1");
    hex.Failed({"", "timed out"});
  }
  std::vector<std::string> texts;
  for (const std::string& file : EntryFiles()) texts.push_back(platform::ReadFile(file).value_or(""));
  // Folder order need not be the order of writing. Both texts are equal up to the kind, so after
  // sorting exam comes before lesson.
  std::sort(texts.begin(), texts.end());
  const std::string when = clock().Now().ToText();
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><outboxEntry version=\"1\"><kind>exam</kind>"
                       "<url>http://h/s.asp?a=1&amp;b=&lt;2&gt;</url><backupUrl>http://b/</backupUrl>"
                       "<body encoding=\"hex\" key=\"none\">26783d01</body><studentId/><exerciseId/>"
                       "<firstFailure>" + when + "</firstFailure><tries>1</tries><lastReply/>"
                       "<lastError>timed out</lastError></outboxEntry>",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><outboxEntry version=\"1\"><kind>lesson</kind>"
                       "<url>http://h/s.asp?a=1&amp;b=&lt;2&gt;</url><backupUrl/>"
                       "<body key=\"first\">&amp;student_id=a&lt;b&gt;&amp;key=</body><studentId>s\"1</studentId>"
                       "<exerciseId>e&amp;1</exerciseId><firstFailure>" + when + "</firstFailure><tries>1</tries>"
                       "<lastReply>no\xEF\xBF\xBDpe &lt;b&gt;</lastReply><lastError/></outboxEntry>",
                   }));
}

// What the file cannot keep as text (a carriage return would read back as a
// line feed; control characters and bytes that are not UTF-8 not at all)
// goes in hexadecimal, so every body is sent later exactly as it was.
TEST_F(OutboxTest, EveryBodyComesBackByteForByte) {
  // The fourth body is Latin-1 and not valid UTF-8. The fifth is well-formed UTF-8 for U+FFFE, a
  // character XML forbids. The last can stay text: tab, line feed, accented letter and markup
  // characters all survive escaping.
  const std::vector<std::string> bodies = {"&a=1\r", "&a=1\r\n2", "&a=\x01", "&a=caf\xE9", "&a=\xEF\xBF\xBE",
                                           "&a=\t\n caf\xC3\xA9 <b>"};
  for (const std::string& body : bodies) {
    // Only the body differs between these submissions, yet each must become an entry of its own,
    // so the body takes part in telling entries apart.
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
  // A first line of Marrowvale in the ini file selects the second key for this record.
  ASSERT_TRUE(v.Load(WriteFile("course.xml", kCourseDoc), Variant::Null(), WriteFile("ed.ini", "Marrowvale")));
  v.SubmitHost = Submit();
  v.theLesson()->LessonID = "L1";
  // With true as second argument the reply goes to ServerErrorStr instead of a message box.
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
  // The entry notes which key was used, not the key itself; that note lets Send fill in the second
  // key and rebuild the body exactly.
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

}  // namespace
}  // namespace quorl

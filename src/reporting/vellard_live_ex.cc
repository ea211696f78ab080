#include "quorl/reporting/vellard_live_ex.h"

#include <algorithm>
#include <optional>

#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/date.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/messages.h"
#include "quorl/store/object_url.h"
#include "reporting/course_protocol.h"
#include "reporting/outbox_store.h"
#include "store/persist.h"

namespace quorl {

namespace {

constexpr int kTries = 5;
constexpr int16_t kRetryWaitSeconds = 10;
// How often the event pump runs while a wait lasts.
constexpr double kPumpInterval = 0.1;

constexpr const char* kErrorTitle = "Quorl.dll error msg";
constexpr const char* kNoticeTitle = "Lorvix Message";

// The score as text: the shortest decimal that reads back to the same number.
std::string ScoreText(double score) { return DoubleText(score); }

// A request that cannot even be opened: no URL of the web.
bool CanOpen(const std::string& url) {
  return CharLeft(FoldCase(url), 7) == "http://" || CharLeft(FoldCase(url), 8) == "https://";
}

// The children of the KORUN_INPUTS element: the two host elements, then
// liveExercise with the record's items.
template <class W>
void WriteInputs(W& w, const VellardLiveEx& record) {
  w.Leaf("SUBMIT_HOST_V3", record.SubmitHost);
  w.Leaf("SUBMIT_HOST_V3_BACKUP", record.SubmitBackupHost);
  w.Open("liveExercise");
  w.Leaf("id", record.ExamID);
  w.Leaf("courseId", record.CourseID);
  w.Leaf("studentId", record.StudentID);
  w.Leaf("assignmentId", record.assignmentID);
  w.Leaf("score", ScoreText(record.Score));
  w.Close("liveExercise");
}

// One try of the submission to `host`; when it fails, `outcome` receives
// the reply or why there was none, with the access key `key` hidden.
bool TrySubmission(const std::string& host, const std::string& body, const std::string& key,
                   reporting::TryOutcome& outcome) {
  if (!CanOpen(host)) {  // opening failed: no message for this try
    outcome.error =
        host.empty() ? "no URL to send to" : reporting::HideKey(host, key) + ": not an http or https URL";
    return false;
  }
  platform::HttpReply reply;
  try {
    reply = platform::HttpPost(host, body, {{"Content-Type", reporting::kFormType}});
  } catch (const Error& e) {
    outcome.error = reporting::HideKey(e.Description(), key);
    // The send failed; the request holds no reply text.
    ShowMessage("Vellard server returned error:\r\n\r\n", kErrorTitle);
    return false;
  }
  if (reporting::IsSuccessReply(reply.text)) return true;
  outcome.reply = reporting::HideKey(reply.text, key);
  ShowMessage("Vellard server response:\r\n\r\n" + outcome.reply, kErrorTitle);
  return false;
}

}  // namespace

bool VellardLiveEx::Load(const std::string& filename, const std::string& iniLocation) {
  access_key_ = reporting::ChooseAccessKey(iniLocation);
  pugi::xml_document doc;
  if (!reporting::ReadCourseDocument(filename, access_key_, doc)) return false;
  theXML = reporting::DocumentText(doc);
  return LoadFromXMLNode(reporting::RequireElement(doc, "/KORUN_INPUTS"), filename);
}

bool VellardLiveEx::LoadFromXMLNode(pugi::xml_node rootNode, const std::string&) {
  xml::RequireNode(rootNode, "VellardLiveEx.LoadFromXMLNode");
  if (pugi::xml_node live = xml::FirstElement(rootNode, "liveExercise")) {
    xml::ReadText(live, "id", ExamID);
    xml::ReadText(live, "courseId", CourseID);
    xml::ReadText(live, "assignmentId", assignmentID);
    xml::ReadText(live, "SUBMIT_HOST", SubmitHost);
    xml::ReadText(live, "studentId", StudentID);
    xml::ReadDouble(live, "score", Score);
  }
  xml::ReadText(rootNode, "SUBMIT_HOST_V3", SubmitHost);
  xml::ReadText(rootNode, "SUBMIT_HOST_V3_BACKUP", SubmitBackupHost);
  return true;
}

bool VellardLiveEx::SaveToXMLNode(pugi::xml_node rootNode) {
  xml::RequireNode(rootNode, "VellardLiveEx.SaveToXMLNode");
  xml::DomWriter w(rootNode, "VellardLiveEx.SaveToXMLNode");
  w.AllOrNothing([&] { WriteInputs(w, *this); });
  return true;
}

bool VellardLiveEx::Save(const std::string& filename) {
  if (!filename.empty()) {
    const std::string text =
        store::DocumentText("KORUN_INPUTS", /*indent=*/!IsURL(filename), "VellardLiveEx.Save",
                            [&](xml::TextWriter& w) { WriteInputs(w, *this); });
    return reporting::StoreCourseText(filename, text, access_key_);
  }
  const std::string body = BuildSubmission();
  kept_in_outbox_ = false;
  // Kept in the outbox from the first failed try on, so that closing the
  // application while it waits loses nothing; a later success removes it.
  reporting::FailedSubmission kept(reporting::kLiveExerciseKind, SubmitHost, SubmitBackupHost, body,
                                   StudentID, ExamID, access_key_);
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    const bool backup = attempt == 3 || attempt == 5;
    reporting::TryOutcome outcome;
    if (TrySubmission(backup ? SubmitBackupHost : SubmitHost, body, access_key_, outcome)) {
      kept.Succeeded();
      return true;
    }
    kept.Failed(outcome);
    ShowMessage(
        "Sending results to Vellard failed.  I'll try again in 10 seconds.\r\n\r\n"
        "Please do not close the application during this time.",
        kNoticeTitle);
    WaitSeconds(kRetryWaitSeconds);
  }
  kept_in_outbox_ = kept.Kept();
  ShowMessage("Sending results to Vellard failed.  Please alert your instructor", kNoticeTitle);
  return false;
}

void VellardLiveEx::WaitSeconds(int16_t seconds) {
  Clock& clock = GetClock();
  const double start = clock.SteadySeconds();
  for (;;) {
    const double left = seconds - (clock.SteadySeconds() - start);
    if (left <= 1e-9) return;
    PumpEvents();
    clock.Sleep(std::min(kPumpInterval, left));
  }
}

bool VellardLiveEx::Delete(const std::string& filename) { return reporting::DeleteCourseFile(filename); }

std::string VellardLiveEx::BuildSubmission() {
  using reporting::FormValue;
  std::optional<Date> completed = Date::Parse(CompletionDate);
  const Date when = completed ? *completed : GetClock().Now();
  std::string body = "&student_id=" + FormValue(StudentID);
  body += "&exercise_id=" + FormValue(ExamID);
  body += "&assignment_id=" + FormValue(assignmentID);
  body += "&course_id=" + FormValue(CourseID);
  body += "&testDate=" + FormValue(when.LongDateText());
  body += "&testTime=" + FormValue(when.TimeText());
  body += "&result=" + FormValue(ScoreText(Score));
  body += "&key=" + FormValue(access_key_);
  return body;
}

QUORL_REGISTER_CLASS(VellardLiveEx)

}  // namespace quorl

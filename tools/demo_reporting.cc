// The demo's reporting step: the student's exam attempt reported to a
// loopback course server, and a live exercise scored and sent, first through
// a refused main host and then through the backup. The retry waits run on a
// simulated clock, so the demo shows them without waiting.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "demo.h"
#include "quorl/assessment/exam.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/settings.h"
#include "quorl/reporting/live_ex_results.h"
#include "quorl/reporting/vellard_exam.h"
#include "quorl/reporting/vellard_live_ex.h"
#include "quorl/store/registry.h"
#include "server/course_server.h"

namespace quorl::demo {

namespace {

const char* YesNo(bool b) { return b ? "true" : "false"; }

// The access key is a credential: shown as "…" wherever it appears.
std::string Hidden(std::string text, const std::string& key) {
  if (key.empty()) return text;
  for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 3))
    text.replace(pos, key.size(), "\xE2\x80\xA6");
  return text;
}

void ShowCourseRequests(Context& ctx, server::CourseServer& course, const std::string& key) {
  for (const auto& r : course.Requests()) {
    ctx.Detail("-> " + r.method + " " + Hidden(r.url, key));
    if (!r.body.empty()) ctx.Detail("   body: " + Hidden(r.body, key));
  }
  course.ClearRequests();
}

std::string CourseDocument(const server::CourseServer& course, const std::string& student) {
  return "<KORUN_INPUTS><COURSE_LIST><COURSE ID=\"C3\"><str_Name>Office basics</str_Name>"
         "<SUBMIT_HOST_V3>" +
         course.BaseUrl() +
         "results/exam.asp</SUBMIT_HOST_V3>"
         "<SUBMIT_HOST_V3_BACKUP>" +
         course.BaseUrl() +
         "backup/exam.asp</SUBMIT_HOST_V3_BACKUP>"
         "<CURRENT_LOCATION>Lab 2</CURRENT_LOCATION>"
         "<STUDENT ID=\"" +
         student +
         "\"><str_FirstName>Ann</str_FirstName><str_LastName>Lee</str_LastName></STUDENT>"
         "<INSTRUCTOR><str_FirstName>Jo</str_FirstName><str_LastName>Ray</str_LastName><HOST>lab2</HOST></"
         "INSTRUCTOR>"
         "</COURSE></COURSE_LIST></KORUN_INPUTS>";
}

}  // namespace

void RunReporting(Context& ctx, State& state) {
  // An installation brings its own access key; the demo makes one up when
  // none is configured, and its course server accepts exactly that key.
  if (settings::CourseAccessKey().empty()) settings::Set("course_server.access_key", "demo2key");
  const std::string key = settings::CourseAccessKey();
  server::CourseServer course;
  course.AcceptKeys({key, settings::CourseSecondKey()});
  course.Start();
  const std::string student =
      state.exam && !state.exam->StudentID.empty() ? state.exam->StudentID : "SID00001";
  course.AddCourse("/courses/C3.asp", CourseDocument(course, student));

  ctx.Step("Report the exam attempt to the course server at " + course.BaseUrl());
  VellardExam report;
  const std::string course_url = course.BaseUrl() + "courses/C3.asp?student=" + student;
  bool loaded = report.Load(course_url, Variant::Null());
  ctx.Detail("VellardExam.Load(\"" + course_url + "\") = " + YesNo(loaded) + ": course " + report.courseName +
             ", student " + report.StudentFirstName + " " + report.StudentLastName);
  if (state.exam) report.SettheExam(state.exam);
  bool sent = report.Save("");
  ctx.Detail(std::string("VellardExam.Save(\"\") = ") + YesNo(sent) + " (" +
             IntText(report.theExam()->Questions()->Count()) + " questions reported)");
  ShowCourseRequests(ctx, course, key);

  ctx.Step("Score a live exercise and send it, through a refused main host");
  // The record lies where the registry value resultsDir points. The demo
  // keeps its registry store and results folder in a folder of its own, so
  // the installation's registry is not touched.
  namespace fs = std::filesystem;
  const fs::path scratch = fs::temp_directory_path() / ("quorl-demo-live-" + std::to_string(::getpid()));
  fs::create_directories(scratch / "results");
  const std::string saved_registry_dir = settings::Get("registry.dir");
  settings::Set("registry.dir", (scratch / "registry").string());
  struct Cleanup {
    fs::path scratch;
    std::string registry_dir;
    ~Cleanup() {
      SetClock(nullptr);
      settings::Set("registry.dir", registry_dir);
      std::error_code ec;
      fs::remove_all(scratch, ec);
    }
  } cleanup{scratch, saved_registry_dir};
  const std::string live_dir = (scratch / "results").string();
  Registry registry;
  registry.fSaveString(registry.HKEY_LOCAL_MACHINE(), "Software\\Tessaline\\Lorvix\\Morva", "resultsDir",
                       live_dir);
  ctx.Detail("registry HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Lorvix\\Morva resultsDir = " + live_dir);

  VellardLiveEx record;
  record.ExamID = "LX1";
  record.CourseID = "C3";
  record.StudentID = student;
  record.assignmentID = "A9";
  record.SubmitHost = course.BaseUrl() + "refused/live.asp";
  record.SubmitBackupHost = course.BaseUrl() + "backup/live.asp";
  const std::string record_file = live_dir + "/VellardLiveEx_" + record.ExamID + ".xml";
  record.Save(record_file);
  ctx.Detail("pending record written by the host: " + record_file);

  LiveExResults results;
  results.ExamID = record.ExamID;
  results.Title = "Tables and charts";
  results.StudentID = student;
  for (int i = 1; i <= 4; ++i) {
    auto score = std::make_shared<LiveExScore>();
    score->ID = std::to_string(i);
    score->ExamID = results.ExamID;
    score->Correct = i != 3;
    score->Attempts = static_cast<int16_t>(i == 3 ? 2 : 1);
    results.Scores()->Add(score, score->ID);
  }
  ctx.Detail("CalcScore() = " + DoubleText(results.CalcScore()));
  // The main host refuses twice; the backup, tried third, accepts.
  course.ScriptReply("<html>503 Service Unavailable</html>", 503);
  course.ScriptReply("<html>503 Service Unavailable</html>", 503);
  auto clock = std::make_shared<ManualClock>(SystemClock()->Now());
  SetClock(clock);
  const bool saved = results.Save(ctx.where + "live_results.xml");
  SetClock(nullptr);
  double waited = 0;
  for (double s : clock->Sleeps()) waited += s;
  ctx.Detail(std::string("LiveExResults.Save = ") + YesNo(saved) +
             " (false: the score went to the course server; " + std::to_string(std::lround(waited)) +
             " s of retry waits on the demo's simulated clock)");
  ShowCourseRequests(ctx, course, key);
  ctx.Detail(std::string("record consumed: ") + YesNo(!fs::exists(record_file)));
  course.Stop();
}

}  // namespace quorl::demo

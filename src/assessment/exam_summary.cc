// Exam.LoadExamSummary: per-question counts of attempts and correct answers
// over a roster's stored attempts, or the object server's ready summary.
#include "assessment/exam_summary.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "assessment/exam_document.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
#include "store/persist.h"

namespace quorl {

namespace {

constexpr store::DocumentKind kSummaryKind{"ExamSummary", "exam", store::Form::Full,
                                           /*reply_fails_save=*/false};

void Increment(int16_t& count) {
  if (count == std::numeric_limits<int16_t>::max()) {
    RaiseRuntime(errc::kOverflow, "a summary count passes 32767", "Exam.LoadExamSummary");
  }
  ++count;
}

}  // namespace

void ForEachShownAttempt(const Exam::QuestionList& known, const StudentCollection& students,
                         const std::string& examName, int16_t AttemptNum, const AttemptLoader& load,
                         const std::function<void(const Student&, ShownQuestions)>& shown) {
  // Each attempt is read against the known questions: a question held
  // already is taken through its reference alone.
  assessment::AttemptResults results(known);
  for (const auto& student : students) {
    if (!student) continue;
    Exam attempt;
    // examName has lost its final ".xml" already; the attempt name extends
    // what is left, so a second ".xml" stays.
    if (!load(ExamAttemptFileName(examName + ".xml", student->StudentID(), AttemptNum), attempt, results))
      continue;
    const std::vector<assessment::TakenQuestion>& taken = results.Taken();
    long n = static_cast<long>(taken.size());
    // Only the questions the student was shown count; a limit above the
    // number of questions counts the questions that exist.
    if (attempt.Prefs()->RandomQuestionOrder)
      n = std::clamp<long>(attempt.Prefs()->RandomQuestionLimit, 0, n);
    shown(*student, ShownQuestions(taken.data(), static_cast<std::size_t>(n)));
  }
}

void AddAttemptCounts(Exam& summary, const StudentCollection& students, const std::string& examName,
                      int16_t AttemptNum, const AttemptLoader& load) {
  auto questions = summary.Questions();
  ForEachShownAttempt(*questions, students, examName, AttemptNum, load,
                      [&](const Student&, ShownQuestions shown) {
                        for (const assessment::TakenQuestion& t : shown) {
                          // A question not known when the attempt was read is not in the
                          // summary yet either: the attempt's IDs differ from one another.
                          std::shared_ptr<Question> s = t.known ? t.question : nullptr;
                          if (!s) {
                            const Question& q = *t.question;
                            s = q.Clone();
                            s->Correct = 0;
                            s->Attempts = 0;
                            questions->Add(s, q.ID);
                          }
                          Increment(s->Attempts);
                          if (t.correct == 1) Increment(s->Correct);
                        }
                      });
}

void AddAttemptCounts(Exam& summary, const StudentCollection& students, const Variant& pool,
                      const std::string& examName, int16_t AttemptNum) {
  AddAttemptCounts(summary, students, examName, AttemptNum,
                   [&pool](const std::string& name, Exam& attempt, assessment::AttemptResults& results) {
                     return results.Load(attempt, name, pool);
                   });
}

bool Exam::LoadExamSummary(const std::string& studentsFilename, const Variant& theQuestionPool,
                           const Variant& courseCollection, const std::string& CourseID,
                           const std::string& SectionID, std::string& inExamID, int16_t AttemptNum) {
  ExamID = inExamID;
  if (inExamID.size() >= 4 && inExamID.compare(inExamID.size() - 4, 4, ".xml") == 0)
    inExamID.resize(inExamID.size() - 4);

  if (IsURL(inExamID)) {
    // The base and query part come from the text before the last '/', which
    // ExamID and inExamID share; FileName is the file part of ExamID.
    const std::string extra =
        "CourseID=" + UrlEncode(CourseID) + "&SectionID=" + UrlEncode(SectionID) +
        "&AttemptNum=" + std::to_string(AttemptNum) +
        (studentsFilename.empty() ? "" : "&Roster=" + UrlEncode(FileNameOf(studentsFilename)));
    return assessment::LoadExamDocument(*this, kSummaryKind, ExamID, theQuestionPool, extra);
  }

  Students roster;
  if (!roster.LoadWithFilter(studentsFilename, courseCollection, CourseID, SectionID, "")) {
    Raise(kObjectError + 1, "Exam.LoadExamSummary", "Students.LoadWithFilter failed");
  }
  AddAttemptCounts(*this, *roster.Items(), theQuestionPool, inExamID, AttemptNum);
  return true;
}

void Exam::LoadExamSummaryOf(const StudentCollection& students, const Variant& theQuestionPool,
                             const std::string& inExamID, int16_t AttemptNum) {
  ExamID = inExamID;
  std::string exam_name = inExamID;
  if (exam_name.size() >= 4 && exam_name.compare(exam_name.size() - 4, 4, ".xml") == 0)
    exam_name.resize(exam_name.size() - 4);
  AddAttemptCounts(*this, students, theQuestionPool, exam_name, AttemptNum);
}

}  // namespace quorl

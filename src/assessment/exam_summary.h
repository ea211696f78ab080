// The counting step of Exam.LoadExamSummary, shared with the object
// server's summary page, which counts over its own files and roster.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "assessment/attempt_results.h"
#include "quorl/assessment/exam.h"
#include "quorl/roster/students.h"

namespace quorl {

// Loads the attempt of that name into `attempt` through `results` (the
// lighter read, against the summary's questions); false when it did not
// load.
using AttemptLoader =
    std::function<bool(const std::string& name, Exam& attempt, assessment::AttemptResults& results)>;

// The questions of an attempt that a student was shown.
using ShownQuestions = std::span<const assessment::TakenQuestion>;

// For each student of `students`, in order, loads the attempt
// examName + "_" + StudentID + "_" + AttemptNum (a "0" in front when below
// 10) + ".xml" with `load` against `known` (students without a readable
// attempt are skipped) and calls `shown` with the student and the questions
// the student was shown: all of the attempt's standing references, or the
// first Prefs.RandomQuestionLimit of them (at most as many as there are)
// when the attempt's preferences set random order. `shown` may add to
// `known`.
void ForEachShownAttempt(const Exam::QuestionList& known, const StudentCollection& students,
                         const std::string& examName, int16_t AttemptNum, const AttemptLoader& load,
                         const std::function<void(const Student&, ShownQuestions)>& shown);

// For each student of `students`, in order, loads the attempt
// examName + "_" + StudentID + "_" + AttemptNum (a "0" in front when below
// 10) + ".xml" with `load`, where `examName` is the definition's name
// already without its final ".xml" (students without a readable attempt are
// skipped), and adds its counts to `summary`'s Questions as LoadExamSummary
// describes.
void AddAttemptCounts(Exam& summary, const StudentCollection& students, const std::string& examName,
                      int16_t AttemptNum, const AttemptLoader& load);
// The same with each attempt loaded as Exam.Load loads it, against `pool`.
void AddAttemptCounts(Exam& summary, const StudentCollection& students, const Variant& pool,
                      const std::string& examName, int16_t AttemptNum);

}  // namespace quorl

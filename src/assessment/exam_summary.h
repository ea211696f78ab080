// The counting step of Exam.LoadExamSummary, shared with the object
// server's summary page, which counts over its own files and roster.
#pragma once

#include <cstdint>
#include <string>

#include "quorl/assessment/exam.h"
#include "quorl/roster/students.h"

namespace quorl {

// For each student of `students`, in order, loads the attempt
// examName + "_" + StudentID + "_" + AttemptNum (a "0" in front when below
// 10) + ".xml" against `pool`, where `examName` is the definition's name
// already without its final ".xml" (students without a readable attempt are
// skipped), and adds its counts to `summary`'s Questions as LoadExamSummary
// describes.
void AddAttemptCounts(Exam& summary, const StudentCollection& students, const Variant& pool,
                      const std::string& examName, int16_t AttemptNum);

}  // namespace quorl

// The counting step of Exam.LoadExamSummary, shared with the object
// server's summary page, which counts over its own files and roster.
#pragma once

#include <cstdint>
#include <string>

#include "quorl/assessment/exam.h"
#include "quorl/roster/students.h"

namespace quorl {

// For each student of `students`, in order, loads the attempt
// ExamAttemptFileName(examName, StudentID, AttemptNum) against `pool`
// (students without a readable attempt are skipped) and adds its counts to
// `summary`'s Questions as LoadExamSummary describes.
void AddAttemptCounts(Exam& summary, const StudentCollection& students, const Variant& pool,
                      const std::string& examName, int16_t AttemptNum);

}  // namespace quorl

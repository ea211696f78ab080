// Internal: the reading behind ItemAnalysis.Load, shared with the object
// server's results pages, which read the same documents from their own
// storage. Both therefore give the same figures for the same files.
#pragma once

#include <string>

#include "assessment/exam_summary.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/item_analysis.h"
#include "quorl/roster/students.h"

namespace quorl {

// Hidden: the class around it is exported, this part of it is not.
struct __attribute__((visibility("hidden"))) ItemAnalysis::Access {
  // The students of `roster` whose Course and Section equal CourseID and
  // SectionID (each only when not empty; letter case ignored), in roster
  // order.
  static StudentCollection StudentsOf(const StudentCollection& roster, const std::string& CourseID,
                                      const std::string& SectionID);
  // Empties `analysis`, sets its Title from `definition` (loaded already),
  // takes the definition's questions, then each student's first attempt
  // `<examName>_<StudentID>_01.xml` through `load` (examName is the
  // definition's name without its final ".xml"), and analyses them.
  static void Read(ItemAnalysis& analysis, Exam& definition, const StudentCollection& students,
                   const std::string& examName, const AttemptLoader& load);
};

}  // namespace quorl

// The reading of ExamInfo's summary fields from an exam document, shared by
// ExamInfo.LoadValues and the object server's exam-info listing.
#pragma once

#include <pugixml.hpp>

#include "quorl/assessment/exam_info.h"

namespace quorl::assessment {

// Title from `title`, PctCorrect from the root's `pctCorrect` and
// FirstQuestionID from the first `questionRef`, each only when present. A
// `pctCorrect` that is no number raises the conversion error.
void ReadExamInfoFields(pugi::xml_node root, ExamInfo& info);

}  // namespace quorl::assessment

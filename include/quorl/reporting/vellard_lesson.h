// quorl::VellardLesson reports a student's progress in a lesson to the
// course server, as VellardExam does for an exam: the course-server document
// holds the course record (CourseRecord) and, directly under COURSE, the
// lesson (LESSON, or `lesson` when there is no LESSON). Save("") posts which
// of the lesson's tasks are completed.
//
// Form values are percent-encoded only where they hold '&', '=', '+', '%',
// '#' or a control character.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/variant.h"
#include "quorl/lessons/lesson.h"
#include "quorl/reporting/course_record.h"

namespace quorl {

class QUORL_EXPORT VellardLesson : public CourseRecord {
 public:
  const char* ClassName() const override { return "VellardLesson"; }

  // The lesson whose progress is reported. Created (empty) on first use;
  // never null.
  std::shared_ptr<Lesson> theLesson();
  void SettheLesson(std::shared_ptr<Lesson> value);

  // As VellardExam::Load; `thePool` (a TaskPool or Variant::Null()) goes to
  // Lesson::LoadFromXMLNode.
  bool Load(const std::string& filename, const Variant& thePool, const std::string& iniLocation = "none");
  // Reads the course items, then the lesson from LESSON or else `lesson`
  // (its result is the result); true when there is neither.
  bool LoadFromXMLNode(pugi::xml_node vellardLessonNode, const Variant& TaskPool, const std::string& URL);
  // As VellardExam::Save, with the lesson's submission.
  bool Save(const std::string& filename, bool suppressServerErrorMsg = false);
  // Writes the course items and, last, LESSON when the lesson's save yields
  // true (else false, without LESSON).
  bool SaveToXMLNode(pugi::xml_node vellardLessonNode);
  // False for an object URL (nothing is sent); for a local path whether the
  // file was deleted.
  bool Delete(const std::string& filename);

 private:
  std::string BuildSubmission();

  std::shared_ptr<Lesson> theLesson_;
};

}  // namespace quorl

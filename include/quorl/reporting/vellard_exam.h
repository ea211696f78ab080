// quorl::VellardExam reports an exam attempt to the course server. Load
// fetches the course-server document for a course URL (or reads a local copy
// of it): the course record (CourseRecord) and, under EXAM_LIST/EXAM, the
// exam. After the student has taken theExam, Save("") posts the results to
// SubmitHost as an HTML form. Save with a local path or an object URL stores
// the course-server document instead.
//
// Form values are percent-encoded only where they hold '&', '=', '+', '%',
// '#' or a control character, so that a remediation text or a name cannot
// add or break fields; everything else goes as it is.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/assessment/exam.h"
#include "quorl/frame/export.h"
#include "quorl/frame/variant.h"
#include "quorl/prefs/preferences.h"
#include "quorl/reporting/course_record.h"

namespace quorl {

class QUORL_EXPORT VellardExam : public CourseRecord {
 public:
  const char* ClassName() const override { return "VellardExam"; }

  // The exam whose results are reported. Created (empty) on first use; never null.
  std::shared_ptr<Exam> theExam();
  void SettheExam(std::shared_ptr<Exam> value);

  // Chooses the access key (the second key when `iniLocation` names a file
  // whose first line, up to a carriage return, is exactly "Marrowvale"; the
  // first key otherwise and for "none"), then reads the document: for an
  // object URL a GET of the URL with "?key=" (or "&key=" after a '?') and the
  // key; otherwise the local file. False, with nothing changed but the key,
  // when it does not parse. Otherwise sets theXML and returns LoadFromXMLNode
  // of /KORUN_INPUTS/COURSE_LIST/COURSE. Raises input past end of file (62)
  // for an empty ini file, the request's error (key shown as "…") when the
  // fetch cannot be carried out, and object not set (91) when the document
  // has no COURSE element (theXML is set by then).
  bool Load(const std::string& filename, const Variant& thePool, const std::string& iniLocation = "none");
  // Reads the course items; then the exam under EXAM_LIST/EXAM, when there is
  // one, with Exam::LoadFromXMLNode (its result is the result), otherwise true.
  bool LoadFromXMLNode(pugi::xml_node vellardExamNode, const Variant& thePool, const std::string& URL);
  // Empty `filename`: posts the results to SubmitHost; true on a reply that
  // begins with "success". A request that cannot be carried out is false
  // silently; another reply is false and is shown in a message box, or kept
  // in ServerErrorStr when suppressServerErrorMsg is true. A local path: the
  // document is written (true). An object URL: the document is posted to it
  // unchanged; false, with the reply shown, when the reply is not empty.
  // Raises what the exam's SaveToXMLNode raises (from VellardExam.Save),
  // with nothing written or sent.
  bool Save(const std::string& filename, bool suppressServerErrorMsg = false);
  // Writes the COURSE element: ID, the course items, STUDENT, INSTRUCTOR and
  // EXAM_LIST holding EXAM, which holds what the exam's SaveToXMLNode writes.
  // Always true. Raises what that raises (from VellardExam.SaveToXMLNode);
  // `vellardExamNode` is then as it was.
  bool SaveToXMLNode(pugi::xml_node vellardExamNode);
  // Save with `theOtherExam` in place of theExam, which is restored after.
  bool SaveOtherExam(const std::string& filename, std::shared_ptr<Exam> theOtherExam,
                     bool suppressServerErrorMsg = false);
  // False for an object URL (nothing is sent); for a local path whether the
  // file was deleted.
  bool Delete(const std::string& filename);
  // theExam()->SetPreferences(thePrefs).
  void SetPreferences(std::shared_ptr<Preferences> thePrefs);

 private:
  std::string BuildSubmission();

  std::shared_ptr<Exam> theExam_;
};

}  // namespace quorl

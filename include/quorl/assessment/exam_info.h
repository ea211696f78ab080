// quorl::ExamInfo is one entry of an exam result listing (Exam.GetExamInfo,
// Exam.GetExamInfo2): the exam's title, its file and where it was listed
// from, the attempt number, the percentage correct, the first question and
// the exam's origin.
//
// Thread-safety: a plain value record; an object is used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT ExamInfo : public Object {
 public:
  const char* ClassName() const override { return "ExamInfo"; }

  std::string Title;
  std::string filename;   // the exam document's file name, without directory
  std::string Directory;  // the folder or server location it was listed from
  int16_t Attempt = 0;    // as the server listing reports it
  double PctCorrect = 0;
  std::string FirstQuestionID;
  int16_t Source = 0;  // an ExamSources value

  // Copies the seven values. Always true.
  bool SetValues(std::string pTitle, std::string pDirectory, std::string pFilename, int16_t pAttempt,
                 double pPctCorrect, std::string pFirstQuestionID, int16_t pSource);

  // Reads the summary fields of one exam document: for an object URL
  // `pDirectory` the load request to its server base with ObjName `pObjName`
  // and FileName `pFilename` (full form), otherwise the local file
  // `pDirectory` + `pFilename` (joined as they are). False, nothing changed,
  // when it did not load. Otherwise Title from `title`, PctCorrect from the
  // root's `pctCorrect` and FirstQuestionID from the first `questionRef`,
  // each only when present, then filename and Directory from the arguments;
  // true. Attempt and Source are not read. A `pctCorrect` that is no number
  // raises the conversion error.
  bool LoadValues(std::string pDirectory, std::string pFilename, const std::string& pObjName = "Exam");
};

using ExamInfoCollection = Collection<std::shared_ptr<ExamInfo>>;

}  // namespace quorl

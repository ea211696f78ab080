#include "quorl/assessment/exam_info.h"

#include <pugixml.hpp>

#include "assessment/exam_info_document.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "store/title_listing.h"

namespace quorl {

bool ExamInfo::SetValues(std::string pTitle, std::string pDirectory, std::string pFilename, int16_t pAttempt,
                         double pPctCorrect, std::string pFirstQuestionID, int16_t pSource) {
  Title = std::move(pTitle);
  Directory = std::move(pDirectory);
  filename = std::move(pFilename);
  Attempt = pAttempt;
  PctCorrect = pPctCorrect;
  FirstQuestionID = std::move(pFirstQuestionID);
  Source = pSource;
  return true;
}

void ReadExamInfoFields(pugi::xml_node root, ExamInfo& info) {
  xml::ReadText(root, "title", info.Title);
  if (pugi::xml_attribute pct = root.attribute("pctCorrect")) info.PctCorrect = ToDouble(pct.value());
  xml::ReadText(root, "questionRef", info.FirstQuestionID);
}

bool ExamInfo::LoadValues(std::string pDirectory, std::string pFilename, const std::string& pObjName) {
  pugi::xml_document doc;
  if (!store::FetchListedDocument(pDirectory, pObjName, pFilename, doc)) return false;
  ReadExamInfoFields(doc.document_element(), *this);
  filename = std::move(pFilename);
  Directory = std::move(pDirectory);
  return true;
}

QUORL_REGISTER_CLASS(ExamInfo)

}  // namespace quorl

#include "quorl/assessment/exam_info.h"

#include <pugixml.hpp>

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

bool ExamInfo::LoadValues(std::string pDirectory, std::string pFilename, const std::string& pObjName) {
  pugi::xml_document doc;
  if (!store::FetchListedDocument(pDirectory, pObjName, pFilename, doc)) return false;
  const pugi::xml_node root = doc.document_element();
  xml::ReadText(root, "title", Title);
  if (pugi::xml_attribute pct = root.attribute("pctCorrect")) PctCorrect = ToDouble(pct.value());
  xml::ReadText(root, "questionRef", FirstQuestionID);
  filename = std::move(pFilename);
  Directory = std::move(pDirectory);
  return true;
}

QUORL_REGISTER_CLASS(ExamInfo)

}  // namespace quorl

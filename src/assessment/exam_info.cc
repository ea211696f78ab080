/*
 * Fills the summary record of one exam, either from values a caller already holds or by fetching
 * the stored document and picking out a few fields. Loading streams parser events into a collector
 * that gathers text without touching the record, then copies the finds over once the fetch has
 * succeeded. A second reader takes the same fields from a parsed node tree, so the two must keep
 * agreeing on which elements count.
 */
#include "quorl/assessment/exam_info.h"

#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "assessment/exam_info_document.h"
#include "platform/xml.h"
#include "platform/xml_events.h"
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

void assessment::ReadExamInfoFields(pugi::xml_node root, ExamInfo& info) {
  xml::ReadText(root, "title", info.Title);
  if (pugi::xml_attribute pct = root.attribute("pctCorrect")) info.PctCorrect = ToDouble(pct.value());
  xml::ReadText(root, "questionRef", info.FirstQuestionID);
}

namespace {

// ReadExamInfoFields from the conforming parser's events: the text of the
// first `title` and of the first `questionRef` child and the root's
// `pctCorrect`, applied once the document proved well-formed, in the order
// ReadExamInfoFields applies them.
class ExamInfoEvents final : public xml::DocumentEvents {
 public:
  void Apply(ExamInfo& info) const {
    if (has_[kTitle]) info.Title = text_[kTitle];
    // The attribute is kept as text until now, so a value that is no number raises here and not in
    // the middle of parsing.
    if (pct_) info.PctCorrect = ToDouble(*pct_);
    if (has_[kFirstQuestion]) info.FirstQuestionID = text_[kFirstQuestion];
  }

  void StartElement(int depth, const char* name, const char** attributes) override {
    if (depth == 1) {
      if (const char* pct = xml::FindAttribute(attributes, "pctCorrect")) pct_ = pct;
    } else if (depth == 2) {
      // Each child of the root starts with gathering off, and only a wanted name seen for the
      // first time turns it on. Because presence is noted at the start tag, an empty first title
      // followed by a title "B" yields an empty Title, not "B".
      gather_ = -1;
      for (int c : {kTitle, kFirstQuestion}) {
        if (!has_[c] && std::strcmp(name, kNames[c]) == 0) {
          has_[c] = true;
          gather_ = c;
        }
      }
    }
  }
  void EndElement(int depth) override {
    if (depth == 2) gather_ = -1;
  }
  void Text(int depth, std::string_view text) override {
    // Text may come in several pieces, hence the append. Whitespace between the root's children is
    // dropped because gather_ is -1 there.
    if (depth > 2 && gather_ >= 0) text_[gather_].append(text);
  }

 private:
  enum { kTitle, kFirstQuestion };
  static constexpr const char* kNames[2] = {"title", "questionRef"};
  bool has_[2] = {};
  std::string text_[2];
  std::optional<std::string> pct_;
  int gather_ = -1;
};

}  // namespace

bool ExamInfo::LoadValues(std::string pDirectory, std::string pFilename, const std::string& pObjName) {
  ExamInfoEvents events;
  if (!store::FetchListedEvents(pDirectory, pObjName, pFilename, events)) return false;
  events.Apply(*this);
  // The names are moved only after the fetch has used them; a failed fetch returns earlier with
  // the record unchanged. Attempt and Source are not set on this path.
  filename = std::move(pFilename);
  Directory = std::move(pDirectory);
  return true;
}

QUORL_REGISTER_CLASS(ExamInfo)

}  // namespace quorl

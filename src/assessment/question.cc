#include "quorl/assessment/question.h"

#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/task.h"
#include "quorl/frame/class_table.h"

namespace quorl {

void Question::DropPending(AssetList list) const {
  pending_lists_ &= static_cast<uint8_t>(~(1u << list));
  if (pending_lists_ == 0 && !pending_.empty()) {
    std::vector<PendingAsset>().swap(pending_);
    std::string().swap(pending_text_);
  }
}

std::shared_ptr<Question::TextList> Question::MakeTextList(AssetList list) const {
  auto items = std::make_shared<TextList>();
  if (IsPending(list)) {
    for (const PendingAsset& a : pending_)
      if (a.list == list) items->Add(std::string(PendingValue(a)));
    DropPending(list);
  }
  return items;
}

std::shared_ptr<Question::StepTexts> Question::MakeStepTexts(AssetList list) const {
  auto items = std::make_shared<StepTexts>();
  if (IsPending(list)) {
    for (const PendingAsset& a : pending_)
      if (a.list == list) items->Add(std::string(PendingKey(a)), std::string(PendingValue(a)));
    DropPending(list);
  }
  return items;
}

std::shared_ptr<Question::TextList> Question::Answers() const {
  if (!Answers_) Answers_ = MakeTextList(kAnswers);
  return Answers_;
}
void Question::SetAnswers(std::shared_ptr<TextList> value) {
  Answers_ = std::move(value);
  DropPending(kAnswers);
}

std::shared_ptr<Question::StepTexts> Question::BGImages() const {
  if (!BGImages_) BGImages_ = MakeStepTexts(kBGImages);
  return BGImages_;
}
void Question::SetBGImages(std::shared_ptr<StepTexts> value) {
  BGImages_ = std::move(value);
  DropPending(kBGImages);
}

std::shared_ptr<Question::StepTexts> Question::CorrectBGImages() const {
  if (!CorrectBGImages_) CorrectBGImages_ = MakeStepTexts(kCorrectBGImages);
  return CorrectBGImages_;
}
void Question::SetCorrectBGImages(std::shared_ptr<StepTexts> value) {
  CorrectBGImages_ = std::move(value);
  DropPending(kCorrectBGImages);
}

std::shared_ptr<Question::StepDialogBoxes> Question::DialogBoxes() const {
  if (!DialogBoxes_) {
    auto items = std::make_shared<StepDialogBoxes>();
    if (IsPending(kDialogBoxes)) {
      for (const PendingAsset& a : pending_) {
        if (a.list != kDialogBoxes) continue;
        auto box = std::make_shared<DialogBox>();
        box->SetValues(a.index, std::string(PendingValue(a)));
        items->Add(std::string(PendingKey(a)), std::move(box));
      }
      DropPending(kDialogBoxes);
    }
    DialogBoxes_ = std::move(items);
  }
  return DialogBoxes_;
}
void Question::SetDialogBoxes(std::shared_ptr<StepDialogBoxes> value) {
  DialogBoxes_ = std::move(value);
  DropPending(kDialogBoxes);
}

std::shared_ptr<Question::TextList> Question::TaskPaneList() const {
  if (!TaskPaneList_) TaskPaneList_ = MakeTextList(kTaskPaneList);
  return TaskPaneList_;
}
void Question::SetTaskPaneList(std::shared_ptr<TextList> value) {
  TaskPaneList_ = std::move(value);
  DropPending(kTaskPaneList);
}

std::shared_ptr<Question::StepTexts> Question::DivIDs() const {
  if (!DivIDs_) DivIDs_ = MakeStepTexts(kDivIDs);
  return DivIDs_;
}
void Question::SetDivIDs(std::shared_ptr<StepTexts> value) {
  DivIDs_ = std::move(value);
  DropPending(kDivIDs);
}

std::shared_ptr<Question::TextList> Question::QuestionImages() const {
  if (!QuestionImages_) QuestionImages_ = MakeTextList(kQuestionImages);
  return QuestionImages_;
}
void Question::SetQuestionImages(std::shared_ptr<TextList> value) {
  QuestionImages_ = std::move(value);
  DropPending(kQuestionImages);
}

std::shared_ptr<Question> Question::Clone() const {
  auto q = std::make_shared<Question>();
  q->ID = ID;
  q->Text = Text;
  q->Skill = Skill;
  q->Hint = Hint;
  q->Module = Module;
  q->Correct = Correct;
  q->Attempts = Attempts;
  q->Tarvel = Tarvel;
  q->Sorvane = Sorvane;
  q->Halcrest = Halcrest;
  q->AltText1 = AltText1;
  q->AltText2 = AltText2;
  q->AltText3 = AltText3;
  q->Points = Points;
  q->Remediation = Remediation;
  // The objective and task belong to the catalogue: shared, never copied.
  q->Objective_ = Objective_;
  q->Task_ = Task_;
  return q;
}

void Question::SetObjectiveID(const Variant& objectiveID) {
  std::string id = objectiveID.ToText();
  if (!Objective_) Objective_ = CreateObjectAs<quorl::Objective>("QuorlLorvix.Objective");
  Objective_->ID = std::move(id);
}

void Question::SetTaskID(const Variant& taskId) {
  std::string id = taskId.ToText();
  if (!Task_) Task_ = CreateObjectAs<quorl::Task>("QuorlLorvix.Task");
  Task_->ID = std::move(id);
}

}  // namespace quorl

using quorl::Question;
QUORL_REGISTER_CLASS(Question)

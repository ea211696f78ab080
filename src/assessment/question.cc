#include "quorl/assessment/question.h"

#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/task.h"
#include "quorl/frame/class_table.h"

namespace quorl {

namespace {

// Created on first use, so a question that never needs a collection (most
// clones) allocates none.
template <class C>
const std::shared_ptr<C>& Lazy(std::shared_ptr<C>& field) {
  if (!field) field = std::make_shared<C>();
  return field;
}

}  // namespace

std::shared_ptr<Question::TextList> Question::Answers() const { return Lazy(Answers_); }
void Question::SetAnswers(std::shared_ptr<TextList> value) { Answers_ = std::move(value); }
std::shared_ptr<Question::StepTexts> Question::BGImages() const { return Lazy(BGImages_); }
void Question::SetBGImages(std::shared_ptr<StepTexts> value) { BGImages_ = std::move(value); }
std::shared_ptr<Question::StepTexts> Question::CorrectBGImages() const { return Lazy(CorrectBGImages_); }
void Question::SetCorrectBGImages(std::shared_ptr<StepTexts> value) { CorrectBGImages_ = std::move(value); }
std::shared_ptr<Question::StepDialogBoxes> Question::DialogBoxes() const { return Lazy(DialogBoxes_); }
void Question::SetDialogBoxes(std::shared_ptr<StepDialogBoxes> value) { DialogBoxes_ = std::move(value); }
std::shared_ptr<Question::TextList> Question::TaskPaneList() const { return Lazy(TaskPaneList_); }
void Question::SetTaskPaneList(std::shared_ptr<TextList> value) { TaskPaneList_ = std::move(value); }
std::shared_ptr<Question::StepTexts> Question::DivIDs() const { return Lazy(DivIDs_); }
void Question::SetDivIDs(std::shared_ptr<StepTexts> value) { DivIDs_ = std::move(value); }
std::shared_ptr<Question::TextList> Question::QuestionImages() const { return Lazy(QuestionImages_); }
void Question::SetQuestionImages(std::shared_ptr<TextList> value) { QuestionImages_ = std::move(value); }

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

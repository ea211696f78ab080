/*
 * Implements a question whose lists of answers, images, dialog boxes and similar items are held
 * apart in an optional assets object. Loaded list data can stay pending as raw text until a getter
 * asks for it; the Make methods then turn it into a collection and drop the pending part. Copying
 * a question brings its assets along, while Clone makes a lighter question without them. Objective
 * and task are held by shared pointer in both cases.
 */
#include "quorl/assessment/question.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "assessment/question_assets.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/task.h"
#include "quorl/frame/class_table.h"

namespace quorl {

// Read access that needs no allocation: a question without assets yields one shared empty
// instance, which is const because every such question sees the same one.
const Question::Assets& Question::Assets::Get(const Question& q) {
  static const Assets kNone;
  return q.assets_ ? *q.assets_ : kNone;
}

void Question::Assets::DropPending(List list) {
  // Each list owns one bit. With lists 0 and 2 pending the mask is 0b101; dropping list 2 leaves
  // 0b001, and dropping list 0 after that leaves 0.
  pending_lists &= static_cast<uint8_t>(~(1u << list));
  // The text is shared by the pending lists, so it can go only when the last bit is cleared.
  if (pending_lists == 0 && !pending.empty()) {
    // Swapping with a temporary gives the memory back, which clear() need not do. The ranges are
    // reset in the same step so that none outlasts the text.
    std::string().swap(pending);
    std::fill(std::begin(ranges_), std::end(ranges_), Range{});
  }
}

// Returns an empty collection, not null, when nothing is pending. The result is not stored here;
// the caller has to keep it, because a second call would find the pending data gone.
std::shared_ptr<Question::TextList> Question::Assets::MakeTextList(List list) {
  auto items = std::make_shared<TextList>();
  if (IsPending(list)) {
    ForEachPending(list,
                   [&](int16_t, std::string_view, std::string_view text) { items->Add(std::string(text)); });
    // This must follow the loop, as it may free the text that the views passed to the callback
    // look into. If building an item throws, the list is still pending and can be built again.
    DropPending(list);
  }
  return items;
}

std::shared_ptr<Question::StepTexts> Question::Assets::MakeStepTexts(List list) {
  auto items = std::make_shared<StepTexts>();
  if (IsPending(list)) {
    // Works as MakeTextList does, but keeps the step beside each text, both as owned strings.
    ForEachPending(list, [&](int16_t, std::string_view step, std::string_view text) {
      items->Add(std::string(step), std::string(text));
    });
    DropPending(list);
  }
  return items;
}

std::shared_ptr<Question::StepDialogBoxes> Question::Assets::MakeDialogBoxes() {
  auto items = std::make_shared<StepDialogBoxes>();
  if (IsPending(kDialogBoxes)) {
    // Dialog boxes are the one kind that uses the index: it is stored in the box together with the
    // answer, while the step goes to the collection.
    ForEachPending(kDialogBoxes, [&](int16_t index, std::string_view step, std::string_view answer) {
      auto box = std::make_shared<DialogBox>();
      box->SetValues(index, std::string(answer));
      items->Add(std::string(step), std::move(box));
    });
    DropPending(kDialogBoxes);
  }
  return items;
}

Question::Question() = default;
// Every field, as an implicit copy would take them; the assets are copied
// (the collections shared, the pending ones duplicated). A new field joins
// this list.
Question::Question(const Question& other)
    : Object(other),
      ID(other.ID),
      Text(other.Text),
      AnswerInOrder(other.AnswerInOrder),
      Skill(other.Skill),
      Hint(other.Hint),
      Module(other.Module),
      Correct(other.Correct),
      Attempts(other.Attempts),
      Tarvel(other.Tarvel),
      Sorvane(other.Sorvane),
      Halcrest(other.Halcrest),
      AltText1(other.AltText1),
      AltText2(other.AltText2),
      AltText3(other.AltText3),
      QuestionSetupFunction(other.QuestionSetupFunction),
      QuestionSetupParam(other.QuestionSetupParam),
      Points(other.Points),
      Remediation(other.Remediation),
      Objective_(other.Objective_),
      Task_(other.Task_),
      assets_(other.assets_ ? std::make_unique<Assets>(*other.assets_) : nullptr) {}
Question& Question::operator=(const Question& other) {
  // The copy is made in a temporary and then moved in, so an exception during copying leaves this
  // question unchanged. The temporary selects the move assignment, so this operator does not call
  // itself.
  if (this != &other) *this = Question(other);
  return *this;
}
// Moving hands over the assets pointer; the source is left with none, a state that Get accepts.
Question::Question(Question&& other) noexcept = default;
Question& Question::operator=(Question&& other) noexcept = default;
Question::~Question() = default;

// Each getter builds its collection from the pending assets when first
// asked; each setter replaces them.

std::shared_ptr<Question::TextList> Question::Answers() const {
  return Assets::Of(*this).Texts(Assets::kAnswers, &Assets::answers);
}
void Question::SetAnswers(std::shared_ptr<TextList> value) {
  Assets::Of(*this).Replace(Assets::kAnswers, &Assets::answers, std::move(value));
}

std::shared_ptr<Question::StepTexts> Question::BGImages() const {
  return Assets::Of(*this).Steps(Assets::kBGImages, &Assets::bg_images);
}
void Question::SetBGImages(std::shared_ptr<StepTexts> value) {
  Assets::Of(*this).Replace(Assets::kBGImages, &Assets::bg_images, std::move(value));
}

std::shared_ptr<Question::StepTexts> Question::CorrectBGImages() const {
  return Assets::Of(*this).Steps(Assets::kCorrectBGImages, &Assets::correct_bg_images);
}
void Question::SetCorrectBGImages(std::shared_ptr<StepTexts> value) {
  Assets::Of(*this).Replace(Assets::kCorrectBGImages, &Assets::correct_bg_images, std::move(value));
}

std::shared_ptr<Question::StepDialogBoxes> Question::DialogBoxes() const {
  Assets& a = Assets::Of(*this);
  // The collection is built once and kept, so later calls return the same object and changes made
  // through it stay with the question. This happens in a const method, so a first read does change
  // the assets.
  if (!a.dialog_boxes) a.dialog_boxes = a.MakeDialogBoxes();
  return a.dialog_boxes;
}
void Question::SetDialogBoxes(std::shared_ptr<StepDialogBoxes> value) {
  Assets::Of(*this).Replace(Assets::kDialogBoxes, &Assets::dialog_boxes, std::move(value));
}

std::shared_ptr<Question::TextList> Question::TaskPaneList() const {
  return Assets::Of(*this).Texts(Assets::kTaskPaneList, &Assets::task_pane_list);
}
void Question::SetTaskPaneList(std::shared_ptr<TextList> value) {
  Assets::Of(*this).Replace(Assets::kTaskPaneList, &Assets::task_pane_list, std::move(value));
}

std::shared_ptr<Question::StepTexts> Question::DivIDs() const {
  return Assets::Of(*this).Steps(Assets::kDivIDs, &Assets::div_ids);
}
void Question::SetDivIDs(std::shared_ptr<StepTexts> value) {
  Assets::Of(*this).Replace(Assets::kDivIDs, &Assets::div_ids, std::move(value));
}

std::shared_ptr<Question::TextList> Question::QuestionImages() const {
  return Assets::Of(*this).Texts(Assets::kQuestionImages, &Assets::question_images);
}
void Question::SetQuestionImages(std::shared_ptr<TextList> value) {
  Assets::Of(*this).Replace(Assets::kQuestionImages, &Assets::question_images, std::move(value));
}

// Fills a new question field by field and gives it no assets, so the source's lists do not come
// along. Correct and Attempts are carried over; AddAttemptCounts therefore zeroes them on its
// clone before counting.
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
  // The conversion comes first, so if it throws, no objective has been created or changed.
  std::string id = objectiveID.ToText();
  if (!Objective_) Objective_ = CreateObjectAs<quorl::Objective>("QuorlLorvix.Objective");
  // An objective already held is altered in place, so clones and copies that share it see the new
  // ID too.
  Objective_->ID = std::move(id);
}

void Question::SetTaskID(const Variant& taskId) {
  std::string id = taskId.ToText();
  // As with the objective, a task is created only when none is held; otherwise the shared one
  // takes the new ID.
  if (!Task_) Task_ = CreateObjectAs<quorl::Task>("QuorlLorvix.Task");
  Task_->ID = std::move(id);
}

}  // namespace quorl

using quorl::Question;
QUORL_REGISTER_CLASS(Question)

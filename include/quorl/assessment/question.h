// quorl::Question is one assessment item: the text the student reads, the
// accepted answers, the objective and task it tests, the assets a simulation
// player needs to stage it (images per step, dialog boxes, task-pane texts,
// page-region identifiers, a setup function, extra images), and the result
// fields an exam stores with it (Correct, Attempts, Points, Remediation).
//
// Question pools create and fill questions from the pool document; exams hold
// clones of pool questions. Objective and Task normally refer to objects owned
// by the Objectives and TaskPool the pool was loaded against: a question shares
// them and never copies them.
//
// Collection-valued properties are created on first use: the getter never
// returns null, and the collection it returns is the question's own, so adding
// to it changes the question. A setter given null makes the next get create a
// fresh empty collection.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quorl/assessment/dialog_box.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/dictionary.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

class Objective;
class Task;

class QUORL_EXPORT Question : public Object {
 public:
  using TextList = Collection<std::string>;
  // Keyed by step text, compared case-sensitively, in insertion order.
  using StepTexts = Dictionary<std::string>;
  using StepDialogBoxes = Dictionary<std::shared_ptr<DialogBox>>;

  Question();
  // A copy shares the copied question's collections, as copying the
  // collection pointers does.
  Question(const Question& other);
  Question& operator=(const Question& other);
  Question(Question&& other) noexcept;
  Question& operator=(Question&& other) noexcept;
  ~Question() override;

  const char* ClassName() const override { return "Question"; }

  // Identifier; the key of the question in a pool's and an exam's Questions.
  std::string ID;
  // The question text, held as markup.
  std::string Text;

  // The accepted answers, in document order, without keys; texts may repeat.
  std::shared_ptr<TextList> Answers() const;
  void SetAnswers(std::shared_ptr<TextList> value);

  // The answers must be given in the order held.
  bool AnswerInOrder = false;
  // Free text for the host; no document of this library holds it.
  std::string Skill;

  // The objective the question tests; null when none.
  std::shared_ptr<quorl::Objective> Objective() const { return Objective_; }
  void SetObjective(std::shared_ptr<quorl::Objective> value) { Objective_ = std::move(value); }
  // The task the question is drawn from; null when none.
  std::shared_ptr<quorl::Task> Task() const { return Task_; }
  void SetTask(std::shared_ptr<quorl::Task> value) { Task_ = std::move(value); }

  std::string Hint;
  // The module name; a resolved pool load copies it from the objective.
  std::string Module;
  // Results stored with an exam: the student's outcome (1 = correct) and
  // number of attempts; in an exam summary, the counts.
  int16_t Correct = 0;
  int16_t Attempts = 0;
  // Cross-reference texts for three textbook series.
  std::string Tarvel;
  std::string Sorvane;
  std::string Halcrest;
  std::string AltText1;
  std::string AltText2;
  std::string AltText3;

  // Background image per step (step text -> image text).
  std::shared_ptr<StepTexts> BGImages() const;
  void SetBGImages(std::shared_ptr<StepTexts> value);
  // Image showing the correct state per step.
  std::shared_ptr<StepTexts> CorrectBGImages() const;
  void SetCorrectBGImages(std::shared_ptr<StepTexts> value);
  // Expected dialog box per step.
  std::shared_ptr<StepDialogBoxes> DialogBoxes() const;
  void SetDialogBoxes(std::shared_ptr<StepDialogBoxes> value);
  // Task-pane texts, document order, without keys.
  std::shared_ptr<TextList> TaskPaneList() const;
  void SetTaskPaneList(std::shared_ptr<TextList> value);
  // Page-region identifier per step.
  std::shared_ptr<StepTexts> DivIDs() const;
  void SetDivIDs(std::shared_ptr<StepTexts> value);

  // The function the player calls to set the question up, and its parameter.
  std::string QuestionSetupFunction;
  std::string QuestionSetupParam;

  // Further images, document order, without keys.
  std::shared_ptr<TextList> QuestionImages() const;
  void SetQuestionImages(std::shared_ptr<TextList> value);

  // Points the question is worth.
  int16_t Points = 1;
  // Remediation text for this question within an exam.
  std::string Remediation;

  // A new question with copies of ID, Text, Skill, Hint, Module, Correct,
  // Attempts, Tarvel, Sorvane, Halcrest, AltText1..3, Points and Remediation,
  // sharing the same Objective and Task objects. Nothing else is copied: the
  // answers, image, dialog-box, task-pane, div and question-image collections
  // are new and empty, AnswerInOrder is false, the setup texts are empty.
  std::shared_ptr<Question> Clone() const;

  // Sets the ID of the objective held to the text form of the argument,
  // creating an Objective first when there is none. A shared (resolved)
  // objective is renamed for every holder; its key in Objectives stays.
  void SetObjectiveID(const Variant& objectiveID);
  // The same for Task.
  void SetTaskID(const Variant& taskId);

  // The asset storage that pool loads fill and the pool's writer reads;
  // defined with the library's sources (a host has no use for it).
  struct Assets;

 private:
  std::shared_ptr<quorl::Objective> Objective_;
  std::shared_ptr<quorl::Task> Task_;
  // The asset collections and what a pool load left of them to build; null
  // while the question has none.
  mutable std::unique_ptr<Assets> assets_;
};

using QuestionPtr = std::shared_ptr<Question>;

}  // namespace quorl

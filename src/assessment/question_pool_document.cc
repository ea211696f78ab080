/*
 * Writes a question pool as XML, either as document text or as DOM nodes appended to a caller's
 * node. Both entry points pass their writer to the same templates, which walk the questions in
 * order and emit each one's children in a fixed sequence, so a change to the layout reaches both
 * forms. Dialog boxes come from a held collection or, failing that, from pending entries. A null
 * question or a null held dialog box raises and ends the walk.
 */
#include "assessment/question_pool_document.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "assessment/question_assets.h"
#include "platform/xml.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/task.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "store/persist.h"

namespace quorl::assessment {

namespace {

constexpr const char* kSaveSource = "QuestionPool.SaveToXMLNode";

// A `question` element's children.
template <class W>
void WriteQuestion(W& w, const Question& q) {
  w.Leaf("id", q.ID);
  // Written as text: markup characters held in Text are escaped.
  w.Leaf("text", q.Text);

  using Assets = Question::Assets;
  const Assets& assets = Assets::Get(q);
  // The first answer opens the list element, so a question without answers gets no such element
  // and its inorder setting is not written. With two answers, the first call opens it and sets the
  // attribute, the second only adds a leaf, and one Close follows.
  bool open = false;
  assets.ForEachText(Assets::kAnswers, assets.answers, [&](std::string_view answer) {
    if (!open) {
      w.Open("answers");
      w.Attr("inorder", BoolText(q.AnswerInOrder));
      open = true;
    }
    w.Leaf("answer", answer);
  });
  if (open) w.Close("answers");

  w.LeafIfNotEmpty("tarvel", q.Tarvel);
  w.LeafIfNotEmpty("sorvane", q.Sorvane);
  w.LeafIfNotEmpty("halcrest", q.Halcrest);
  w.LeafIfNotEmpty("alttext1", q.AltText1);
  w.LeafIfNotEmpty("alttext2", q.AltText2);
  w.LeafIfNotEmpty("alttext3", q.AltText3);
  // Only the ID is written, as a reference. The local shared_ptr keeps the objective alive while
  // its ID is read.
  if (const std::shared_ptr<Objective> objective = q.Objective()) w.Leaf("objectiveRef", objective->ID);
  if (const std::shared_ptr<Task> task = q.Task()) w.Leaf("taskRef", task->ID);
  w.LeafIfNotEmpty("hint", q.Hint);

  auto write_step_list = [&](Assets::List list, const std::shared_ptr<Question::StepTexts>& items,
                             const char* listName, const char* itemName) {
    // The flag is local to each call, so one step list cannot affect whether the next one opens
    // its element.
    bool list_open = false;
    assets.ForEachStep(list, items, [&](std::string_view step, std::string_view text) {
      if (!list_open) {
        w.Open(listName);
        list_open = true;
      }
      w.Open(itemName);
      w.Attr("step", step);
      w.Text(text);
      w.Close(itemName);
    });
    if (list_open) w.Close(listName);
  };
  write_step_list(Assets::kBGImages, assets.bg_images, "backgroundImageList", "image");
  write_step_list(Assets::kCorrectBGImages, assets.correct_bg_images, "correctImageList", "image");

  // Dialog boxes: attributes `index` then `step`, the answer as text.
  auto write_dialog_box = [&](std::string_view step, int16_t index, std::string_view answer) {
    w.Open("dialogBox");
    w.Attr("index", IntText(index));
    w.Attr("step", step);
    w.Text(answer);
    w.Close("dialogBox");
  };
  if (assets.dialog_boxes) {
    // A held collection is used even when empty: no list element is written then, and the pending
    // entries are not consulted.
    if (assets.dialog_boxes->Count() > 0) {
      w.Open("dialogBoxList");
      for (const auto& [step, box] : *assets.dialog_boxes) {
        if (!box) {
          RaiseRuntime(errc::kObjectNotSet,
                       "the dialog box for step '" + step + "' of question ID " + q.ID + " is nothing",
                       kSaveSource);
        }
        write_dialog_box(step, box->Index, box->Answer);
      }
      w.Close("dialogBoxList");
    }
  } else if (assets.IsPending(Assets::kDialogBoxes)) {
    w.Open("dialogBoxList");
    assets.ForEachPending(Assets::kDialogBoxes,
                          [&](int16_t index, std::string_view step, std::string_view answer) {
                            write_dialog_box(step, index, answer);
                          });
    w.Close("dialogBoxList");
  }

  // The flag may still be true from the answers; without this reset the pane list would skip its
  // Open yet still be closed.
  open = false;
  assets.ForEachText(Assets::kTaskPaneList, assets.task_pane_list, [&](std::string_view pane) {
    if (!open) {
      w.Open("taskPaneList");
      open = true;
    }
    w.Leaf("taskPane", pane);
  });
  if (open) w.Close("taskPaneList");

  write_step_list(Assets::kDivIDs, assets.div_ids, "divIDList", "divID");
}

// The `question` elements of the pool, in collection order.
template <class W>
void WriteQuestions(W& w, const QuestionPool& pool) {
  const QuestionPool::QuestionList* questions = QuestionPoolPrivate::HeldQuestions(pool);
  if (!questions) return;
  for (const QuestionPtr& q : *questions) {
    if (!q) RaiseRuntime(errc::kObjectNotSet, "an item of Questions is nothing", kSaveSource);
    w.Open("question");
    WriteQuestion(w, *q);
    w.Close("question");
  }
}

}  // namespace

std::string QuestionPoolDocumentText(const QuestionPool& pool, bool indent) {
  return store::DocumentText("questionPool", indent, kSaveSource,
                             [&](xml::TextWriter& w) { WriteQuestions(w, pool); });
}

void AppendQuestions(const QuestionPool& pool, pugi::xml_node node) {
  xml::DomWriter w(node, kSaveSource);
  // The guard encloses the whole walk, not each question, so a null third question also undoes the
  // first two.
  w.AllOrNothing([&] { WriteQuestions(w, pool); });
}

}  // namespace quorl::assessment

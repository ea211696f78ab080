/*
 * Turns a pool's questions into XML through one set of templates that work with either a text
 * writer or a DOM writer. The two functions at the end create the writer and start the walk, which
 * goes from pool to question to the question's lists. A list is read from its held collection if
 * there is one, otherwise from the question's pending entries, so saving doesn't need to build
 * collections first. Errors raised on the way carry the same source name for both outputs.
 */
#include "assessment/question_pool_text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/task.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl {

namespace {

constexpr const char* kSaveSource = "QuestionPool.SaveToXMLNode";

}  // namespace

// A non-null collection decides the result alone: if it is empty, fn is not called, even if
// pending entries exist. Pending entries of different lists share one sequence, so each is matched
// by its list tag and the matches keep their order there.
template <class Fn>
void QuestionPool::Document::ForEachText(const Question& q, Question::AssetList list,
                                   const std::shared_ptr<Question::TextList>& items, Fn&& fn) {
  if (items) {
    for (const std::string& text : *items) fn(std::string_view(text));
  } else if (q.IsPending(list)) {
    for (const Question::PendingAsset& a : q.pending_)
      if (a.list == list) fn(q.PendingValue(a));
  }
}

template <class Fn>
void QuestionPool::Document::ForEachStep(const Question& q, Question::AssetList list,
                                   const std::shared_ptr<Question::StepTexts>& items, Fn&& fn) {
  if (items) {
    for (const auto& [step, text] : *items) fn(std::string_view(step), std::string_view(text));
  } else if (q.IsPending(list)) {
    // The pending key takes the place of the step that a held collection stores as its map key.
    for (const Question::PendingAsset& a : q.pending_)
      if (a.list == list) fn(q.PendingKey(a), q.PendingValue(a));
  }
}

template <class W>
void QuestionPool::Document::WriteQuestion(W& w, const Question& q) {
  w.Leaf("id", q.ID);
  // Written as text: markup characters held in Text are escaped.
  w.Leaf("text", q.Text);

  // Opening is put off until an answer turns up, because the writer must not emit an empty list
  // element. The attribute has to be set right after Open, before the first leaf.
  bool open = false;
  ForEachText(q, Question::kAnswers, q.Answers_, [&](std::string_view answer) {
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
  // The objective and the task are written by ID only; a question without one gets no reference
  // element.
  if (q.Objective_) w.Leaf("objectiveRef", q.Objective_->ID);
  if (q.Task_) w.Leaf("taskRef", q.Task_->ID);
  w.LeafIfNotEmpty("hint", q.Hint);

  auto stepList = [&](Question::AssetList list, const std::shared_ptr<Question::StepTexts>& items,
                      const char* listName, const char* itemName) {
    // Starts false for each list, so three images give one Open, three items and one Close, and no
    // images give nothing.
    bool listOpen = false;
    ForEachStep(q, list, items, [&](std::string_view step, std::string_view text) {
      if (!listOpen) {
        w.Open(listName);
        listOpen = true;
      }
      w.Open(itemName);
      w.Attr("step", step);
      w.Text(text);
      w.Close(itemName);
    });
    if (listOpen) w.Close(listName);
  };
  stepList(Question::kBGImages, q.BGImages_, "backgroundImageList", "image");
  stepList(Question::kCorrectBGImages, q.CorrectBGImages_, "correctImageList", "image");

  // Dialog boxes: attributes `index` then `step`, the answer as text.
  auto dialogBox = [&](std::string_view step, int16_t index, std::string_view answer) {
    w.Open("dialogBox");
    w.Attr("index", IntText(index));
    w.Attr("step", step);
    w.Text(answer);
    w.Close("dialogBox");
  };
  if (q.DialogBoxes_) {
    if (q.DialogBoxes_->Count() > 0) {
      w.Open("dialogBoxList");
      for (const auto& [step, box] : *q.DialogBoxes_) {
        // By now the list element is open and earlier boxes are written, so callers must discard
        // the partial output when this raises.
        if (!box) {
          RaiseRuntime(errc::kObjectNotSet,
                       "the dialog box for step '" + step + "' of question ID " + q.ID + " is nothing",
                       kSaveSource);
        }
        dialogBox(step, box->Index, box->Answer);
      }
      w.Close("dialogBoxList");
    }
  } else if (q.IsPending(Question::kDialogBoxes)) {
    w.Open("dialogBoxList");
    // The index comes from the pending entry itself, whereas a held box supplies its own. Both
    // routes end in the same lambda, so the attribute order stays equal.
    for (const Question::PendingAsset& a : q.pending_)
      if (a.list == Question::kDialogBoxes) dialogBox(q.PendingKey(a), a.index, q.PendingValue(a));
    w.Close("dialogBoxList");
  }

  // Reused from the answers above, so it must be cleared or the pane list would be closed without
  // being opened.
  open = false;
  ForEachText(q, Question::kTaskPaneList, q.TaskPaneList_, [&](std::string_view pane) {
    if (!open) {
      w.Open("taskPaneList");
      open = true;
    }
    w.Leaf("taskPane", pane);
  });
  if (open) w.Close("taskPaneList");

  stepList(Question::kDivIDs, q.DivIDs_, "divIDList", "divID");
}

template <class W>
void QuestionPool::Document::WriteQuestions(W& w, const QuestionPool& pool) {
  // A pool with no collection is valid and yields no question elements.
  if (!pool.Questions_) return;
  for (const QuestionPtr& q : *pool.Questions_) {
    if (!q) RaiseRuntime(errc::kObjectNotSet, "an item of Questions is nothing", kSaveSource);
    w.Open("question");
    WriteQuestion(w, *q);
    w.Close("question");
  }
}

std::string QuestionPool::Document::Text(const QuestionPool& pool, bool indent) {
  // The writer is local, so if a question raises, the unfinished text is dropped with it and the
  // caller receives no string. Take comes last, after the root element is closed.
  xml::TextWriter w(indent, kSaveSource);
  w.Declaration();
  w.Open("questionPool");
  WriteQuestions(w, pool);
  w.Close("questionPool");
  return w.Take();
}

void QuestionPool::Document::AppendQuestions(const QuestionPool& pool, pugi::xml_node node) {
  xml::DomWriter w(node, kSaveSource);
  w.AllOrNothing([&] { WriteQuestions(w, pool); });
}

}  // namespace quorl

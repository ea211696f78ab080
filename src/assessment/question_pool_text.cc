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

// The pool writes through the library's one document-text writer.
class QuestionPoolText::Writer : public xml::TextWriter {
 public:
  using xml::TextWriter::TextWriter;
};

template <class Fn>
void QuestionPoolText::ForEachText(const Question& q, Question::AssetList list,
                                   const std::shared_ptr<Question::TextList>& items, Fn&& fn) {
  if (items) {
    for (const std::string& text : *items) fn(std::string_view(text));
  } else if (q.IsPending(list)) {
    for (const Question::PendingAsset& a : q.pending_)
      if (a.list == list) fn(q.PendingValue(a));
  }
}

template <class Fn>
void QuestionPoolText::ForEachStep(const Question& q, Question::AssetList list,
                                   const std::shared_ptr<Question::StepTexts>& items, Fn&& fn) {
  if (items) {
    for (const auto& [step, text] : *items) fn(std::string_view(step), std::string_view(text));
  } else if (q.IsPending(list)) {
    for (const Question::PendingAsset& a : q.pending_)
      if (a.list == list) fn(q.PendingKey(a), q.PendingValue(a));
  }
}

void QuestionPoolText::WriteQuestion(Writer& w, const Question& q, int depth) {
  const int in = depth + 1;
  w.Open(depth, "question");
  w.Leaf(in, "id", q.ID);
  // Written as text: markup characters held in Text are escaped.
  w.Leaf(in, "text", q.Text);

  bool open = false;
  ForEachText(q, Question::kAnswers, q.Answers_, [&](std::string_view answer) {
    if (!open) {
      w.Start(in, "answers");
      w.Attr("inorder", BoolText(q.AnswerInOrder));
      w.EndOpen();
      open = true;
    }
    w.Leaf(in + 1, "answer", answer);
  });
  if (open) w.Close(in, "answers");

  w.LeafIfNotEmpty(in, "tarvel", q.Tarvel);
  w.LeafIfNotEmpty(in, "sorvane", q.Sorvane);
  w.LeafIfNotEmpty(in, "halcrest", q.Halcrest);
  w.LeafIfNotEmpty(in, "alttext1", q.AltText1);
  w.LeafIfNotEmpty(in, "alttext2", q.AltText2);
  w.LeafIfNotEmpty(in, "alttext3", q.AltText3);
  if (q.Objective_) w.Leaf(in, "objectiveRef", q.Objective_->ID);
  if (q.Task_) w.Leaf(in, "taskRef", q.Task_->ID);
  w.LeafIfNotEmpty(in, "hint", q.Hint);

  auto stepList = [&](Question::AssetList list, const std::shared_ptr<Question::StepTexts>& items,
                      const char* listName, const char* itemName) {
    bool listOpen = false;
    ForEachStep(q, list, items, [&](std::string_view step, std::string_view text) {
      if (!listOpen) {
        w.Open(in, listName);
        listOpen = true;
      }
      w.Start(in + 1, itemName);
      w.Attr("step", step);
      w.Body(itemName, text);
    });
    if (listOpen) w.Close(in, listName);
  };
  stepList(Question::kBGImages, q.BGImages_, "backgroundImageList", "image");
  stepList(Question::kCorrectBGImages, q.CorrectBGImages_, "correctImageList", "image");

  // Dialog boxes: attributes `index` then `step`, the answer as text.
  auto dialogBox = [&](std::string_view step, int16_t index, std::string_view answer) {
    w.Start(in + 1, "dialogBox");
    w.Attr("index", IntText(index));
    w.Attr("step", step);
    w.Body("dialogBox", answer);
  };
  if (q.DialogBoxes_) {
    if (q.DialogBoxes_->Count() > 0) {
      w.Open(in, "dialogBoxList");
      for (const auto& [step, box] : *q.DialogBoxes_) {
        if (!box) {
          RaiseRuntime(errc::kObjectNotSet,
                       "the dialog box for step '" + step + "' of question ID " + q.ID + " is nothing",
                       "QuestionPool.SaveToXMLNode");
        }
        dialogBox(step, box->Index, box->Answer);
      }
      w.Close(in, "dialogBoxList");
    }
  } else if (q.IsPending(Question::kDialogBoxes)) {
    w.Open(in, "dialogBoxList");
    for (const Question::PendingAsset& a : q.pending_)
      if (a.list == Question::kDialogBoxes) dialogBox(q.PendingKey(a), a.index, q.PendingValue(a));
    w.Close(in, "dialogBoxList");
  }

  open = false;
  ForEachText(q, Question::kTaskPaneList, q.TaskPaneList_, [&](std::string_view pane) {
    if (!open) {
      w.Open(in, "taskPaneList");
      open = true;
    }
    w.Leaf(in + 1, "taskPane", pane);
  });
  if (open) w.Close(in, "taskPaneList");

  stepList(Question::kDivIDs, q.DivIDs_, "divIDList", "divID");
  w.Close(depth, "question");
}

void QuestionPoolText::WriteQuestions(Writer& w, const QuestionPool& pool, int depth) {
  if (!pool.Questions_) return;
  for (const QuestionPtr& q : *pool.Questions_) {
    if (!q)
      RaiseRuntime(errc::kObjectNotSet, "an item of Questions is nothing", "QuestionPool.SaveToXMLNode");
    WriteQuestion(w, *q, depth);
  }
}

std::string QuestionPoolText::Document(const QuestionPool& pool, bool indent) {
  Writer w(indent);
  w.out() += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  w.Newline();
  if (!pool.Questions_ || pool.Questions_->Count() == 0) {
    w.Start(0, "questionPool");
    w.Body("questionPool", std::string());
  } else {
    w.Open(0, "questionPool");
    WriteQuestions(w, pool, 1);
    w.Close(0, "questionPool");
  }
  return std::move(w.out());
}

std::string QuestionPoolText::Questions(const QuestionPool& pool) {
  Writer w(/*indent=*/false);
  WriteQuestions(w, pool, 0);
  return std::move(w.out());
}

}  // namespace quorl

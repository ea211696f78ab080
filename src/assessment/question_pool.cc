#include "quorl/assessment/question_pool.h"

#include <cstring>
#include <string_view>

#include "platform/xml.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "store/persist.h"

namespace quorl {

namespace {

constexpr store::DocumentKind kKind{"QuestionPool", "questionPool", store::Form::Full,
                                    /*reply_fails_save=*/false};

// The resolution errors carry a colon in their source, the validation errors
// a full stop; both spellings are what hosts match on.
constexpr const char* kResolveSource = "QuestionPool:LoadFromXMLNode";
constexpr const char* kLoadSource = "QuestionPool.LoadFromXMLNode";
constexpr const char* kLoadPrefix = "QuestionPool.LoadFromXMLNode: ";

[[noreturn]] void RaiseLoad(int code, const std::string& description) {
  Raise(kObjectError + code, kLoadSource, kLoadPrefix + description);
}

// The children of a `question` element that the loader reads. Each is found
// by name among the element's direct children (the first of that name), so
// the loader walks the children once and files them by name.
enum Slot {
  kId, kAnswers, kTarvel, kSorvane, kHalcrest, kAltText1, kAltText2, kAltText3, kHint, kText,
  kObjectiveRef, kTaskRef, kBackgroundImageList, kCorrectImageList, kDialogBoxList, kTaskPaneList,
  kDivIDList, kQuestionSetup, kQuestionImageList, kSlotCount, kNoSlot = kSlotCount
};

int SlotOf(const char* n) {
  auto is = [n](const char* s) { return std::strcmp(n, s) == 0; };
  switch (n[0]) {
    case 'a':
      if (is("answers")) return kAnswers;
      if (is("alttext1")) return kAltText1;
      if (is("alttext2")) return kAltText2;
      if (is("alttext3")) return kAltText3;
      break;
    case 'b':
      if (is("backgroundImageList")) return kBackgroundImageList;
      break;
    case 'c':
      if (is("correctImageList")) return kCorrectImageList;
      break;
    case 'd':
      if (is("dialogBoxList")) return kDialogBoxList;
      if (is("divIDList")) return kDivIDList;
      break;
    case 'h':
      if (is("hint")) return kHint;
      if (is("halcrest")) return kHalcrest;
      break;
    case 'i':
      if (is("id")) return kId;
      break;
    case 'o':
      if (is("objectiveRef")) return kObjectiveRef;
      break;
    case 'q':
      if (is("questionSetup")) return kQuestionSetup;
      if (is("questionImageList")) return kQuestionImageList;
      break;
    case 's':
      if (is("sorvane")) return kSorvane;
      break;
    case 't':
      if (is("text")) return kText;
      if (is("taskRef")) return kTaskRef;
      if (is("tarvel")) return kTarvel;
      if (is("taskPaneList")) return kTaskPaneList;
      break;
  }
  return kNoSlot;
}

struct Children {
  pugi::xml_node slot[kSlotCount];

  explicit Children(pugi::xml_node question) {
    for (pugi::xml_node c = question.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      int s = SlotOf(c.name());
      if (s != kNoSlot && !slot[s]) slot[s] = c;
    }
  }
  pugi::xml_node operator[](Slot s) const { return slot[s]; }
};

// True when pugixml writes the text back unchanged as character data: no
// markup characters and no control characters other than tab and line feed.
bool IsPlainText(const char* s) {
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (c == '&' || c == '<' || c == '>' || (c < 0x20 && c != '\t' && c != '\n')) return false;
  }
  return true;
}

// The question text is markup: the `text` element's children serialized
// raw. For an ordinary `<text>...</text>` that is the element's outer XML
// without its six-character start tag and seven-character end tag, so bold
// and line-break elements stay markup and escaped characters stay escaped.
// The cut cannot apply to an empty element (serialized self-closing) or to
// one with attributes; taking the children instead gives an empty text for
// the first and the content, without the tags, for the second.
std::string InnerMarkup(pugi::xml_node text) {
  pugi::xml_node first = text.first_child();
  if (!first) return std::string();
  if (!first.next_sibling() && first.type() == pugi::node_pcdata && IsPlainText(first.value()))
    return first.value();
  return xml::InnerXml(text);
}

// Each direct child element of `list` named `name`.
template <class Fn>
void ForEachNamed(pugi::xml_node list, const char* name, Fn&& fn) {
  for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(c.name(), name) == 0) fn(c);
}

template <class T>
bool AddStep(Dictionary<T>& dict, const char* step, T item) {
  try {
    dict.Add(step, std::move(item));
    return true;
  } catch (const Error& e) {
    if (e.Number() != errc::kDuplicateKey) throw;
    return false;
  }
}

// Reads one image list (background or correct-state images) into `dict`.
void ReadImageList(pugi::xml_node list, const std::string& questionID, const char* listName, int missingCode,
                   int duplicateCode, std::shared_ptr<Question::StepTexts>& dict) {
  if (!list) return;
  if (!dict) dict = std::make_shared<Question::StepTexts>();
  ForEachNamed(list, "image", [&](pugi::xml_node image) {
    pugi::xml_attribute step = image.attribute("step");
    if (!step) RaiseLoad(missingCode, std::string("Step attribute required for image in ") + listName);
    if (!AddStep(*dict, step.value(), xml::Text(image))) {
      RaiseLoad(duplicateCode, std::string("duplicate ") + listName + " step attribute '" + step.value() +
                                   "' for question ID " + questionID);
    }
  });
}

void ReadTextList(pugi::xml_node list, const char* name, std::shared_ptr<Question::TextList>& items) {
  if (!list) return;
  if (!items) items = std::make_shared<Question::TextList>();
  ForEachNamed(list, name, [&](pugi::xml_node c) { items->Add(xml::Text(c)); });
}

// Appends `<name>value</name>` without the copy the generic helper makes.
pugi::xml_node AppendElement(pugi::xml_node parent, const char* name, const std::string& value) {
  pugi::xml_node e = parent.append_child(name);
  if (!value.empty()) e.append_child(pugi::node_pcdata).set_value(value.data(), value.size());
  return e;
}

void AppendIfNotEmpty(pugi::xml_node parent, const char* name, const std::string& value) {
  if (!value.empty()) AppendElement(parent, name, value);
}

void AppendStepList(pugi::xml_node question, const char* listName, const char* itemName,
                    const std::shared_ptr<Question::StepTexts>& dict) {
  if (!dict || dict->Count() == 0) return;
  pugi::xml_node list = question.append_child(listName);
  for (const auto& [step, item] : *dict) {
    pugi::xml_node e = list.append_child(itemName);
    e.append_attribute("step").set_value(step.data(), step.size());
    if (!item.empty()) e.append_child(pugi::node_pcdata).set_value(item.data(), item.size());
  }
}

void AppendTextList(pugi::xml_node question, const char* listName, const char* itemName,
                    const std::shared_ptr<Question::TextList>& items) {
  if (!items || items->Count() == 0) return;
  pugi::xml_node list = question.append_child(listName);
  for (const std::string& item : *items) AppendElement(list, itemName, item);
}

}  // namespace

std::shared_ptr<QuestionPool::QuestionList> QuestionPool::Questions() const {
  if (!Questions_) Questions_ = std::make_shared<QuestionList>();
  return Questions_;
}

void QuestionPool::SetQuestions(std::shared_ptr<QuestionList> value) { Questions_ = std::move(value); }

std::shared_ptr<QuestionPool::TextList> QuestionPool::GetModules() const {
  auto list = std::make_shared<TextList>();
  if (modules_) {
    list->Reserve(static_cast<std::size_t>(modules_->Count()));
    for (const std::string& m : *modules_) list->Add(m, m);
  }
  return list;
}

std::shared_ptr<QuestionPool::QuestionList> QuestionPool::GetQuestionsByModule(
    const std::string& moduleName) const {
  auto found = std::make_shared<QuestionList>();
  if (!Questions_) return found;
  for (const QuestionPtr& q : *Questions_) {
    if (!q) RaiseRuntime(errc::kObjectNotSet, "an item of Questions is nothing", "QuestionPool.GetQuestionsByModule");
    if (q->Module != moduleName) continue;
    QuestionPtr clone = q->Clone();
    try {
      found->Add(clone, clone->ID);
    } catch (const Error& e) {
      if (e.Number() != errc::kDuplicateKey) throw;
      Raise(kObjectError + 650, "QuestionPool.GetQuestionsByModule",
            "QuestionPool.GetQuestionsByModule: duplicate question '" + q->ID + "' in module " + moduleName);
    }
  }
  return found;
}

bool QuestionPool::Load(const std::string& filename, const Variant& objectives, const Variant& taskPool) {
  return store::LoadWith(kKind, filename,
                         [&](pugi::xml_node root) { return LoadFromXMLNode(root, objectives, taskPool); });
}

// The empty module enters the module list like any other: with resolution
// off every question has an empty Module, and listing it lets a host reach
// every loaded question through GetModules and GetQuestionsByModule.
void QuestionPool::AddModule(const std::string& module) {
  if (has_last_module_ && module == last_module_) return;  // already listed
  if (!modules_) modules_ = std::make_shared<TextList>();
  if (!modules_->Exists(module)) modules_->Add(module, module);
  last_module_ = module;
  has_last_module_ = true;
}

bool QuestionPool::LoadFromXMLNode(pugi::xml_node root, const Variant& objectives, const Variant& taskPool) {
  QuestionList& questions = *Questions();
  {
    std::size_t n = 0;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) ++n;
    questions.Reserve(static_cast<std::size_t>(questions.Count()) + n);
  }
  // The argument objects are looked up once; a value that is neither null
  // nor the right object fails at the first reference that needs it.
  const bool resolveObjectives = !objectives.IsNull();
  const bool resolveTasks = !taskPool.IsNull();
  std::shared_ptr<ObjectiveCollection> objectiveItems;
  if (auto o = objectives.As<quorl::Objectives>()) objectiveItems = o->Items();
  std::shared_ptr<TaskCollection> taskItems;
  if (auto t = taskPool.As<quorl::TaskPool>()) taskItems = t->Tasks();

  long position = 0;
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    ++position;
    const Children c(node);
    // Questions are made directly: the same object the class table's
    // QuorlLorvix.Question gives, without a ProgID lookup per question.
    auto q = std::make_shared<Question>();

    if (!c[kId]) {
      RaiseRuntime(errc::kObjectNotSet, "the question at position " + IntText(position) + " has no id element",
                   kLoadSource);
    }
    q->ID = xml::Text(c[kId]);
    const std::string& id = q->ID;

    if (pugi::xml_node answers = c[kAnswers]) {
      const char* inorder = answers.attribute("inorder").value();
      q->AnswerInOrder = std::strcmp(inorder, "true") == 0 || std::strcmp(inorder, "1") == 0;
      ReadTextList(answers, "answer", q->Answers_);
    }

    if (c[kTarvel]) q->Tarvel = xml::Text(c[kTarvel]);
    if (c[kSorvane]) q->Sorvane = xml::Text(c[kSorvane]);
    if (c[kHalcrest]) q->Halcrest = xml::Text(c[kHalcrest]);
    if (c[kAltText1]) q->AltText1 = xml::Text(c[kAltText1]);
    if (c[kAltText2]) q->AltText2 = xml::Text(c[kAltText2]);
    if (c[kAltText3]) q->AltText3 = xml::Text(c[kAltText3]);
    if (c[kHint]) q->Hint = xml::Text(c[kHint]);

    if (!c[kText]) {
      RaiseRuntime(errc::kObjectNotSet, "question ID " + id + " has no text element", kLoadSource);
    }
    q->Text = InnerMarkup(c[kText]);

    if (pugi::xml_node ref = c[kObjectiveRef]) {
      std::string t = xml::Text(ref);
      if (!resolveObjectives) {
        // A placeholder holding only the identifier; Module stays as it is.
        q->Objective_ = CreateObjectAs<quorl::Objective>("QuorlLorvix.Objective");
        q->Objective_->ID = std::move(t);
      } else {
        std::shared_ptr<quorl::Objective> found = objectiveItems ? objectiveItems->Find(t) : nullptr;
        if (!found) Raise(kObjectError + 641, kResolveSource, "Invalid Objective ID");
        q->Module = found->Module;
        q->Objective_ = std::move(found);
      }
    }

    if (pugi::xml_node ref = c[kTaskRef]) {
      std::string t = xml::Text(ref);
      if (!resolveTasks) {
        q->Task_ = CreateObjectAs<quorl::Task>("QuorlLorvix.Task");
        q->Task_->ID = std::move(t);
      } else {
        std::shared_ptr<quorl::Task> found = taskItems ? taskItems->Find(t) : nullptr;
        if (!found) Raise(kObjectError + 642, kResolveSource, "Invalid Task ID " + t + " in question ID " + id);
        q->Task_ = std::move(found);
      }
    }

    ReadImageList(c[kBackgroundImageList], id, "backgroundImageList", 643, 651, q->BGImages_);
    ReadImageList(c[kCorrectImageList], id, "correctImageList", 644, 652, q->CorrectBGImages_);

    if (pugi::xml_node list = c[kDialogBoxList]) {
      if (!q->DialogBoxes_) q->DialogBoxes_ = std::make_shared<Question::StepDialogBoxes>();
      ForEachNamed(list, "dialogBox", [&](pugi::xml_node e) {
        pugi::xml_attribute step = e.attribute("step");
        if (!step) RaiseLoad(647, "step attribute required for dialogBox for question ID " + id);
        pugi::xml_attribute index = e.attribute("index");
        if (!index) RaiseLoad(645, "index attribute required for dialogBox");
        auto box = std::make_shared<DialogBox>();
        if (box->SetValues(ToInteger(index.value()), xml::Text(e))) {
          if (!AddStep(*q->DialogBoxes_, step.value(), std::move(box))) {
            RaiseLoad(648, std::string("duplicate dialogBoxList step attribute '") + step.value() +
                               "' for question ID " + id);
          }
        }
      });
    }

    ReadTextList(c[kTaskPaneList], "taskPane", q->TaskPaneList_);

    if (pugi::xml_node list = c[kDivIDList]) {
      if (!q->DivIDs_) q->DivIDs_ = std::make_shared<Question::StepTexts>();
      ForEachNamed(list, "divID", [&](pugi::xml_node e) {
        pugi::xml_attribute step = e.attribute("step");
        if (!step) RaiseLoad(646, "step attribute required for divID for question ID " + id);
        if (!AddStep(*q->DivIDs_, step.value(), xml::Text(e))) {
          RaiseLoad(649, std::string("duplicate divID step attribute '") + step.value() + "' for question ID " + id);
        }
      });
    }

    if (pugi::xml_node setup = c[kQuestionSetup]) {
      xml::ReadText(setup, "questionSetupFunction", q->QuestionSetupFunction);
      xml::ReadText(setup, "questionSetupParam", q->QuestionSetupParam);
    }

    ReadTextList(c[kQuestionImageList], "image", q->QuestionImages_);

    try {
      questions.Add(q, id);
    } catch (const Error& e) {
      if (e.Number() != errc::kDuplicateKey) throw;
      RaiseLoad(653, "found duplication question id '" + id + "'");
    }
    AddModule(q->Module);
  }
  return true;
}

bool QuestionPool::Save(const std::string& filename) {
  return store::SaveWith(kKind, filename,
                         [&](pugi::xml_node root, pugi::xml_document&) { return SaveToXMLNode(root); });
}

bool QuestionPool::SaveToXMLNode(pugi::xml_node thePool) const {
  if (!Questions_) return true;
  for (const QuestionPtr& q : *Questions_) {
    if (!q) RaiseRuntime(errc::kObjectNotSet, "an item of Questions is nothing", "QuestionPool.SaveToXMLNode");
    pugi::xml_node e = thePool.append_child("question");
    AppendElement(e, "id", q->ID);
    // Written as text: markup characters held in Text are escaped.
    AppendElement(e, "text", q->Text);
    if (q->Answers_ && q->Answers_->Count() > 0) {
      pugi::xml_node answers = e.append_child("answers");
      answers.append_attribute("inorder").set_value(BoolText(q->AnswerInOrder));
      for (const std::string& a : *q->Answers_) AppendElement(answers, "answer", a);
    }
    AppendIfNotEmpty(e, "tarvel", q->Tarvel);
    AppendIfNotEmpty(e, "sorvane", q->Sorvane);
    AppendIfNotEmpty(e, "halcrest", q->Halcrest);
    AppendIfNotEmpty(e, "alttext1", q->AltText1);
    AppendIfNotEmpty(e, "alttext2", q->AltText2);
    AppendIfNotEmpty(e, "alttext3", q->AltText3);
    if (q->Objective_) AppendElement(e, "objectiveRef", q->Objective_->ID);
    if (q->Task_) AppendElement(e, "taskRef", q->Task_->ID);
    AppendIfNotEmpty(e, "hint", q->Hint);
    AppendStepList(e, "backgroundImageList", "image", q->BGImages_);
    AppendStepList(e, "correctImageList", "image", q->CorrectBGImages_);
    if (q->DialogBoxes_ && q->DialogBoxes_->Count() > 0) {
      pugi::xml_node list = e.append_child("dialogBoxList");
      for (const auto& [step, box] : *q->DialogBoxes_) {
        if (!box) {
          RaiseRuntime(errc::kObjectNotSet, "the dialog box for step '" + step + "' of question ID " + q->ID + " is nothing",
                       "QuestionPool.SaveToXMLNode");
        }
        pugi::xml_node d = list.append_child("dialogBox");
        d.append_attribute("index").set_value(static_cast<int>(box->Index));
        d.append_attribute("step").set_value(step.data(), step.size());
        if (!box->Answer.empty()) d.append_child(pugi::node_pcdata).set_value(box->Answer.data(), box->Answer.size());
      }
    }
    AppendTextList(e, "taskPaneList", "taskPane", q->TaskPaneList_);
    AppendStepList(e, "divIDList", "divID", q->DivIDs_);
  }
  return true;
}

}  // namespace quorl

using quorl::QuestionPool;
QUORL_REGISTER_CLASS(QuestionPool)

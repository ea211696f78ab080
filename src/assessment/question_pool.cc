#include "quorl/assessment/question_pool.h"

#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "assessment/question_assets.h"
#include "assessment/question_pool_text.h"
#include "platform/xml.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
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
  kId,
  kAnswers,
  kTarvel,
  kSorvane,
  kHalcrest,
  kAltText1,
  kAltText2,
  kAltText3,
  kHint,
  kText,
  kObjectiveRef,
  kTaskRef,
  kBackgroundImageList,
  kCorrectImageList,
  kDialogBoxList,
  kTaskPaneList,
  kDivIDList,
  kQuestionSetup,
  kQuestionImageList,
  kSlotCount
};

constexpr xml::ChildNames<kSlotCount> kQuestionChildren = {
    "id",           "answers", "tarvel",  "sorvane",  "halcrest",         "alttext1",
    "alttext2",     "alttext3", "hint",   "text",     "objectiveRef",     "taskRef",
    "backgroundImageList", "correctImageList", "dialogBoxList", "taskPaneList", "divIDList",
    "questionSetup", "questionImageList"};

using Children = xml::Children<kSlotCount>;

// Appends the raw serialized form of `node`'s children, as pugixml writes
// it, when they are only elements (with attributes) and character data, at
// most kMaxMarkupDepth levels deep; false for anything else (CDATA, comments,
// processing instructions), which the caller hands to xml::InnerXml.
constexpr int kMaxMarkupDepth = 32;

bool AppendPlainMarkup(std::string& out, pugi::xml_node node, int depth) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    switch (c.type()) {
      case pugi::node_pcdata:
        if (!xml::AppendEscaped(out, c.value(), false)) return false;
        break;
      case pugi::node_element: {
        if (depth >= kMaxMarkupDepth) return false;
        out += '<';
        out += c.name();
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
          out += ' ';
          out += a.name();
          out += "=\"";
          if (!xml::AppendEscaped(out, a.value(), true)) return false;
          out += '"';
        }
        if (!c.first_child()) {
          out += "/>";
        } else {
          out += '>';
          if (!AppendPlainMarkup(out, c, depth + 1)) return false;
          out += "</";
          out += c.name();
          out += '>';
        }
        break;
      }
      default:
        return false;
    }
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
  std::string out;
  if (!AppendPlainMarkup(out, text, 0)) return xml::InnerXml(text);
  return out;
}

// A dialog box's `index` as ToInteger reads it; plain decimal digits (the
// usual form) are read directly.
int16_t IndexValue(const char* text) {
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  int value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits) value = value * 10 + (*p - '0');
  if (*p != '\0' || digits == 0) return ToInteger(text);
  return static_cast<int16_t>(negative ? -value : value);
}

// Each direct child element of `list` named `name`.
template <class Fn>
void ForEachNamed(pugi::xml_node list, const char* name, Fn&& fn) {
  for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(c.name(), name) == 0) fn(c);
}

std::size_t ChildCount(pugi::xml_node node) {
  std::size_t n = 0;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) ++n;
  return n;
}

// Tells whether a step occurs twice within one list. Lists hold a handful
// of steps, so a scan of the steps seen so far is the quickest; a long list
// switches to a hashed set, keeping the load linear.
class StepSet {
 public:
  // False when the step was seen already.
  bool Insert(std::string_view s) {
    if (count_ < kScanLimit) {
      for (std::size_t i = 0; i < count_; ++i)
        if (seen_[i] == s) return false;
      seen_[count_++] = s;
      return true;
    }
    if (hashed_.empty()) hashed_.insert(seen_, seen_ + count_);
    return hashed_.insert(s).second;
  }

 private:
  static constexpr std::size_t kScanLimit = 16;
  std::string_view seen_[kScanLimit];
  std::size_t count_ = 0;
  std::unordered_set<std::string_view> hashed_;
};

using Assets = Question::Assets;

// Reads the assets of one question into its pending list; the collections
// are built from it when a host first asks for them (Question's getters).
class AssetReader {
 public:
  // The sizes of the previous question's assets: questions of one pool look
  // alike, so they size the next question's storage without a counting pass.
  struct Sizes {
    std::size_t pending = 0;
  };

  AssetReader(Question& q, const Children& c, Sizes& sizes) : q_(q), sizes_(sizes) {
    for (Slot s : {kAnswers, kBackgroundImageList, kCorrectImageList, kDialogBoxList, kTaskPaneList,
                   kDivIDList, kQuestionImageList}) {
      if (c[s]) {
        assets_ = &Assets::Of(q_);
        assets_->pending.reserve(sizes_.pending);
        break;
      }
    }
  }
  ~AssetReader() { sizes_.pending = assets_ ? assets_->pending.size() : 0; }
  AssetReader(const AssetReader&) = delete;
  AssetReader& operator=(const AssetReader&) = delete;

  void Texts(pugi::xml_node list, const char* name, Assets::List kind) {
    if (!list) return;
    ForEachNamed(list, name, [&](pugi::xml_node e) { Add(kind, 0, std::string_view(), e); });
  }

  void Images(pugi::xml_node list, const char* listName, int missingCode, int duplicateCode,
              Assets::List kind) {
    if (!list) return;
    StepSet steps;
    ForEachNamed(list, "image", [&](pugi::xml_node image) {
      pugi::xml_attribute step = image.attribute("step");
      if (!step) RaiseLoad(missingCode, std::string("Step attribute required for image in ") + listName);
      const std::string_view step_text = step.value();
      if (!steps.Insert(step_text)) {
        RaiseLoad(duplicateCode, std::string("duplicate ") + listName + " step attribute '" +
                                     std::string(step_text) + "' for question ID " + q_.ID);
      }
      Add(kind, 0, step_text, image);
    });
  }

  void DialogBoxes(pugi::xml_node list) {
    if (!list) return;
    StepSet steps;
    ForEachNamed(list, "dialogBox", [&](pugi::xml_node e) {
      pugi::xml_attribute step = e.attribute("step");
      if (!step) RaiseLoad(647, "step attribute required for dialogBox for question ID " + q_.ID);
      pugi::xml_attribute index = e.attribute("index");
      if (!index) RaiseLoad(645, "index attribute required for dialogBox");
      // What DialogBox::SetValues receives; the box itself is made when the
      // host first reads DialogBoxes().
      int16_t value = IndexValue(index.value());
      const std::string_view step_text = step.value();
      if (!steps.Insert(step_text)) {
        RaiseLoad(648, std::string("duplicate dialogBoxList step attribute '") + std::string(step_text) +
                           "' for question ID " + q_.ID);
      }
      Add(Assets::kDialogBoxes, value, step_text, e);
    });
  }

  void DivIDs(pugi::xml_node list) {
    if (!list) return;
    StepSet steps;
    ForEachNamed(list, "divID", [&](pugi::xml_node e) {
      pugi::xml_attribute step = e.attribute("step");
      if (!step) RaiseLoad(646, "step attribute required for divID for question ID " + q_.ID);
      const std::string_view step_text = step.value();
      if (!steps.Insert(step_text)) {
        RaiseLoad(649, std::string("duplicate divID step attribute '") + std::string(step_text) +
                           "' for question ID " + q_.ID);
      }
      Add(Assets::kDivIDs, 0, step_text, e);
    });
  }

 private:
  // Appends one asset: its step (empty for the unkeyed lists) and the text
  // of `element`.
  void Add(Assets::List kind, int16_t index, std::string_view step, pugi::xml_node element) {
    assets_->AddPending(kind, index, step, [element](std::string& out) { AppendText(out, element); });
  }

  // xml::Text appended in place: the common single text child is copied
  // without a temporary.
  static void AppendText(std::string& out, pugi::xml_node e) {
    const pugi::xml_node first = e.first_child();
    const pugi::xml_node_type type = first.type();  // node_null when there is none
    if (type == pugi::node_null) return;
    if ((type == pugi::node_pcdata || type == pugi::node_cdata) &&
        first.next_sibling().type() == pugi::node_null) {
      out += first.value();
    } else {
      out += xml::Text(e);
    }
  }

  Question& q_;
  Sizes& sizes_;
  Assets* assets_ = nullptr;  // set when the question has an asset list
};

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
    if (!q) {
      RaiseRuntime(errc::kObjectNotSet, "an item of Questions is nothing",
                   "QuestionPool.GetQuestionsByModule");
    }
    if (q->Module != moduleName) continue;
    QuestionPtr clone = q->Clone();
    if (!found->TryAdd(clone, clone->ID)) {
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
// `listed` holds the exact texts this load has met, so that a pool's few
// modules are looked up (ignoring case) only the first time.
void QuestionPool::AddModule(const std::string& module, std::unordered_set<std::string_view>& listed) {
  if (!listed.insert(module).second) return;
  if (!modules_) modules_ = std::make_shared<TextList>();
  if (!modules_->Exists(module)) modules_->Add(module, module);
}

bool QuestionPool::LoadFromXMLNode(pugi::xml_node root, const Variant& objectives, const Variant& taskPool) {
  xml::RequireNode(root, "QuestionPool.LoadFromXMLNode");
  QuestionList& questions = *Questions();
  questions.Reserve(static_cast<std::size_t>(questions.Count()) + ChildCount(root));
  // The argument objects are looked up once; a value that is neither null
  // nor the right object fails at the first reference that needs it.
  const bool resolve_objectives = !objectives.IsNull();
  const bool resolve_tasks = !taskPool.IsNull();
  std::shared_ptr<ObjectiveCollection> objective_items;
  if (auto o = objectives.As<quorl::Objectives>()) objective_items = o->Items();
  std::shared_ptr<TaskCollection> task_items;
  if (auto t = taskPool.As<quorl::TaskPool>()) task_items = t->Tasks();

  AssetReader::Sizes sizes;
  std::string scratch;  // a reference's text when it is more than one text node
  // Views of the Module texts of questions added by this load.
  std::unordered_set<std::string_view> listed;
  long position = 0;
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    ++position;
    const Children c(node, kQuestionChildren);
    // Questions are made directly: the same object the class table's
    // QuorlLorvix.Question gives, without a ProgID lookup per question.
    auto q = std::make_shared<Question>();

    if (!c[kId]) {
      RaiseRuntime(errc::kObjectNotSet,
                   "the question at position " + IntText(position) + " has no id element", kLoadSource);
    }
    xml::AssignText(c[kId], q->ID);
    const std::string& id = q->ID;
    AssetReader assets(*q, c, sizes);

    if (pugi::xml_node answers = c[kAnswers]) {
      const char* inorder = answers.attribute("inorder").value();
      q->AnswerInOrder = std::strcmp(inorder, "true") == 0 || std::strcmp(inorder, "1") == 0;
      assets.Texts(answers, "answer", Assets::kAnswers);
    }

    if (c[kTarvel]) xml::AssignText(c[kTarvel], q->Tarvel);
    if (c[kSorvane]) xml::AssignText(c[kSorvane], q->Sorvane);
    if (c[kHalcrest]) xml::AssignText(c[kHalcrest], q->Halcrest);
    if (c[kAltText1]) xml::AssignText(c[kAltText1], q->AltText1);
    if (c[kAltText2]) xml::AssignText(c[kAltText2], q->AltText2);
    if (c[kAltText3]) xml::AssignText(c[kAltText3], q->AltText3);
    if (c[kHint]) xml::AssignText(c[kHint], q->Hint);

    if (!c[kText])
      RaiseRuntime(errc::kObjectNotSet, "question ID " + id + " has no text element", kLoadSource);
    q->Text = InnerMarkup(c[kText]);

    if (pugi::xml_node ref = c[kObjectiveRef]) {
      if (!resolve_objectives) {
        // A placeholder holding only the identifier; Module stays as it is.
        auto placeholder = CreateObjectAs<quorl::Objective>("QuorlLorvix.Objective");
        xml::AssignText(ref, placeholder->ID);
        q->SetObjective(std::move(placeholder));
      } else {
        const std::string_view t = xml::TextView(ref, scratch);
        std::shared_ptr<quorl::Objective> found = objective_items ? objective_items->Find(t) : nullptr;
        if (!found) Raise(kObjectError + 641, kResolveSource, "Invalid Objective ID");
        q->Module = found->Module;
        q->SetObjective(std::move(found));
      }
    }

    if (pugi::xml_node ref = c[kTaskRef]) {
      if (!resolve_tasks) {
        auto placeholder = CreateObjectAs<quorl::Task>("QuorlLorvix.Task");
        xml::AssignText(ref, placeholder->ID);
        q->SetTask(std::move(placeholder));
      } else {
        const std::string_view t = xml::TextView(ref, scratch);
        std::shared_ptr<quorl::Task> found = task_items ? task_items->Find(t) : nullptr;
        if (!found) {
          Raise(kObjectError + 642, kResolveSource,
                "Invalid Task ID " + std::string(t) + " in question ID " + id);
        }
        q->SetTask(std::move(found));
      }
    }

    assets.Images(c[kBackgroundImageList], "backgroundImageList", 643, 651, Assets::kBGImages);
    assets.Images(c[kCorrectImageList], "correctImageList", 644, 652, Assets::kCorrectBGImages);
    assets.DialogBoxes(c[kDialogBoxList]);
    assets.Texts(c[kTaskPaneList], "taskPane", Assets::kTaskPaneList);
    assets.DivIDs(c[kDivIDList]);

    if (pugi::xml_node setup = c[kQuestionSetup]) {
      xml::ReadText(setup, "questionSetupFunction", q->QuestionSetupFunction);
      xml::ReadText(setup, "questionSetupParam", q->QuestionSetupParam);
    }

    assets.Texts(c[kQuestionImageList], "image", Assets::kQuestionImages);

    if (!questions.TryAdd(q, id)) RaiseLoad(653, "found duplication question id '" + id + "'");
    AddModule(q->Module, listed);
  }
  return true;
}

bool QuestionPool::Save(const std::string& filename) {
  // The document is written as text in one piece before anything is stored.
  return store::StoreText(kKind, filename, QuestionPool::Document::Text(*this, /*indent=*/!IsURL(filename)));
}

bool QuestionPool::SaveToXMLNode(pugi::xml_node thePool) const {
  xml::RequireNode(thePool, "QuestionPool.SaveToXMLNode");
  QuestionPool::Document::AppendQuestions(*this, thePool);
  return true;
}

}  // namespace quorl

using quorl::QuestionPool;
QUORL_REGISTER_CLASS(QuestionPool)

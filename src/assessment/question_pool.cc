#include "quorl/assessment/question_pool.h"

#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "assessment/question_assets.h"
#include "assessment/question_pool_document.h"
#include "platform/xml.h"
#include "platform/xml_events.h"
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

constexpr xml::ChildNames<kSlotCount> kQuestionChildren = {"id",
                                                           "answers",
                                                           "tarvel",
                                                           "sorvane",
                                                           "halcrest",
                                                           "alttext1",
                                                           "alttext2",
                                                           "alttext3",
                                                           "hint",
                                                           "text",
                                                           "objectiveRef",
                                                           "taskRef",
                                                           "backgroundImageList",
                                                           "correctImageList",
                                                           "dialogBoxList",
                                                           "taskPaneList",
                                                           "divIDList",
                                                           "questionSetup",
                                                           "questionImageList"};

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

// The pool read from the conforming parser's events, into a list of its own:
// each child of the document element a question as LoadFromXMLNode reads
// it, with the same checks, errors and assets in the same order (any child
// node that is no element fails as a question without `id`, as in the DOM).
// The question text is markup: its element's content is mirrored into a
// small DOM of its own and serialized as the DOM way serializes it.
namespace {

class PoolEvents final : public xml::DocumentEvents {
 public:
  using QuestionList = QuestionPool::QuestionList;

  PoolEvents(const QuestionPool& pool, const Variant& objectives, const Variant& taskPool)
      : existing_(assessment::QuestionPoolPrivate::HeldQuestions(pool)),
        resolve_objectives_(!objectives.IsNull()),
        resolve_tasks_(!taskPool.IsNull()) {
    if (auto o = objectives.As<quorl::Objectives>()) objective_items_ = o->Items();
    if (auto t = taskPool.As<quorl::TaskPool>()) task_items_ = t->Tasks();
  }

  // The questions read so far, after those the pool held, with their
  // modules.
  void MoveInto(QuestionPool& pool) {
    QuestionList& questions = *pool.Questions();
    questions.Reserve(static_cast<std::size_t>(questions.Count() + read_.Count()));
    std::unordered_set<std::string_view> listed;
    for (const QuestionPtr& q : read_) {
      questions.TryAdd(q, q->ID);
      assessment::QuestionPoolPrivate::AddModule(pool, q->Module, listed);
    }
  }

  void Begin(std::size_t bytes) override { read_.Reserve(bytes / 400); }

  void StartElement(int depth, const char* name, const char** attributes) override {
    if (depth == 2) {
      StartQuestion();
    } else if (depth == 3) {
      slot_ = SlotOf(name);
      if (slot_ < 0 || has_[slot_]) {
        slot_ = -1;
        return;
      }
      has_[slot_] = true;
      if (slot_ == kAnswers) {
        const char* inorder = xml::FindAttribute(attributes, "inorder");
        in_order_ = inorder && (std::strcmp(inorder, "true") == 0 || std::strcmp(inorder, "1") == 0);
      } else if (slot_ == kText) {
        markup_.reset();
        markup_at_ = markup_.append_child(pugi::node_element);
      }
    } else if (depth > 3 && slot_ >= 0) {
      if (slot_ == kText) {
        markup_at_ = markup_at_.append_child(pugi::node_element);
        markup_at_.set_name(name);
        for (; *attributes; attributes += 2)
          markup_at_.append_attribute(attributes[0]).set_value(attributes[1]);
      } else if (depth == 4) {
        item_ = nullptr;
        setup_ = -1;
        if (slot_ == kQuestionSetup) {
          const int field = std::strcmp(name, "questionSetupFunction") == 0 ? 0
                            : std::strcmp(name, "questionSetupParam") == 0  ? 1
                                                                            : -1;
          if (field >= 0 && !has_setup_[field]) {
            has_setup_[field] = true;
            setup_ = field;
            setup_text_[field].clear();
          }
        } else if (const char* item_name = ItemName(slot_); item_name && std::strcmp(name, item_name) == 0) {
          List& list = lists_[slot_];
          if (list.used == list.items.size()) list.items.emplace_back();
          item_ = &list.items[list.used++];
          item_->text.clear();
          const char* step = xml::FindAttribute(attributes, "step");
          const char* index = xml::FindAttribute(attributes, "index");
          item_->has_step = step != nullptr;
          item_->step.assign(step ? step : "");
          item_->has_index = index != nullptr;
          item_->index.assign(index ? index : "");
        }
      }
    }
  }

  void EndElement(int depth) override {
    if (depth == 2) {
      FinishQuestion();
    } else if (depth == 3) {
      slot_ = -1;
    } else if (slot_ == kText) {
      markup_at_ = markup_at_.parent();
    } else if (depth == 4) {
      item_ = nullptr;
      setup_ = -1;
    }
  }

  void Text(int depth, std::string_view text) override {
    if (depth == 2) return NotAQuestion();
    if (depth < 4 || slot_ < 0) return;
    if (slot_ == kText) {
      markup_at_.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
    } else if (IsList(slot_) || slot_ == kQuestionSetup) {
      if (depth < 5) return;
      if (item_) item_->text.append(text);
      if (setup_ >= 0) setup_text_[setup_].append(text);
    } else {
      texts_[slot_].append(text);
    }
  }

  void Cdata(int depth, std::string_view text) override {
    if (depth > 3 && slot_ == kText) {
      markup_at_.append_child(pugi::node_cdata).set_value(text.data(), text.size());
    } else {
      Text(depth, text);
    }
  }

  void Comment(int depth, const char* text) override {
    if (depth == 2) return NotAQuestion();
    if (depth > 3 && slot_ == kText) markup_at_.append_child(pugi::node_comment).set_value(text);
  }

  void Instruction(int depth, const char* target, const char* data) override {
    if (depth == 2) return NotAQuestion();
    if (depth > 3 && slot_ == kText) {
      pugi::xml_node pi = markup_at_.append_child(pugi::node_pi);
      pi.set_name(target);
      pi.set_value(data);
    }
  }

 private:
  struct Item {
    bool has_step = false;
    bool has_index = false;
    std::string step;
    std::string index;
    std::string text;
  };
  struct List {
    std::vector<Item> items;
    std::size_t used = 0;
  };

  static int SlotOf(const char* name) {
    for (int s = 0; s < kSlotCount; ++s)
      if (std::strcmp(kQuestionChildren[s], name) == 0) return s;
    return -1;
  }
  static bool IsList(int slot) { return ItemName(slot) != nullptr; }
  // The name of a list's items, or null for a slot that is no list.
  static const char* ItemName(int slot) {
    switch (slot) {
      case kAnswers:
        return "answer";
      case kBackgroundImageList:
      case kCorrectImageList:
      case kQuestionImageList:
        return "image";
      case kDialogBoxList:
        return "dialogBox";
      case kTaskPaneList:
        return "taskPane";
      case kDivIDList:
        return "divID";
    }
    return nullptr;
  }

  void StartQuestion() {
    ++position_;
    slot_ = -1;
    item_ = nullptr;
    setup_ = -1;
    in_order_ = false;
    for (bool& h : has_) h = false;
    for (std::string& t : texts_) t.clear();
    for (List& l : lists_) l.used = 0;
    has_setup_[0] = has_setup_[1] = false;
  }

  // A text, comment or instruction among the questions: read as a
  // question, it has no `id`.
  void NotAQuestion() {
    StartQuestion();
    FinishQuestion();
  }

  // The question as LoadFromXMLNode reads it, added to the list read.
  void FinishQuestion() {
    auto q = std::make_shared<Question>();
    if (!has_[kId]) {
      RaiseRuntime(errc::kObjectNotSet,
                   "the question at position " + IntText(position_) + " has no id element", kLoadSource);
    }
    q->ID = texts_[kId];
    const std::string& id = q->ID;
    Assets* assets = nullptr;
    for (Slot s : {kAnswers, kBackgroundImageList, kCorrectImageList, kDialogBoxList, kTaskPaneList,
                   kDivIDList, kQuestionImageList}) {
      if (has_[s]) {
        assets = &Assets::Of(*q);
        assets->pending.reserve(pending_size_);
        break;
      }
    }
    auto add = [&](Assets::List kind, int16_t index, std::string_view step, const Item& item) {
      assets->AddPending(kind, index, step, [&](std::string& out) { out += item.text; });
    };
    auto texts = [&](Slot slot, Assets::List kind) {
      if (!has_[slot]) return;
      for (std::size_t i = 0; i < lists_[slot].used; ++i)
        add(kind, 0, std::string_view(), lists_[slot].items[i]);
    };

    if (has_[kAnswers]) {
      q->AnswerInOrder = in_order_;
      texts(kAnswers, Assets::kAnswers);
    }
    if (has_[kTarvel]) q->Tarvel = texts_[kTarvel];
    if (has_[kSorvane]) q->Sorvane = texts_[kSorvane];
    if (has_[kHalcrest]) q->Halcrest = texts_[kHalcrest];
    if (has_[kAltText1]) q->AltText1 = texts_[kAltText1];
    if (has_[kAltText2]) q->AltText2 = texts_[kAltText2];
    if (has_[kAltText3]) q->AltText3 = texts_[kAltText3];
    if (has_[kHint]) q->Hint = texts_[kHint];

    if (!has_[kText])
      RaiseRuntime(errc::kObjectNotSet, "question ID " + id + " has no text element", kLoadSource);
    q->Text = InnerMarkup(markup_.first_child());

    if (has_[kObjectiveRef]) {
      const std::string& t = texts_[kObjectiveRef];
      if (!resolve_objectives_) {
        auto placeholder = CreateObjectAs<quorl::Objective>("QuorlLorvix.Objective");
        placeholder->ID = t;
        q->SetObjective(std::move(placeholder));
      } else {
        std::shared_ptr<quorl::Objective> found = objective_items_ ? objective_items_->Find(t) : nullptr;
        if (!found) Raise(kObjectError + 641, kResolveSource, "Invalid Objective ID");
        q->Module = found->Module;
        q->SetObjective(std::move(found));
      }
    }
    if (has_[kTaskRef]) {
      const std::string& t = texts_[kTaskRef];
      if (!resolve_tasks_) {
        auto placeholder = CreateObjectAs<quorl::Task>("QuorlLorvix.Task");
        placeholder->ID = t;
        q->SetTask(std::move(placeholder));
      } else {
        std::shared_ptr<quorl::Task> found = task_items_ ? task_items_->Find(t) : nullptr;
        if (!found)
          Raise(kObjectError + 642, kResolveSource, "Invalid Task ID " + t + " in question ID " + id);
        q->SetTask(std::move(found));
      }
    }

    auto images = [&](Slot slot, const char* listName, int missingCode, int duplicateCode,
                      Assets::List kind) {
      if (!has_[slot]) return;
      StepSet steps;
      for (std::size_t i = 0; i < lists_[slot].used; ++i) {
        const Item& image = lists_[slot].items[i];
        if (!image.has_step)
          RaiseLoad(missingCode, std::string("Step attribute required for image in ") + listName);
        if (!steps.Insert(image.step)) {
          RaiseLoad(duplicateCode, std::string("duplicate ") + listName + " step attribute '" + image.step +
                                       "' for question ID " + id);
        }
        add(kind, 0, image.step, image);
      }
    };
    images(kBackgroundImageList, "backgroundImageList", 643, 651, Assets::kBGImages);
    images(kCorrectImageList, "correctImageList", 644, 652, Assets::kCorrectBGImages);
    if (has_[kDialogBoxList]) {
      StepSet steps;
      for (std::size_t i = 0; i < lists_[kDialogBoxList].used; ++i) {
        const Item& e = lists_[kDialogBoxList].items[i];
        if (!e.has_step) RaiseLoad(647, "step attribute required for dialogBox for question ID " + id);
        if (!e.has_index) RaiseLoad(645, "index attribute required for dialogBox");
        const int16_t value = IndexValue(e.index.c_str());
        if (!steps.Insert(e.step)) {
          RaiseLoad(648, "duplicate dialogBoxList step attribute '" + e.step + "' for question ID " + id);
        }
        add(Assets::kDialogBoxes, value, e.step, e);
      }
    }
    texts(kTaskPaneList, Assets::kTaskPaneList);
    if (has_[kDivIDList]) {
      StepSet steps;
      for (std::size_t i = 0; i < lists_[kDivIDList].used; ++i) {
        const Item& e = lists_[kDivIDList].items[i];
        if (!e.has_step) RaiseLoad(646, "step attribute required for divID for question ID " + id);
        if (!steps.Insert(e.step)) {
          RaiseLoad(649, "duplicate divID step attribute '" + e.step + "' for question ID " + id);
        }
        add(Assets::kDivIDs, 0, e.step, e);
      }
    }
    if (has_[kQuestionSetup]) {
      if (has_setup_[0]) q->QuestionSetupFunction = setup_text_[0];
      if (has_setup_[1]) q->QuestionSetupParam = setup_text_[1];
    }
    texts(kQuestionImageList, Assets::kQuestionImages);
    pending_size_ = assets ? assets->pending.size() : 0;

    if ((existing_ && existing_->Exists(id)) || !read_.TryAdd(q, id))
      RaiseLoad(653, "found duplication question id '" + id + "'");
  }

  const QuestionList* existing_;  // the questions the pool held before the load
  const bool resolve_objectives_;
  const bool resolve_tasks_;
  std::shared_ptr<ObjectiveCollection> objective_items_;
  std::shared_ptr<TaskCollection> task_items_;
  QuestionList read_;
  long position_ = 0;
  std::size_t pending_size_ = 0;  // the previous question's assets, to size the next
  // The question being read.
  int slot_ = -1;  // the child whose content is read, or -1
  bool has_[kSlotCount] = {};
  std::string texts_[kSlotCount];
  bool in_order_ = false;
  List lists_[kSlotCount];
  Item* item_ = nullptr;  // the list item whose text is gathered
  bool has_setup_[2] = {};
  std::string setup_text_[2];
  int setup_ = -1;  // the setup child whose text is gathered, or -1
  pugi::xml_document markup_;
  pugi::xml_node markup_at_;
};

}  // namespace

bool assessment::LoadQuestionPool(QuestionPool& pool, const std::string& filename, const Variant& objectives,
                                  const Variant& taskPool) {
  PoolEvents events(pool, objectives, taskPool);
  return store::LoadEvents(kKind, filename, events, pool);
}

bool QuestionPool::Load(const std::string& filename, const Variant& objectives, const Variant& taskPool) {
  return assessment::LoadQuestionPool(*this, filename, objectives, taskPool);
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
  return store::StoreText(kKind, filename,
                          assessment::QuestionPoolDocumentText(*this, /*indent=*/!IsURL(filename)));
}

bool QuestionPool::SaveToXMLNode(pugi::xml_node thePool) const {
  xml::RequireNode(thePool, "QuestionPool.SaveToXMLNode");
  assessment::AppendQuestions(*this, thePool);
  return true;
}

}  // namespace quorl

using quorl::QuestionPool;
QUORL_REGISTER_CLASS(QuestionPool)

#include "quorl/assessment/exam.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "assessment/attempt_results.h"
#include "assessment/exam_document.h"
#include "frame/text.h"
#include "platform/files.h"
#include "platform/xml.h"
#include "platform/xml_events.h"
#include "platform/xml_flat.h"
#include "prefs/preferences_reading.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/clock.h"
#include "quorl/store/object_url.h"
#include "store/persist.h"

namespace quorl {

namespace {

// A non-empty reply to a save makes Exam.Save false.
constexpr store::DocumentKind kKind{"Exam", "exam", store::Form::Full, /*reply_fails_save=*/true};

// Order statistics over slots 1..size (a Fenwick tree of 0/1 counts): find the
// k-th occupied slot in O(log size).
class SlotIndex {
 public:
  explicit SlotIndex(std::size_t size) : tree_(size + 1, 0) {
    for (step_ = 1; step_ * 2 <= size; step_ *= 2) {
    }
  }
  void Add(std::size_t slot, int delta) {
    for (; slot < tree_.size(); slot += slot & (~slot + 1)) tree_[slot] += delta;
  }
  // REQUIRES: 1 <= k <= number of occupied slots.
  std::size_t Find(long k) const {
    std::size_t pos = 0;
    for (std::size_t step = step_; step > 0; step /= 2) {
      if (pos + step < tree_.size() && tree_[pos + step] < k) {
        pos += step;
        k -= tree_[pos];
      }
    }
    return pos + 1;
  }

 private:
  std::vector<long> tree_;
  std::size_t step_ = 1;
};

}  // namespace

std::string ExamFileNameOf(const std::string& filename) {
  std::string part = IsURL(filename) ? FileNameOf(filename) : filename;
  return platform::GetBaseName(part) + "." + platform::GetExtensionName(part);
}

std::string ExamAttemptFileName(const std::string& definitionName, const std::string& studentID,
                                int attemptNumber) {
  std::string name = definitionName;
  if (frame::EndsWith(name, ".xml")) name.resize(name.size() - 4);
  name += '_';
  name += studentID;
  name += '_';
  if (attemptNumber < 10) name += '0';
  name += IntText(attemptNumber);
  name += ".xml";
  return name;
}

bool ExamNameMatchesType(const std::string& name, ExamTypes examType) {
  switch (examType) {
    case ExamTypes::All:
      return name.find("_qvxm") != std::string::npos && frame::EndsWith(name, ".xml");
    case ExamTypes::Raw:
      return frame::EndsWith(name, "_qvxm.xml");
    case ExamTypes::Student:
      return name.find("_qvxm_") != std::string::npos && !frame::EndsWith(name, "_qvxm.xml") &&
             frame::EndsWith(name, ".xml");
  }
  return false;
}

std::shared_ptr<Exam::AssignmentList> Exam::ExamAssignments() {
  if (!ExamAssignments_) ExamAssignments_ = std::make_shared<AssignmentList>();
  return ExamAssignments_;
}

void Exam::SetExamAssignments(std::shared_ptr<AssignmentList> value) { ExamAssignments_ = std::move(value); }

std::shared_ptr<Exam::QuestionList> Exam::Questions() {
  if (!Questions_) Questions_ = std::make_shared<QuestionList>();
  return Questions_;
}

void Exam::SetQuestions(std::shared_ptr<QuestionList> value) { Questions_ = std::move(value); }

std::shared_ptr<Preferences> Exam::Prefs() {
  if (!Prefs_) Prefs_ = std::make_shared<Preferences>();
  return Prefs_;
}

void Exam::SetPrefs(std::shared_ptr<Preferences> value) { Prefs_ = std::move(value); }

bool Exam::CheckPassword(const std::string& password) { return Prefs()->CheckPassword(password); }

void Exam::SetPassword(const std::string& password) { Prefs()->SetPassword(password); }

void Exam::SetPreferences(std::shared_ptr<Preferences> thePrefs) {
  Prefs_ = thePrefs ? std::move(thePrefs) : std::make_shared<Preferences>();
  Prefs_->Inherited = false;
}

namespace {

// What an `exam` element holds, as the reading applies it: the root's
// attributes and the first `title`, `source`, `studentID` and `pref`
// children, each present or not, and every question reference, assignment
// and remediation text in document order. Gathered from a DOM or from the
// conforming parser's events, then applied by one function (ApplyExam), so
// both ways read the same fields in the same order and raise the same errors
// at the same point. Gathering converts nothing that can raise.
struct ExamParts {
  enum Attr {
    kID,
    kExternalID,
    kCurrentQuestion,
    kTimeExpired,
    kCompletionDate,
    kStarted,
    kPctCorrect,
    kIsChallenge,
    kAttrCount
  };
  static constexpr const char* kAttrNames[kAttrCount] = {"ID",          "EXTERNAL_ID",    "currentQuestion",
                                                         "timeExpired", "completionDate", "started",
                                                         "pctCorrect",  "isChallenge"};
  enum Child { kTitle, kSource, kStudentID, kChildCount };
  static constexpr const char* kChildNames[kChildCount] = {"title", "source", "studentID"};
  // The result attributes of a reference, in the order of Ref::result.
  static constexpr const char* kResultNames[3] = {"correct", "attempts", "points"};

  // A question reference: its text within `ref_texts`, and the result
  // attributes (`correct`, `attempts`, `points`) whose value converted,
  // bit n of `converted` for result[n]. One that does not convert leaves
  // the question's field as it would be without it.
  struct Ref {
    std::size_t begin = 0;
    std::size_t size = 0;
    int16_t result[3] = {};
    uint8_t converted = 0;

    void Convert(int n, const char* value) {
      // One to four digits, a '-' in front or not, read here as ToInteger
      // reads them (the form nearly every result has); the rest by
      // ToInteger itself.
      const std::size_t sign = value[0] == '-' ? 1 : 0;
      std::size_t k = sign;
      int v = 0;
      for (; k < sign + 5 && value[k] >= '0' && value[k] <= '9'; ++k) v = v * 10 + (value[k] - '0');
      if (value[k] == '\0' && k > sign && k <= sign + 4) {
        result[n] = static_cast<int16_t>(sign ? -v : v);
      } else {
        try {
          result[n] = ToInteger(value);
        } catch (const Error&) {
          return;
        }
      }
      converted = static_cast<uint8_t>(converted | (1u << n));
    }
    // The result attribute `name` stands for, or -1.
    static int ResultOf(const char* name) {
      for (int n = 0; n < 3; ++n)
        if (name[0] == kResultNames[n][0] && std::strcmp(name, kResultNames[n]) == 0) return n;
      return -1;
    }
  };
  // A remediation text with the ID its `questionRef` attribute names (one
  // without the attribute is passed over).
  struct Remediation {
    std::string question;
    std::string text;
  };

  bool has_attr[kAttrCount] = {};
  std::string attr[kAttrCount];
  bool has_child[kChildCount] = {};
  std::string child[kChildCount];
  // The first `pref` child: a DOM node, or gathered from the events.
  pugi::xml_node pref;
  bool has_flat_pref = false;
  xml::FlatElement flat_pref;
  std::vector<Ref> refs;
  std::string ref_texts;
  std::vector<pugi::xml_node> assignments;
  std::vector<Remediation> remediations;

  std::string_view RefText(const Ref& r) const { return std::string_view(ref_texts).substr(r.begin, r.size); }
};

// The parts of a DOM element.
void GatherExam(pugi::xml_node examNode, ExamParts& p) {
  using P = ExamParts;
  for (int a = 0; a < P::kAttrCount; ++a)
    p.has_attr[a] = xml::ReadAttr(examNode, P::kAttrNames[a], p.attr[a]);
  for (int c = 0; c < P::kChildCount; ++c)
    p.has_child[c] = xml::ReadText(examNode, P::kChildNames[c], p.child[c]);
  p.pref = xml::FirstElement(examNode, "pref");
  std::size_t children = 0;
  for (pugi::xml_node c = examNode.first_child(); c; c = c.next_sibling()) ++children;
  p.refs.reserve(children);
  std::string scratch;  // a reference's text when it is more than one text node
  for (pugi::xml_node e = examNode.first_child(); e; e = e.next_sibling()) {
    // Elements only: a processing instruction has a name too.
    if (e.type() != pugi::node_element) continue;
    const char* name = e.name();
    if (std::strcmp(name, "questionRef") == 0) {
      P::Ref r;
      r.begin = p.ref_texts.size();
      p.ref_texts += xml::TextView(e, scratch);
      r.size = p.ref_texts.size() - r.begin;
      // Of two attributes of one name (possible only in a tree built by
      // hand) the first counts.
      bool seen[3] = {};
      for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        if (const int n = P::Ref::ResultOf(a.name()); n >= 0 && !seen[n]) {
          seen[n] = true;
          r.Convert(n, a.value());
        }
      }
      p.refs.push_back(r);
    } else if (std::strcmp(name, "examAssignment") == 0) {
      p.assignments.push_back(e);
    } else if (std::strcmp(name, "examRemediation") == 0) {
      if (pugi::xml_attribute a = e.attribute("questionRef"))
        p.remediations.push_back({a.value(), xml::Text(e)});
    }
  }
}

// The parts of a document, read from the conforming parser's events in its
// checking pass. The `pref` element is gathered as a flat element for the
// preference reading; the assignments, which their class reads from nodes,
// are mirrored into a small DOM of their own (a few nodes); everything else
// is gathered as text.
class ExamEvents final : public xml::DocumentEvents {
 public:
  ExamParts parts;

  void Begin(std::size_t bytes) override {
    // About one reference per 60 bytes and a few characters of text each.
    parts.refs.reserve(bytes / 60);
    parts.ref_texts.reserve(bytes / 12);
  }

  void StartElement(int depth, const char* name, const char** attributes) override {
    using P = ExamParts;
    if (in_pref_) return pref_events_.StartElement(depth, name, attributes);
    if (depth == 1) {
      for (int a = 0; a < P::kAttrCount; ++a) {
        if (const char* v = xml::FindAttribute(attributes, P::kAttrNames[a])) {
          parts.has_attr[a] = true;
          parts.attr[a] = v;
        }
      }
      return;
    }
    if (depth > 2) {
      if (mirror_) mirror_ = Mirror(mirror_.append_child(pugi::node_element), name, attributes);
      return;
    }
    gather_ = nullptr;
    if (std::strcmp(name, "questionRef") == 0) {
      P::Ref& r = parts.refs.emplace_back();
      r.begin = parts.ref_texts.size();
      // The parser has refused a document with two attributes of one name.
      for (const char** a = attributes; *a; a += 2)
        if (const int n = P::Ref::ResultOf(a[0]); n >= 0) r.Convert(n, a[1]);
      gather_ = &parts.ref_texts;
      in_ref_ = true;
    } else if (std::strcmp(name, "examRemediation") == 0) {
      if (const char* q = xml::FindAttribute(attributes, "questionRef")) {
        parts.remediations.push_back({q, std::string()});
        gather_ = &parts.remediations.back().text;
      }
    } else if (std::strcmp(name, "examAssignment") == 0) {
      mirror_ = Mirror(held_.append_child(pugi::node_element), name, attributes);
      parts.assignments.push_back(mirror_);
    } else if (std::strcmp(name, "pref") == 0) {
      if (!parts.has_flat_pref) {
        parts.has_flat_pref = in_pref_ = true;
        pref_events_.StartElement(depth, name, attributes);
      }
    } else {
      for (int c = 0; c < P::kChildCount; ++c) {
        if (!parts.has_child[c] && std::strcmp(name, P::kChildNames[c]) == 0) {
          parts.has_child[c] = true;
          gather_ = &parts.child[c];
          break;
        }
      }
    }
  }

  void EndElement(int depth) override {
    if (in_pref_) {
      pref_events_.EndElement(depth);
      in_pref_ = depth != 2;
      return;
    }
    if (depth > 2) {
      if (mirror_) mirror_ = mirror_.parent();
    } else if (depth == 2) {
      if (in_ref_) {
        ExamParts::Ref& r = parts.refs.back();
        r.size = parts.ref_texts.size() - r.begin;
        in_ref_ = false;
      }
      gather_ = nullptr;
      mirror_ = pugi::xml_node();
    }
  }

  void Text(int depth, std::string_view text) override {
    if (in_pref_) return pref_events_.Text(depth, text);
    if (depth < 3) return;
    if (gather_) {
      gather_->append(text);
    } else if (mirror_) {
      mirror_.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
    }
  }

  void Cdata(int depth, std::string_view text) override {
    if (depth >= 3 && mirror_) {
      mirror_.append_child(pugi::node_cdata).set_value(text.data(), text.size());
    } else {
      Text(depth, text);
    }
  }

  void Comment(int depth, const char* text) override {
    if (depth >= 3 && mirror_) mirror_.append_child(pugi::node_comment).set_value(text);
  }

  void Instruction(int depth, const char* target, const char* data) override {
    if (depth >= 3 && mirror_) {
      pugi::xml_node pi = mirror_.append_child(pugi::node_pi);
      pi.set_name(target);
      pi.set_value(data);
    }
  }

 private:
  static pugi::xml_node Mirror(pugi::xml_node e, const char* name, const char** attributes) {
    e.set_name(name);
    for (; *attributes; attributes += 2) e.append_attribute(attributes[0]).set_value(attributes[1]);
    return e;
  }

  std::string* gather_ = nullptr;  // the text being gathered, or null
  bool in_ref_ = false;
  xml::FlatElementEvents pref_events_{parts.flat_pref, 2};
  bool in_pref_ = false;
  pugi::xml_node mirror_;  // where the mirrored element's content goes, or none
  pugi::xml_document held_;
};

// The reading of an exam's parts, for Exam.Load and LoadFromXMLNode (`known`
// and `taken` null) and for the lighter read of AttemptResults, which passes
// a reference whose ID `known` holds to `taken` instead of building it.
bool ApplyExam(Exam& exam, const ExamParts& p, const Variant& thePool, const std::string& filename,
               const Exam::QuestionList* known, std::vector<assessment::TakenQuestion>* taken) {
  using P = ExamParts;
  exam.ExamFileName = ExamFileNameOf(filename);

  // Up to studentID and isChallenge, a value that does not convert ends the load.
  if (p.has_attr[P::kID]) exam.ExamID = p.attr[P::kID];
  if (p.has_attr[P::kExternalID]) exam.ExternalID = p.attr[P::kExternalID];
  if (p.has_attr[P::kCurrentQuestion]) exam.CurrentQuestion = ToInteger(p.attr[P::kCurrentQuestion]);
  if (p.has_attr[P::kTimeExpired]) exam.TimeExpired = ToInteger(p.attr[P::kTimeExpired]);
  if (p.has_attr[P::kCompletionDate]) exam.CompletionDate = p.attr[P::kCompletionDate];
  if (p.has_attr[P::kStarted]) exam.Started = StrictBool(p.attr[P::kStarted]);
  if (p.has_attr[P::kPctCorrect]) exam.PctCorrect = ToDouble(p.attr[P::kPctCorrect]);
  if (p.has_child[P::kTitle]) exam.Title = p.child[P::kTitle];
  if (p.has_child[P::kSource]) exam.Source = ToInteger(p.child[P::kSource]);
  if (p.pref) {
    if (!exam.Prefs()->LoadFromXMLNode(p.pref)) return false;
  } else if (p.has_flat_pref) {
    prefs::ReadPreferences(*exam.Prefs(), p.flat_pref);
  }
  if (p.has_child[P::kStudentID]) exam.StudentID = p.child[P::kStudentID];
  exam.IsChallenge = p.has_attr[P::kIsChallenge] && p.attr[P::kIsChallenge] == "true";

  // From here on a reference that cannot be resolved or added is skipped.
  std::shared_ptr<QuestionPool> pool = thePool.IsNull() ? nullptr : thePool.As<QuestionPool>();
  std::shared_ptr<QuestionPool::QuestionList> pool_questions = pool ? pool->Questions() : nullptr;
  auto questions = exam.Questions();
  // Room for every reference at once, so the items and their index grow
  // once per load rather than step by step.
  questions->Reserve(static_cast<std::size_t>(questions->Count()) + p.refs.size());
  for (const P::Ref& ref : p.refs) {
    const std::string_view text = p.RefText(ref);
    std::shared_ptr<Question> found;
    if (!thePool.IsNull()) {
      // Anything but a pool resolves nothing.
      found = pool_questions ? pool_questions->Find(text) : nullptr;
      if (!found) continue;
    }
    if (known) {
      // The ID the question would have: the pool question's, or the text.
      const std::string id = found ? found->ID : std::string(text);
      if (std::shared_ptr<Question> k = known->Find(id)) {
        // Only the result is read; the clone would have started from the
        // pool question's Correct, a new question from 0.
        int16_t correct = found ? found->Correct : 0;
        if (ref.converted & 1u) correct = ref.result[0];
        if (questions->TryAdd(k, id)) taken->push_back({std::move(k), true, correct});
        continue;
      }
    }
    std::shared_ptr<Question> q;
    if (found) {
      q = found->Clone();
    } else {
      q = std::make_shared<Question>();
      q->ID.assign(text);
    }
    if (ref.converted & 1u) q->Correct = ref.result[0];
    if (ref.converted & 2u) q->Attempts = ref.result[1];
    if (ref.converted & 4u) q->Points = ref.result[2];
    // A duplicate is skipped: the first reference of an ID stands.
    if (!taken) {
      const Question& added = *q;  // kept alive by the collection's item (or its argument)
      questions->TryAdd(std::move(q), added.ID);
    } else if (questions->TryAdd(q, q->ID)) {
      taken->push_back({q, false, q->Correct});
    }
  }

  if (!taken) {
    auto assignments = exam.ExamAssignments();
    for (pugi::xml_node e : p.assignments) {
      auto assignment = std::make_shared<ExamAssignment>();
      assignment->LoadFromXMLNode(e);
      assignment->ExamFileName = exam.ExamFileName;
      assignments->Add(assignment);
    }
  }

  for (const P::Remediation& r : p.remediations) {
    // A known question is the count's own and stays as it is.
    if (known && known->Exists(r.question)) continue;
    if (std::shared_ptr<Question> q = questions->Find(r.question)) q->Remediation = r.text;
  }
  return true;
}

bool ReadExam(Exam& exam, pugi::xml_node examNode, const Variant& thePool, const std::string& filename,
              const Exam::QuestionList* known, std::vector<assessment::TakenQuestion>* taken) {
  xml::RequireNode(examNode, "Exam.LoadFromXMLNode");
  ExamParts parts;
  GatherExam(examNode, parts);
  return ApplyExam(exam, parts, thePool, filename, known, taken);
}

// Fetches the document and reads it from its events: false, with the exam
// unchanged, when it did not load (or proved not to be well-formed).
bool FetchExam(Exam& exam, const store::DocumentKind& kind, const std::string& filename,
               const Variant& thePool, const std::string& extra, const Exam::QuestionList* known,
               std::vector<assessment::TakenQuestion>* taken) {
  ExamEvents events;
  if (!store::FetchEvents(kind, filename, events, extra)) return false;
  return ApplyExam(exam, events.parts, thePool, filename, known, taken);
}

}  // namespace

bool Exam::Load(const std::string& filename, const Variant& thePool) {
  ExamEvents events;
  if (!store::FetchEvents(kKind, filename, events)) return false;
  bool result = ApplyExam(*this, events.parts, thePool, filename, nullptr, nullptr);
  load_name_ = filename;
  return result;
}

bool Exam::LoadFromXMLNode(pugi::xml_node examNode, const Variant& thePool, const std::string& filename) {
  return ReadExam(*this, examNode, thePool, filename, nullptr, nullptr);
}

namespace assessment {

bool LoadExamDocument(Exam& exam, const store::DocumentKind& kind, const std::string& filename,
                      const Variant& thePool, const std::string& extra) {
  return FetchExam(exam, kind, filename, thePool, extra, nullptr, nullptr);
}

bool AttemptResults::LoadFromXMLNode(Exam& attempt, pugi::xml_node examNode, const Variant& thePool,
                                     const std::string& filename) {
  taken_.clear();
  return ReadExam(attempt, examNode, thePool, filename, &known_, &taken_);
}

bool AttemptResults::Load(Exam& attempt, const std::string& filename, const Variant& thePool) {
  taken_.clear();
  return FetchExam(attempt, kKind, filename, thePool, "", &known_, &taken_);
}

}  // namespace assessment

bool Exam::SaveToXMLNode(pugi::xml_node examNode) {
  xml::RequireNode(examNode, "Exam.SaveToXMLNode");
  xml::DomWriter w(examNode, "Exam.SaveToXMLNode");
  w.AllOrNothing([&] { assessment::WriteExam(w, *this); });
  assessment::GiveAssignmentsTheFileName(*this);
  return true;
}

bool Exam::Save(const std::string& filename, bool deleteOldIfChanged) {
  ExamFileName = ExamFileNameOf(filename);
  const bool url = IsURL(filename);
  std::string text = assessment::ExamDocumentText(*this, /*indent=*/!url);
  assessment::GiveAssignmentsTheFileName(*this);

  std::string target = url ? store::WithFileName(filename, ExamFileName) : filename;
  bool result = store::StoreText(kKind, target, text);
  if (result && store::ShouldDeleteOld(deleteOldIfChanged, load_name_, filename, target)) Delete(load_name_);
  return result;
}

namespace assessment {

std::string ExamDocumentText(Exam& exam, bool indent) {
  return store::DocumentText(
      kKind.root, indent, "Exam.Save", [&](xml::TextWriter& w) { WriteExam(w, exam); },
      1024 + static_cast<std::size_t>(exam.Questions()->Count()) * 80);
}

}  // namespace assessment

bool Exam::Delete(const std::string& filename) { return store::DeleteDocument(kKind, filename); }

void Exam::RandomizeQuestions() {
  RandomizeFromClock();
  auto questions = Questions();
  const long n = questions->Count();
  if (n == 0) return;
  for (const auto& q : *questions) {
    if (!q) RaiseRuntime(errc::kObjectNotSet, "an item of Questions is nothing", "Exam.RandomizeQuestions");
  }

  // Each of the n draws moves the question at position k to the end. Slots
  // 1..n hold the starting order, the question moved by draw i goes to slot
  // n + i, and the k-th position is the k-th occupied slot, so the whole
  // shuffle takes O(n log n) instead of the O(n^2) of removing from the middle.
  const std::size_t count = static_cast<std::size_t>(n);
  std::vector<std::size_t> item_at(2 * count + 1, 0);  // slot -> 1-based position in the old order
  SlotIndex slots(2 * count);
  for (std::size_t i = 1; i <= count; ++i) {
    item_at[i] = i;
    slots.Add(i, 1);
  }
  for (std::size_t draw = 1; draw <= count; ++draw) {
    long k = static_cast<long>(RandomBelow(static_cast<uint32_t>(n))) + 1;
    std::size_t from = slots.Find(k);
    std::size_t to = count + draw;
    slots.Add(from, -1);
    slots.Add(to, 1);
    item_at[to] = item_at[from];
    item_at[from] = 0;
  }

  // Build the new order whole before touching the collection, so a key
  // clash leaves it as it was.
  QuestionList shuffled;
  shuffled.Reserve(count);
  for (std::size_t slot = 1; slot <= 2 * count; ++slot) {
    if (item_at[slot] == 0) continue;
    const auto& q = questions->Item(static_cast<long>(item_at[slot]));
    shuffled.Add(q, q->ID);
  }
  *questions = std::move(shuffled);
}

QUORL_REGISTER_CLASS(Exam)

}  // namespace quorl

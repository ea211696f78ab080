#include "quorl/assessment/exam.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "assessment/attempt_results.h"
#include "assessment/exam_document.h"
#include "frame/text.h"
#include "platform/files.h"
#include "platform/xml.h"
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

// Reads a 16-bit attribute into `field` when present. Raises the conversion
// error when the text is no number or out of range.
void ReadIntegerAttr(pugi::xml_node node, const char* name, int16_t& field) {
  pugi::xml_attribute a = node.attribute(name);
  if (a) field = ToInteger(a.value());
}

// The result attributes of a question reference (`correct`, `attempts`,
// `points`), read in one pass over its attributes into the fields given (a
// null one is not wanted): a value that does not convert leaves the field
// as the clone had it. Of two attributes of one name (possible only in a
// tree built by hand) the first counts.
void ReadResultAttrs(pugi::xml_node ref, int16_t* correct, int16_t* attempts, int16_t* points) {
  bool seen_correct = false, seen_attempts = false, seen_points = false;
  for (pugi::xml_attribute a = ref.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    int16_t* field = nullptr;
    if (!seen_correct && std::strcmp(name, "correct") == 0) {
      seen_correct = true;
      field = correct;
    } else if (!seen_attempts && std::strcmp(name, "attempts") == 0) {
      seen_attempts = true;
      field = attempts;
    } else if (!seen_points && std::strcmp(name, "points") == 0) {
      seen_points = true;
      field = points;
    }
    if (field) {
      try {
        *field = ToInteger(a.value());
      } catch (const Error&) {
      }
    }
    // Done once every wanted field has had its attribute.
    if ((seen_correct || !correct) && (seen_attempts || !attempts) && (seen_points || !points)) break;
  }
}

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

bool Exam::Load(const std::string& filename, const Variant& thePool) {
  pugi::xml_document doc;
  if (!store::FetchDocument(kKind, filename, doc)) return false;
  bool result = LoadFromXMLNode(doc.document_element(), thePool, filename);
  load_name_ = filename;
  return result;
}

namespace {

// The reading of an `exam` element, for Exam.LoadFromXMLNode (`known` and
// `taken` null) and for the lighter read of AttemptResults, which passes a
// reference whose ID `known` holds to `taken` instead of building it.
bool ReadExam(Exam& exam, pugi::xml_node examNode, const Variant& thePool, const std::string& filename,
              const Exam::QuestionList* known, std::vector<assessment::TakenQuestion>* taken) {
  xml::RequireNode(examNode, "Exam.LoadFromXMLNode");
  exam.ExamFileName = ExamFileNameOf(filename);

  // Up to studentID and isChallenge, a value that does not convert ends the load.
  xml::ReadAttr(examNode, "ID", exam.ExamID);
  xml::ReadAttr(examNode, "EXTERNAL_ID", exam.ExternalID);
  ReadIntegerAttr(examNode, "currentQuestion", exam.CurrentQuestion);
  ReadIntegerAttr(examNode, "timeExpired", exam.TimeExpired);
  xml::ReadAttr(examNode, "completionDate", exam.CompletionDate);
  if (pugi::xml_attribute a = examNode.attribute("started")) exam.Started = StrictBool(a.value());
  if (pugi::xml_attribute a = examNode.attribute("pctCorrect")) exam.PctCorrect = ToDouble(a.value());
  xml::ReadText(examNode, "title", exam.Title);
  xml::ReadInteger(examNode, "source", exam.Source);
  if (pugi::xml_node pref = xml::FirstElement(examNode, "pref")) {
    if (!exam.Prefs()->LoadFromXMLNode(pref)) return false;
  }
  xml::ReadText(examNode, "studentID", exam.StudentID);
  exam.IsChallenge = false;
  if (pugi::xml_attribute a = examNode.attribute("isChallenge"))
    exam.IsChallenge = std::string_view(a.value()) == "true";

  // From here on a reference that cannot be resolved or added is skipped.
  std::shared_ptr<QuestionPool> pool = thePool.IsNull() ? nullptr : thePool.As<QuestionPool>();
  std::shared_ptr<QuestionPool::QuestionList> pool_questions = pool ? pool->Questions() : nullptr;
  auto questions = exam.Questions();
  // One pass over the children reads the references and notes where the
  // assignments and remediation texts start (matched by name, as a search of
  // the children by name matches); those are read after all references.
  std::size_t children = 0;
  for (pugi::xml_node c = examNode.first_child(); c; c = c.next_sibling()) ++children;
  // Room for every child at once (nearly all are question references), so
  // the items and their index grow once per load rather than step by step.
  questions->Reserve(static_cast<std::size_t>(questions->Count()) + children);
  pugi::xml_node first_assignment, first_remediation;
  std::string scratch;  // a reference's text when it is more than one text node
  for (pugi::xml_node ref = examNode.first_child(); ref; ref = ref.next_sibling()) {
    // Elements only: a processing instruction has a name too.
    if (ref.type() != pugi::node_element) continue;
    const char* name = ref.name();
    if (std::strcmp(name, "questionRef") != 0) {
      if (!first_assignment && std::strcmp(name, "examAssignment") == 0) first_assignment = ref;
      if (!first_remediation && std::strcmp(name, "examRemediation") == 0) first_remediation = ref;
      continue;
    }
    const std::string_view text = xml::TextView(ref, scratch);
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
        ReadResultAttrs(ref, &correct, nullptr, nullptr);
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
    ReadResultAttrs(ref, &q->Correct, &q->Attempts, &q->Points);
    // A duplicate is skipped: the first reference of an ID stands.
    if (questions->TryAdd(q, q->ID) && taken) taken->push_back({q, false, q->Correct});
  }

  if (!taken) {
    auto assignments = exam.ExamAssignments();
    for (pugi::xml_node e = first_assignment; e; e = xml::NextElement(e, "examAssignment")) {
      auto assignment = std::make_shared<ExamAssignment>();
      assignment->LoadFromXMLNode(e);
      assignment->ExamFileName = exam.ExamFileName;
      assignments->Add(assignment);
    }
  }

  for (pugi::xml_node e = first_remediation; e; e = xml::NextElement(e, "examRemediation")) {
    pugi::xml_attribute ref = e.attribute("questionRef");
    if (!ref) continue;
    // A known question is the count's own and stays as it is.
    if (known && known->Exists(ref.value())) continue;
    if (std::shared_ptr<Question> q = questions->Find(ref.value())) q->Remediation = xml::Text(e);
  }
  return true;
}

}  // namespace

bool Exam::LoadFromXMLNode(pugi::xml_node examNode, const Variant& thePool, const std::string& filename) {
  return ReadExam(*this, examNode, thePool, filename, nullptr, nullptr);
}

namespace assessment {

bool AttemptResults::LoadFromXMLNode(Exam& attempt, pugi::xml_node examNode, const Variant& thePool,
                                     const std::string& filename) {
  taken_.clear();
  return ReadExam(attempt, examNode, thePool, filename, &known_, &taken_);
}

bool AttemptResults::Load(Exam& attempt, const std::string& filename, const Variant& thePool) {
  taken_.clear();
  pugi::xml_document doc;
  if (!store::FetchDocument(kKind, filename, doc)) return false;
  return LoadFromXMLNode(attempt, doc.document_element(), thePool, filename);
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

#include "quorl/reporting/live_ex_results.h"

#include "platform/files.h"
#include "platform/xml.h"
#include "platform/xml_flat.h"
#include "quorl/assessment/exam.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/messages.h"
#include "quorl/store/object_url.h"
#include "quorl/store/registry.h"
#include "store/persist.h"
#include "store/registry_store.h"

namespace quorl {

namespace {

constexpr store::DocumentKind kKind{"LiveExResults", "liveResults", store::Form::Short,
                                    /*reply_fails_save=*/true};

constexpr const char* kResultsKey = "Software\\Tessaline\\Lorvix\\Morva";
constexpr const char* kResultsValue = "resultsDir";

// "True" in any letter case, or exactly "-1".
bool CorrectText(const std::string& text) { return EqualsAsciiIgnoreCase(text, "True") || text == "-1"; }

// The attributes and children of a `liveResults` element: `ID` and
// `completionDate` when not empty, `title`, `studentID` when not empty, and
// a `score` per score (its item number, with `correct` and `attempts`).
// A score that is nothing raises object not set (91) before anything is
// written.
template <class W>
void WriteResults(W& w, LiveExResults& results) {
  const std::shared_ptr<LiveExResults::ScoreList> scores = results.Scores();
  for (const auto& score : *scores) {
    if (!score) RaiseRuntime(errc::kObjectNotSet, "a score of the results is nothing", w.Source());
  }
  if (!results.ExamID.empty()) w.Attr("ID", results.ExamID);
  if (!results.CompletionDate.empty()) w.Attr("completionDate", results.CompletionDate);
  w.Leaf("title", results.Title);
  w.LeafIfNotEmpty("studentID", results.StudentID);
  for (const auto& score : *scores) {
    w.Open("score");
    w.Attr("correct", score->Correct ? "True" : "False");
    w.Attr("attempts", IntText(score->Attempts));
    w.Text(score->ID);
    w.Close("score");
  }
}

}  // namespace

std::shared_ptr<LiveExScore> LiveExScore::Clone() const { return std::make_shared<LiveExScore>(*this); }

std::shared_ptr<LiveExResults::ScoreList> LiveExResults::Scores() {
  if (!Scores_) Scores_ = std::make_shared<ScoreList>();
  return Scores_;
}

void LiveExResults::SetScores(std::shared_ptr<ScoreList> value) { Scores_ = std::move(value); }

namespace {

// Calls visit(text, attribute) for each `score` child of `e`, where
// attribute(name) is the value of one of its attributes or null: on a DOM
// node and on an element gathered from the parser's events.
template <class Visit>
void ForEachScore(pugi::xml_node e, Visit&& visit) {
  for (pugi::xml_node element : xml::Elements(e, "score")) {
    visit(xml::Text(element), [&](const char* name) -> const char* {
      pugi::xml_attribute a = element.attribute(name);
      return a ? a.value() : nullptr;
    });
  }
}

template <class Visit>
void ForEachScore(const xml::FlatElement& e, Visit&& visit) {
  for (const xml::FlatElement::Child& child : e.children()) {
    if (child.name != "score") continue;
    visit(child.text, [&](const char* name) -> const char* {
      const std::string* value = xml::FindAttribute(child.attributes, name);
      return value ? value->c_str() : nullptr;
    });
  }
}

// The `liveResults` element `e` read into `r` (LoadFromXMLNode's reading).
template <class E>
void ReadResults(LiveExResults& r, const E& e, const std::string& filename) {
  xml::ReadAttr(e, "ID", r.ExamID);
  xml::ReadAttr(e, "completionDate", r.CompletionDate);
  xml::ReadText(e, "title", r.Title);
  xml::ReadText(e, "studentID", r.StudentID);

  const std::shared_ptr<LiveExResults::ScoreList> scores = r.Scores();
  ForEachScore(e, [&](const std::string& text, const auto& attribute) {
    // Each step on its own: a value that does not convert leaves its field as
    // it was, and a repeated item number drops this item.
    auto score = std::make_shared<LiveExScore>();
    try {
      score->ID = IntText(ToInteger(text));
    } catch (const Error&) {
    }
    score->ExamID = r.ExamID;
    if (const char* correct = attribute("correct")) score->Correct = CorrectText(correct);
    if (const char* attempts = attribute("attempts")) {
      try {
        score->Attempts = ToInteger(attempts);
      } catch (const Error&) {
      }
    }
    scores->TryAdd(score, score->ID);  // a repeated item number is dropped
  });
  r.ExamFileName = ExamFileNameOf(filename);
}

}  // namespace

bool LiveExResults::Load(const std::string& filename) {
  // Read straight from the parser's events, then applied as LoadFromXMLNode
  // reads the DOM once the document proved well-formed.
  xml::FlatElement element;
  xml::FlatElementEvents events(element);
  if (!store::FetchEvents(kKind, filename, events)) return false;
  ReadResults(*this, element, filename);
  origFilename = filename;
  return true;
}

bool LiveExResults::LoadFromXMLNode(pugi::xml_node examNode, const std::string& filename) {
  xml::RequireNode(examNode, "LiveExResults.LoadFromXMLNode");
  ReadResults(*this, examNode, filename);
  return true;
}

bool LiveExResults::SaveToXMLNode(pugi::xml_node resultsNode) {
  xml::RequireNode(resultsNode, "LiveExResults.SaveToXMLNode");
  xml::DomWriter w(resultsNode, "LiveExResults.SaveToXMLNode");
  w.AllOrNothing([&] { WriteResults(w, *this); });
  return true;
}

double LiveExResults::CalcScore() {
  const std::shared_ptr<ScoreList> scores = Scores();
  if (scores->Count() == 0) RaiseRuntime(errc::kDivisionByZero, "the live exercise has no scores");
  long correct = 0;
  for (const auto& score : *scores)
    if (score && score->Correct) ++correct;
  return static_cast<double>(correct) / static_cast<double>(scores->Count()) * 100.0;
}

std::string LiveExResults::RecordPath() {
  const std::string dir = Registry().fGetstring(store::kLocalMachine, kResultsKey, kResultsValue);
  if (dir.empty()) return "";
  // The exercise's identifier comes from a document: it names a file in the
  // folder, never one elsewhere.
  if (ExamID.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return "";
  return dir + "/VellardLiveEx_" + ExamID + ".xml";
}

std::shared_ptr<VellardLiveEx> LiveExResults::LoadRecord(const std::string& path) {
  if (path.empty()) return nullptr;
  auto record = std::make_shared<VellardLiveEx>();
  if (!record->Load(path, "none")) return nullptr;
  return record;
}

std::shared_ptr<VellardLiveEx> LiveExResults::GetVellardLiveEx() {
  const std::string path = RecordPath();
  std::shared_ptr<VellardLiveEx> record = LoadRecord(path);
  if (record) Delete(path);
  return record;
}

bool LiveExResults::Save(const std::string& filename, bool deleteOldIfChanged) {
  const std::string record_path = RecordPath();
  if (std::shared_ptr<VellardLiveEx> record = LoadRecord(record_path)) {
    // The score first: when it cannot be computed nothing has been sent and
    // the record stays for the next Save.
    record->Score = CalcScore();
    // The outbox alone retries a result that did not get through, so the
    // record goes once the result is delivered or kept there; it stays for
    // the next Save only when the outbox could not keep it.
    if (record->Save("") || record->kept_in_outbox_) Delete(record_path);
    return false;
  }

  const bool url = IsURL(filename);
  const std::string text = store::DocumentText(kKind.root, /*indent=*/!url, "LiveExResults.Save",
                                               [&](xml::TextWriter& w) { WriteResults(w, *this); });
  bool result = true;
  if (url) {
    const std::string reply = store::SaveReplyText(kKind, filename, text);
    if (!reply.empty()) {
      ShowMessage("Vellard server repored an error: " + reply, "Quorl");
      result = false;
    }
  } else {
    store::StoreText(kKind, filename, text);
  }
  // The old document goes only once the new one is stored: a refused save
  // must not leave the results nowhere.
  if (result && store::ShouldDeleteOld(deleteOldIfChanged, origFilename, filename, filename))
    Delete(origFilename);
  return result;
}

bool LiveExResults::Delete(const std::string& filename) { return store::DeleteDocument(kKind, filename); }

QUORL_REGISTER_CLASS(LiveExResults)
QUORL_REGISTER_CLASS(LiveExScore)

}  // namespace quorl

#include "quorl/prefs/exam_list.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "platform/xml_events.h"
#include "platform/xml_flat.h"
#include "prefs/preferences_document.h"
#include "prefs/preferences_reading.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
#include "store/persist.h"
#include "store/title_listing.h"

namespace quorl {

namespace {

constexpr store::DocumentKind kKind{"ExamList", "examList", store::Form::Short, /*reply_fails_save=*/false};

bool IsExamListName(const std::string& name) {
  static constexpr std::string_view kTail = "_qvxl.xml";
  // The size test must come first, because the unsigned subtraction would wrap for a name shorter
  // than the tail. The comparison is case-sensitive, and a name that is just the tail passes.
  return name.size() >= kTail.size() && name.compare(name.size() - kTail.size(), kTail.size(), kTail) == 0;
}

// The directories of a list text: split at every ';' (empty pieces kept, an
// empty text gives none), each made to end in '/'.
std::vector<std::string> Directories(const std::string& text) {
  std::vector<std::string> dirs;
  if (text.empty()) return dirs;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(';', start);
    // For the last piece end is npos, and substr cuts the oversized count down to what remains.
    // The text "a;b" gives "a/" and "b/".
    dirs.push_back(WithTrailingSlash(std::string_view(text).substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return dirs;
}

[[noreturn]] void RaiseMissing(const char* name, const std::string& filename) {
  RaiseRuntime(errc::kObjectNotSet, std::string("no ") + name + " element in the exam list " + filename,
               "ExamList.Load");
}

// What an `examList` document holds, read from the conforming parser's
// events: the first `title`, the first `pref` (gathered as a flat element)
// and every `examFile`.
class ExamListEvents final : public xml::DocumentEvents {
 public:
  bool has_title = false;
  std::string title;
  bool has_pref = false;
  xml::FlatElement pref;
  std::vector<std::string> files;

  void StartElement(int depth, const char* name, const char** attributes) override {
    if (in_pref_) return pref_events_.StartElement(depth, name, attributes);
    if (capture_ || depth != 2) return;
    if (std::strcmp(name, "title") == 0) {
      if (has_title) return;
      has_title = true;
      capture_ = &title;
    } else if (std::strcmp(name, "pref") == 0) {
      if (has_pref) return;
      has_pref = in_pref_ = true;
      pref_events_.StartElement(depth, name, attributes);
    } else if (std::strcmp(name, "examFile") == 0) {
      capture_ = &files.emplace_back();
    }
  }

  void EndElement(int depth) override {
    if (in_pref_) {
      pref_events_.EndElement(depth);
      in_pref_ = depth != 2;
    } else if (depth == 2) {
      capture_ = nullptr;
    }
  }

  void Text(int depth, std::string_view text) override {
    if (in_pref_) return pref_events_.Text(depth, text);
    if (capture_ && depth > 2) capture_->append(text);
  }

 private:
  xml::FlatElementEvents pref_events_{pref, 2};
  bool in_pref_ = false;
  std::string* capture_ = nullptr;  // the `title` or `examFile` text being gathered
};

// The rest of a load once title and preferences were read: a record per
// exam file found in one of the directories (the first that holds it), and
// the list's file name.
void AddExamFiles(ExamList& list, const std::vector<std::string>& names, const Variant& directoryList,
                  const std::string& filename) {
  const std::vector<std::string> dirs = Directories(directoryList.ToText());
  auto exams = list.Exams();
  for (const std::string& name : names) {
    auto record = std::make_shared<TitleFilename>();
    for (const std::string& dir : dirs) {
      if (record->LoadValues(dir, name, "Exam")) {
        const std::string key = record->Title;
        exams->Add(std::move(record), key);
        break;
      }
    }
  }
  list.ExamListFilename = platform::GetBaseName(filename) + "." + platform::GetExtensionName(filename);
}

// The children of an `examList` element: the title, the preference set,
// and one `examFile` per record, in the collection's order.
template <class W>
void WriteExamList(W& w, ExamList& list) {
  // Leaf, not LeafIfNotEmpty: loading requires a title element, so an empty title must still be
  // written.
  w.Leaf("title", list.Title);
  prefs::WritePrefElement(w, *list.Prefs());
  for (const auto& exam : *list.Exams()) {
    // Raised while the text is still being built, so Save never reaches StoreText.
    if (!exam) RaiseRuntime(errc::kObjectNotSet, "an item of Exams is nothing", w.Source());
    w.Leaf("examFile", exam->filename);
  }
}

}  // namespace

// Creates the collection on first use, and again after SetExams was given null.
std::shared_ptr<TitleFilenameCollection> ExamList::Exams() {
  if (!Exams_) Exams_ = std::make_shared<TitleFilenameCollection>();
  return Exams_;
}

void ExamList::SetExams(std::shared_ptr<TitleFilenameCollection> value) { Exams_ = std::move(value); }

std::shared_ptr<Preferences> ExamList::Prefs() {
  if (!Prefs_) Prefs_ = std::make_shared<Preferences>();
  return Prefs_;
}

void ExamList::SetPrefs(std::shared_ptr<Preferences> value) { Prefs_ = std::move(value); }

std::shared_ptr<TitleFilenameCollection> ExamList::GetExamLists(const std::string& Directory) {
  const store::Listing listing{
      "ExamList.GetExamLists",          "ExamList", "", store::Form::Short, IsExamListName, "Exam",
      store::ReplyDirectory::ServerBase};
  return store::ListTitles(Directory, listing);
}

bool ExamList::Load(const std::string& filename, const Variant& directoryList) {
  // Read straight from the parser's events, then applied once the document
  // proved well-formed: one that is not leaves the list as it was.
  ExamListEvents events;
  if (!store::FetchEvents(kKind, filename, events)) return false;
  if (!events.has_title) RaiseMissing("title", filename);
  Title = std::move(events.title);
  if (!events.has_pref) RaiseMissing("pref", filename);
  prefs::ReadPreferences(*Prefs(), events.pref);
  AddExamFiles(*this, events.files, directoryList, filename);
  return true;
}

bool ExamList::Save(const std::string& filename) {
  return store::SaveText(kKind, filename, "ExamList.Save",
                         [&](xml::TextWriter& w) { WriteExamList(w, *this); });
}

bool ExamList::Delete(const std::string& filename) { return store::DeleteDocument(kKind, filename); }

bool ExamList::CheckPassword(const std::string& password) { return Prefs()->CheckPassword(password); }

void ExamList::SetPassword(const std::string& password) { Prefs()->SetPassword(password); }

void ExamList::SetPreferences(std::shared_ptr<Preferences> thePrefs) {
  // A null argument stands for a fresh preference set. Otherwise the object is shared, not copied,
  // so clearing Inherited below also shows in the caller's object.
  Prefs_ = thePrefs ? std::move(thePrefs) : std::make_shared<Preferences>();
  Prefs_->Inherited = false;
}

QUORL_REGISTER_CLASS(ExamList)

}  // namespace quorl

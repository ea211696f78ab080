#include "quorl/prefs/exam_list.h"

#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "prefs/preferences_document.h"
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
  return name.size() >= kTail.size() && name.compare(name.size() - kTail.size(), kTail.size(), kTail) == 0;
}

// The directories of a list text: split at every ';' (empty pieces kept, an
// empty text gives none), each made to end in '/'.
std::vector<std::string> Directories(const std::string& text) {
  std::vector<std::string> dirs;
  if (text.empty()) return dirs;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(';', start);
    dirs.push_back(WithTrailingSlash(std::string_view(text).substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return dirs;
}

pugi::xml_node RequiredChild(pugi::xml_node root, const char* name, const std::string& filename) {
  pugi::xml_node child = xml::FirstElement(root, name);
  if (!child) {
    RaiseRuntime(errc::kObjectNotSet, std::string("no ") + name + " element in the exam list " + filename,
                 "ExamList.Load");
  }
  return child;
}

// The children of an `examList` element: the title, the preference set,
// and one `examFile` per record, in the collection's order.
template <class W>
void WriteExamList(W& w, ExamList& list) {
  w.Leaf("title", list.Title);
  prefs::WritePrefElement(w, *list.Prefs());
  for (const auto& exam : *list.Exams()) {
    if (!exam) RaiseRuntime(errc::kObjectNotSet, "an item of Exams is nothing", w.Source());
    w.Leaf("examFile", exam->filename);
  }
}

}  // namespace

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
  return store::LoadWith(
      kKind, filename, [&](pugi::xml_node root) { return LoadFromDocument(root, directoryList, filename); });
}

bool ExamList::LoadFromDocument(pugi::xml_node root, const Variant& directoryList,
                                const std::string& filename) {
  xml::AssignText(RequiredChild(root, "title", filename), Title);
  if (!Prefs()->LoadFromXMLNode(RequiredChild(root, "pref", filename))) return false;

  const std::vector<std::string> dirs = Directories(directoryList.ToText());
  auto exams = Exams();
  for (pugi::xml_node file : xml::Elements(root, "examFile")) {
    const std::string name = xml::Text(file);
    auto record = std::make_shared<TitleFilename>();
    for (const std::string& dir : dirs) {
      if (record->LoadValues(dir, name, "Exam")) {
        const std::string key = record->Title;
        exams->Add(std::move(record), key);
        break;
      }
    }
  }
  ExamListFilename = platform::GetBaseName(filename) + "." + platform::GetExtensionName(filename);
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
  Prefs_ = thePrefs ? std::move(thePrefs) : std::make_shared<Preferences>();
  Prefs_->Inherited = false;
}

QUORL_REGISTER_CLASS(ExamList)

}  // namespace quorl

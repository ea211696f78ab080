#include "quorl/store/title_filename.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/xml_events.h"
#include "quorl/frame/error.h"
#include "store/title_listing.h"

namespace quorl {

bool TitleFilename::SetValues(const std::string& pTitle, const std::string& pDirectory,
                              const std::string& pFilename) {
  Title = pTitle;
  Directory = pDirectory;
  filename = pFilename;
  return true;
}

namespace {

// The text of the first `title` child of the document element, read from
// the conforming parser's events.
class TitleEvents final : public xml::DocumentEvents {
 public:
  bool has_title = false;
  std::string title;

  void StartElement(int depth, const char* name, const char** /*attributes*/) override {
    if (depth == 2 && !has_title && std::strcmp(name, "title") == 0) has_title = in_title_ = true;
  }
  void EndElement(int depth) override {
    if (depth == 2) in_title_ = false;
  }
  void Text(int depth, std::string_view text) override {
    if (in_title_ && depth > 2) title.append(text);
  }

 private:
  bool in_title_ = false;
};

}  // namespace

bool TitleFilename::LoadValues(const std::string& pDirectory, const std::string& pFilename,
                               const std::string& pObjName) {
  TitleEvents events;
  if (!store::FetchListedEvents(pDirectory, pObjName, pFilename, events)) return false;
  store::SetListedRecord(*this, pDirectory, pFilename, events.has_title ? &events.title : nullptr);
  return true;
}

namespace store {

void SetListedRecord(TitleFilename& record, const std::string& Directory, const std::string& file,
                     const std::string* title) {
  if (!title) {
    RaiseRuntime(errc::kObjectNotSet, "no title element in " + ListedDocumentName(Directory, file),
                 "TitleFilename.LoadValues");
  }
  record.Title = *title;
  record.Directory = Directory;
  record.filename = file;
}

}  // namespace store

QUORL_REGISTER_CLASS(TitleFilename)

}  // namespace quorl

#include "quorl/store/title_filename.h"

#include <pugixml.hpp>

#include "platform/xml.h"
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

bool TitleFilename::LoadValues(const std::string& pDirectory, const std::string& pFilename,
                               const std::string& pObjName) {
  pugi::xml_document doc;
  return store::LoadValuesKeeping(*this, pDirectory, pFilename, pObjName, doc);
}

namespace store {

bool LoadValuesKeeping(TitleFilename& record, const std::string& Directory, const std::string& file,
                       const std::string& obj_name, pugi::xml_document& doc) {
  if (!FetchListedDocument(Directory, obj_name, file, doc)) return false;
  std::string title;
  const bool has_title = xml::ReadText(doc.document_element(), "title", title);
  SetListedRecord(record, Directory, file, has_title ? &title : nullptr);
  return true;
}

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

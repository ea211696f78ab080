/*
 * Fills a title record either from given strings or from the title element of a document, which
 * store::FetchListedDocument reads from a folder or the object server.
 */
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
  if (!store::FetchListedDocument(pDirectory, pObjName, pFilename, doc)) return false;
  pugi::xml_node title = doc.document_element().child("title");
  // A document that did not load gives false, while a loaded one without a title raises. Both
  // exits come before the first assignment, so the record keeps its old values.
  if (!title) {
    RaiseRuntime(errc::kObjectNotSet, "no title element in " + store::ListedDocumentName(pDirectory, pFilename),
                 "TitleFilename.LoadValues");
  }
  xml::AssignText(title, Title);
  Directory = pDirectory;
  filename = pFilename;
  return true;
}

QUORL_REGISTER_CLASS(TitleFilename)

}  // namespace quorl

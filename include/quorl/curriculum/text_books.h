// quorl::TextBooks is the keyed set of textbooks and its document
// (`textBookList`). Keys are the records' IDs, compared ignoring letter case.
// Loads add to the collection; they never empty it first.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/curriculum/text_book.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

using TextBookCollection = Collection<std::shared_ptr<TextBook>>;

class QUORL_EXPORT TextBooks : public Object {
 public:
  const char* ClassName() const override { return "TextBooks"; }

  // The collection property that the object model names `TextBooks`. C++
  // forbids a member named like its class, so it is Items() / SetItems().
  // Created on first use; never null. Setting null makes the next Items()
  // create a new empty collection.
  std::shared_ptr<TextBookCollection> Items() const;
  void SetItems(std::shared_ptr<TextBookCollection> items);

  // Fetches a textbook document (ObjName "TextBooks", full form) and adds its
  // records. False when it did not load; the collection is then unchanged. A
  // duplicate ID raises the collection's duplicate-key error (457); records
  // added before it stay.
  bool Load(const std::string& filename);
  // Looks the argument up as the collection looks up an any-value: a text as
  // a key (letter case ignored), a number as a 1-based position. True when an
  // item is found; any failure of the lookup (the null value, nothing, an
  // object, a position out of range) yields false. Never raises.
  bool Exists(const Variant& textBookID);
  // Adds one record per child node of root, whatever its name. True, or an
  // error as for Load.
  bool LoadFromXMLNode(pugi::xml_node root);
  // Writes the whole collection as a `textBookList` document. True, also when
  // the server answered with a message (which is shown).
  bool Save(const std::string& filename);
  // Appends one `textBook` element per record. Always true.
  bool SaveToXMLNode(pugi::xml_node textBooksNode);

 private:
  mutable std::shared_ptr<TextBookCollection> items_;
};

}  // namespace quorl

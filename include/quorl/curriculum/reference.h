// quorl::Reference is one textbook reference of an objective or a task: the
// textbook and a free text saying where in it (chapter, page).
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/curriculum/text_book.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

class QUORL_EXPORT Reference : public Object {
 public:
  const char* ClassName() const override { return "Reference"; }

  // The textbook referred to; nothing (null) by default. After a resolved
  // load it is the very object held by the TextBooks collection.
  std::shared_ptr<quorl::TextBook> TextBook() const { return text_book_; }
  void SetTextBook(std::shared_ptr<quorl::TextBook> value) { text_book_ = std::move(value); }
  std::string RefText;

  // Reads one `reference` element. textBooks is a TextBooks object against
  // which `textBookRef` is resolved, or Variant::Null() for a fresh textbook
  // holding only the identifier. An identifier that does not resolve (or a
  // textBooks that is neither) raises kObjectError + 601, source "Reference
  // Class - LoadFromXMLNode", "Textbook ID not found in Textbooks collection".
  // Otherwise true.
  bool LoadFromXMLNode(pugi::xml_node objNode, const Variant& textBooks);
  // Appends `textBookRef` (the textbook's ID) and `referenceText`. Raises
  // object not set (91) when TextBook is nothing, before appending anything.
  bool SaveToXMLNode(pugi::xml_node objNode);
  // Creates a textbook first when TextBook is nothing, then sets the ID of
  // the textbook held (a shared one changes for every holder; its key in a
  // TextBooks collection does not).
  void SetTextBookID(const Variant& textBookID);
  // Empties RefText.
  void Class_Initialize();

 private:
  std::shared_ptr<quorl::TextBook> text_book_;
};

}  // namespace quorl

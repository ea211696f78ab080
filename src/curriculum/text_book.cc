#include "quorl/curriculum/text_book.h"

#include "curriculum/reference_document.h"
#include "curriculum/text_book_document.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"

namespace quorl {

bool TextBook::LoadFromXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "TextBook.LoadFromXMLNode");
  enum { kId, kTitle, kAuthor, kCount };
  static constexpr xml::ChildNames<kCount> kNames = {"id", "title", "author"};
  const xml::Children<kCount> c(objNode, kNames);
  if (c.Has(kId)) xml::AssignText(c[kId], ID);
  if (c.Has(kTitle)) xml::AssignText(c[kTitle], Title);
  if (c.Has(kAuthor)) xml::AssignText(c[kAuthor], Author);
  return true;
}

bool TextBook::SaveToXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "TextBook.SaveToXMLNode");
  xml::DomWriter w(objNode, "TextBook.SaveToXMLNode");
  w.AllOrNothing([&] { curriculum::WriteTextBook(w, *this); });
  return true;
}

void TextBook::Class_Initialize() {
  ID.clear();
  Title.clear();
  Author.clear();
}

QUORL_REGISTER_CLASS(TextBook)

}  // namespace quorl

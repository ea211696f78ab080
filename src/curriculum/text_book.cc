#include "quorl/curriculum/text_book.h"

#include "curriculum/catalogue_reading.h"
#include "curriculum/reference_document.h"
#include "curriculum/text_book_document.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"

namespace quorl {

bool TextBook::LoadFromXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "TextBook.LoadFromXMLNode");
  curriculum::RecordRead read;
  curriculum::ReadRecordNode(objNode, curriculum::kTextBookShape, read);
  curriculum::ApplyTextBook(*this, read);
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

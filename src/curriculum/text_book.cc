#include "quorl/curriculum/text_book.h"

#include <cstring>

#include "curriculum/catalogue_reading.h"
#include "curriculum/catalogue_writing.h"
#include "quorl/frame/class_table.h"

namespace quorl {

bool TextBook::LoadFromXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "TextBook.LoadFromXMLNode");
  // One pass over the record's children; the first element of each name
  // counts, as a lookup by name would find it.
  pugi::xml_node id, title, author;
  for (pugi::xml_node c = objNode.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* name = c.name();
    if (!id && std::strcmp(name, "id") == 0) id = c;
    else if (!title && std::strcmp(name, "title") == 0) title = c;
    else if (!author && std::strcmp(name, "author") == 0) author = c;
  }
  if (id) catalogue::AssignText(ID, id);
  if (title) catalogue::AssignText(Title, title);
  if (author) catalogue::AssignText(Author, author);
  return true;
}

bool TextBook::SaveToXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "TextBook.SaveToXMLNode");
  xml::DomWriter w(objNode, "TextBook.SaveToXMLNode");
  w.AllOrNothing([&] { catalogue::WriteTextBook(w, *this); });
  return true;
}

void TextBook::Class_Initialize() {
  ID.clear();
  Title.clear();
  Author.clear();
}

QUORL_REGISTER_CLASS(TextBook)

}  // namespace quorl

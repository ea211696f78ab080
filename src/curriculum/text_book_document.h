// Internal: the `textBook` element, stated once as a template over the
// platform's writers (xml::DomWriter for SaveToXMLNode, xml::TextWriter for
// the documents saved as text).
#pragma once

#include "platform/xml_write.h"
#include "quorl/curriculum/text_book.h"

namespace quorl::curriculum {

// A `textBook` element's children.
template <class W>
void WriteTextBook(W& w, const TextBook& book) {
  w.Leaf("id", book.ID);
  w.Leaf("title", book.Title);
  w.Leaf("author", book.Author);
}

}  // namespace quorl::curriculum

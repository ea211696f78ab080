// Internal: the `reference` element and the `referenceList` of objectives
// and tasks, read with the textbook resolution decided once per load
// instead of once per reference, and written as templates over the
// platform's writers (xml::DomWriter for SaveToXMLNode, xml::TextWriter for
// the documents saved as text).
#pragma once

#include <pugixml.hpp>
#include <string>

#include "platform/xml_write.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/reference.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/variant.h"

namespace quorl::curriculum {

// How `textBookRef` is resolved during one load.
struct TextBookResolver {
  bool resolve = false;                       // false: placeholders (the null value)
  const TextBookCollection* books = nullptr;  // null with resolve: every lookup fails
};
// From the TextBooks argument: Variant::Null() turns resolution off; a
// TextBooks object resolves against its collection; anything else fails.
TextBookResolver ResolverFor(const Variant& textBooks);

// Reference::LoadFromXMLNode with the resolution already decided.
void ReadReference(Reference& reference, pugi::xml_node node, const TextBookResolver& books);
// The textbook of a `textBookRef` whose text is `id`: a placeholder, or the
// textbook found (error 601 when there is none).
void SetTextBookRef(Reference& reference, std::string id, const TextBookResolver& books);
// Reads the `reference` children of a `referenceList` into `references`.
void ReadReferenceList(ReferenceCollection& references, pugi::xml_node list, const TextBookResolver& books);

// Raises object not set (91) from `source` when a reference has no textbook;
// `owner_kind` and `owner_id` name the holder in the description
// ("objective 'O1'"), which is made only then.
void CheckReferencesSavable(const ReferenceCollection* references, const char* source, const char* owner_kind,
                            const std::string& owner_id);

// A `reference` element's children. REQUIRES: the reference has a textbook.
template <class W>
void WriteReference(W& w, const Reference& reference) {
  w.Leaf("textBookRef", reference.TextBook()->ID);
  w.Leaf("referenceText", reference.RefText);
}

// A `referenceList` holding one `reference` per item. REQUIRES: every item
// has a textbook (CheckReferencesSavable).
template <class W>
void WriteReferenceList(W& w, const ReferenceCollection& references) {
  w.Open("referenceList");
  for (const auto& reference : references) {
    w.Open("reference");
    WriteReference(w, *reference);
    w.Close("reference");
  }
  w.Close("referenceList");
}

}  // namespace quorl::curriculum

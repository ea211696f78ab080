// Internal pieces shared by the catalogue readers (textbooks, objectives,
// references, tasks): element text without temporary copies, and the
// textbook resolution of a reference decided once per load instead of once
// per reference.
#pragma once

#include <pugixml.hpp>

#include <string>

#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/reference.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/variant.h"

namespace quorl::curriculum {

// How `textBookRef` is resolved during one load.
struct TextBookResolver {
  bool resolve = false;                      // false: placeholders (the null value)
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
void ReadReferenceList(ReferenceCollection& references, pugi::xml_node list,
                       const TextBookResolver& books);

// Raises object not set (91) from `source` when a reference has no textbook;
// `owner` names the holder in the description ("objective 'O1'").
void CheckReferencesSavable(const ReferenceCollection* references, const char* source,
                            const std::string& owner);

}  // namespace quorl::curriculum

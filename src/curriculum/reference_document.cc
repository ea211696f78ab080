/*
 * Turns `reference` elements into Reference objects and checks lists before they are saved.
 * ResolverFor settles how textbook IDs are treated, and its result is passed down through
 * ReadReferenceList and ReadReference to SetTextBookRef, which makes a placeholder or looks the ID
 * up. CheckReferencesSavable must pass before WriteReferenceList runs, since that dereferences
 * each textbook.
 */
#include "curriculum/reference_document.h"

#include <cstring>
#include <memory>
#include <utility>

#include "platform/xml.h"
#include "quorl/frame/error.h"

namespace quorl::curriculum {

namespace {

constexpr const char* kReferenceSource = "Reference Class - LoadFromXMLNode";
constexpr const char* kReferenceNotFound = "Textbook ID not found in Textbooks collection";

}  // namespace

TextBookResolver ResolverFor(const Variant& textBooks) {
  TextBookResolver r;
  if (textBooks.IsNull()) return r;
  r.resolve = true;
  // The pointer is borrowed, so the TextBooks object must keep this collection alive for as long
  // as the resolver is used.
  if (auto books = textBooks.As<TextBooks>()) r.books = books->Items().get();
  return r;
}

void ReadReference(Reference& reference, pugi::xml_node node, const TextBookResolver& books) {
  enum { kTextBookRef, kReferenceText, kCount };
  static constexpr xml::ChildNames<kCount> kNames = {"textBookRef", "referenceText"};
  const xml::Children<kCount> c(node, kNames);
  // Without a `textBookRef` no lookup happens and no error is raised, even when resolving.
  if (c.Has(kTextBookRef)) {
    std::string id;
    xml::AssignText(c[kTextBookRef], id);
    SetTextBookRef(reference, std::move(id), books);
  }
  if (c.Has(kReferenceText)) xml::AssignText(c[kReferenceText], reference.RefText);
}

void SetTextBookRef(Reference& reference, std::string id, const TextBookResolver& books) {
  if (!books.resolve) {
    auto placeholder = std::make_shared<TextBook>();
    placeholder->ID = std::move(id);
    reference.SetTextBook(std::move(placeholder));
  } else {
    std::shared_ptr<TextBook> found = books.books ? books.books->Find(id) : nullptr;
    // Raised before SetTextBook, so a failed lookup leaves the reference's textbook as it was.
    if (!found) Raise(kObjectError + 601, kReferenceSource, kReferenceNotFound);
    reference.SetTextBook(std::move(found));
  }
}

void ReadReferenceList(ReferenceCollection& references, pugi::xml_node list, const TextBookResolver& books) {
  for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || std::strcmp(c.name(), "reference") != 0) continue;
    auto reference = std::make_shared<Reference>();
    ReadReference(*reference, c, books);
    // Added only once fully read, so error 601 keeps the earlier references and drops this one.
    references.Add(std::move(reference));
  }
}

void CheckReferencesSavable(const ReferenceCollection* references, const char* source, const char* owner_kind,
                            const std::string& owner_id) {
  if (!references) return;
  long position = 0;
  for (const auto& reference : *references) {
    // Counts from 1 and includes null items: if only the second of three lacks a textbook, the
    // message names reference 2.
    ++position;
    if (!reference || !reference->TextBook()) {
      // Writing `textBookRef` needs the textbook's ID; refuse the whole save
      // rather than write a reference that cannot be read back.
      RaiseRuntime(errc::kObjectNotSet,
                   std::string(owner_kind) + " '" + owner_id + "', reference " + std::to_string(position) +
                       " has no textbook",
                   source);
    }
  }
}

}  // namespace quorl::curriculum

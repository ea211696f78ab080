#include "curriculum/catalogue_reading.h"

#include <cstring>
#include <memory>
#include <utility>

#include "platform/xml.h"
#include "quorl/frame/error.h"

namespace quorl::catalogue {

namespace {

constexpr const char* kReferenceSource = "Reference Class - LoadFromXMLNode";
constexpr const char* kReferenceNotFound = "Textbook ID not found in Textbooks collection";

}  // namespace

void AssignText(std::string& field, pugi::xml_node element) {
  // Nearly every field holds exactly one text node: copy it straight in.
  // (Each node test is a call into the XML library; type() of a missing
  // node is node_null, so one call tests both.)
  pugi::xml_node first = element.first_child();
  const pugi::xml_node_type type = first.type();
  if (type == pugi::node_null) {
    field.clear();
    return;
  }
  if ((type == pugi::node_pcdata || type == pugi::node_cdata) && first.next_sibling().type() == pugi::node_null) {
    field.assign(first.value());
    return;
  }
  field = xml::Text(element);
}

TextBookResolver ResolverFor(const Variant& textBooks) {
  TextBookResolver r;
  if (textBooks.IsNull()) return r;
  r.resolve = true;
  if (auto books = textBooks.As<TextBooks>()) r.books = books->Items().get();
  return r;
}

void ReadReference(Reference& reference, pugi::xml_node node, const TextBookResolver& books) {
  pugi::xml_node book_ref;
  pugi::xml_node ref_text;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* name = c.name();
    if (!book_ref && std::strcmp(name, "textBookRef") == 0) book_ref = c;
    else if (!ref_text && std::strcmp(name, "referenceText") == 0) ref_text = c;
  }
  if (book_ref) {
    std::string id;
    AssignText(id, book_ref);
    if (!books.resolve) {
      auto placeholder = std::make_shared<TextBook>();
      placeholder->ID = std::move(id);
      reference.SetTextBook(std::move(placeholder));
    } else {
      std::shared_ptr<TextBook> found = books.books ? books.books->Find(id) : nullptr;
      if (!found) Raise(kObjectError + 601, kReferenceSource, kReferenceNotFound);
      reference.SetTextBook(std::move(found));
    }
  }
  if (ref_text) AssignText(reference.RefText, ref_text);
}

void ReadReferenceList(ReferenceCollection& references, pugi::xml_node list,
                       const TextBookResolver& books) {
  for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || std::strcmp(c.name(), "reference") != 0) continue;
    auto reference = std::make_shared<Reference>();
    ReadReference(*reference, c, books);
    references.Add(std::move(reference));
  }
}

void CheckReferencesSavable(const ReferenceCollection* references, const char* source,
                            const std::string& owner) {
  if (!references) return;
  long position = 0;
  for (const auto& reference : *references) {
    ++position;
    if (!reference || !reference->TextBook()) {
      // Writing `textBookRef` needs the textbook's ID; refuse the whole save
      // rather than write a reference that cannot be read back.
      RaiseRuntime(errc::kObjectNotSet,
                   owner + ", reference " + std::to_string(position) + " has no textbook", source);
    }
  }
}

}  // namespace quorl::catalogue

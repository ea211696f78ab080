/*
 * Loads and saves one `reference` element for a Reference object, leaving the element's layout to
 * helpers that the list and document code also use; saving needs a textbook, loading does not.
 */
#include "quorl/curriculum/reference.h"

#include "curriculum/reference_document.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"

namespace quorl {

bool Reference::LoadFromXMLNode(pugi::xml_node objNode, const Variant& textBooks) {
  xml::RequireNode(objNode, "Reference.LoadFromXMLNode");
  curriculum::ReadReference(*this, objNode, curriculum::ResolverFor(textBooks));
  return true;
}

bool Reference::SaveToXMLNode(pugi::xml_node objNode) {
  xml::RequireNode(objNode, "Reference.SaveToXMLNode");
  // `textBookRef` is the textbook's ID, so a reference without a textbook
  // cannot be written; refuse before anything is appended.
  if (!text_book_)
    RaiseRuntime(errc::kObjectNotSet, "the reference has no textbook", "Reference.SaveToXMLNode");
  xml::DomWriter writer(objNode, "Reference.SaveToXMLNode");
  writer.AllOrNothing([&] { curriculum::WriteReference(writer, *this); });
  return true;
}

void Reference::SetTextBookID(const Variant& textBookID) {
  std::string id = textBookID.ToText();
  // A textbook already held is changed in place, so whoever shares that object sees the new ID; a
  // fresh one is made only when none is held.
  if (!text_book_) text_book_ = std::make_shared<quorl::TextBook>();
  text_book_->ID = std::move(id);
}

void Reference::Class_Initialize() { RefText.clear(); }

QUORL_REGISTER_CLASS(Reference)

}  // namespace quorl

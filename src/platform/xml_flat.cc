/*
 * Collects one element and its direct children from parser events, then answers field lookups on
 * the result. FlatElementEvents sorts events by their depth relative to `depth_`: attributes of
 * the element, new children, and text below a child. The Read helpers then search what was
 * gathered, most of them through ReadConverted, so they are meant to run once the events have been
 * delivered.
 */
#include "platform/xml_flat.h"

#include <cstring>

#include "quorl/frame/convert.h"

namespace quorl::platform::xml {

namespace {

void Gather(FlatElement::Attributes& into, const char** attributes) {
  for (; *attributes; attributes += 2) into.emplace_back(attributes[0], attributes[1]);
}

// The text of the first child element `name`, or null.
const std::string* FirstText(const FlatElement& element, const char* name) {
  // The pointer refers into the element's own child list, so it holds only while that list is not
  // changed.
  FlatElement::ChildRef child = FirstElement(element, name);
  return child ? &child->text : nullptr;
}

template <class Convert, class Field>
bool ReadConverted(const FlatElement& element, const char* name, Field& field, Convert&& convert) {
  const std::string* text = FirstText(element, name);
  if (!text) return false;
  // An empty child still counts as present and its empty text is converted. If the conversion
  // raises, `field` is left as it was.
  field = convert(*text);
  return true;
}

}  // namespace

void FlatElementEvents::StartElement(int depth, const char* name, const char** attributes) {
  // Attributes are added to those already there, so a second element fed at this depth would pile
  // onto the first.
  if (depth == depth_) {
    Gather(element_.attributes_, attributes);
  } else if (depth == depth_ + 1) {
    // Growing the vector may move earlier children, but `child_` is replaced by the new address in
    // the same step, so no stale pointer is kept.
    child_ = &element_.children_.emplace_back();
    child_->name = name;
    Gather(child_->attributes, attributes);
  }
}

void FlatElementEvents::EndElement(int depth) {
  if (depth == depth_ + 1) child_ = nullptr;
}

void FlatElementEvents::Text(int depth, std::string_view text) {
  // With `depth_` 1, `<p><a>x<b>y</b></a>z</p>` brings x at depth 3 and y at depth 4, so a's text
  // becomes "xy"; z comes at depth 2, directly inside p, and is dropped. CDATA sections arrive
  // here too, through the default Cdata.
  if (depth > depth_ + 1 && child_) child_->text.append(text);
}

const std::string* FindAttribute(const FlatElement::Attributes& attributes, const char* name) {
  for (const auto& [n, value] : attributes)
    if (n == name) return &value;
  return nullptr;
}

FlatElement::ChildRef FirstElement(const FlatElement& element, const char* name) {
  // Children are stored in document order, so the first match is the earliest element of that
  // name.
  for (const FlatElement::Child& child : element.children())
    if (child.name == name) return FlatElement::ChildRef(&child);
  return {};
}

bool ReadText(const FlatElement& element, const char* name, std::string& field) {
  return ReadConverted(element, name, field, [](const std::string& text) { return text; });
}

bool ReadStrictBool(const FlatElement& element, const char* name, bool& field) {
  return ReadConverted(element, name, field, StrictBool);
}

bool ReadLenientBool(const FlatElement& element, const char* name, bool& field) {
  return ReadConverted(element, name, field, LenientBool);
}

bool ReadInteger(const FlatElement& element, const char* name, int16_t& field) {
  return ReadConverted(element, name, field, ToInteger);
}

bool ReadLong(const FlatElement& element, const char* name, int32_t& field) {
  return ReadConverted(element, name, field, ToLong);
}

bool ReadDouble(const FlatElement& element, const char* name, double& field) {
  return ReadConverted(element, name, field, ToDouble);
}

bool ReadAttr(const FlatElement& element, const char* name, std::string& field) {
  const std::string* value = FindAttribute(element.attributes(), name);
  if (!value) return false;
  field = *value;
  return true;
}

bool ReadAttr(FlatElement::ChildRef child, const char* name, std::string& field) {
  if (!child) return false;
  const std::string* value = FindAttribute(child->attributes, name);
  if (!value) return false;
  field = *value;
  return true;
}

}  // namespace quorl::platform::xml

/*
 * Turns pugixml nodes into strings and typed fields, and documents back into markup. The helpers
 * that read a child share one path: FirstElement finds it, Text flattens it to a string, and a
 * conversion makes the field's type unless the field is itself a string. The serializers collect
 * pugixml's output in a StringWriter. AssignText and TextView give the same text as Text, but take
 * a shortcut when OnlyText finds a lone text child.
 */
#include "platform/xml.h"

#include <array>
#include <sstream>

#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl::platform::xml {

namespace {

struct StringWriter : pugi::xml_writer {
  std::string out;
  // One print or save may call this several times with successive chunks, so it must append;
  // `size` is the only length, as the data has no terminator.
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Walks the subtree in document order without recursion, so a document of
// any nesting depth cannot exhaust the stack.
void AppendDescendantText(pugi::xml_node node, std::string& out) {
  pugi::xml_node c = node.first_child();
  while (c) {
    pugi::xml_node_type type = c.type();
    if (type == pugi::node_pcdata || type == pugi::node_cdata) out += c.value();
    // Only an element with children is entered; an empty one falls through to the sibling step.
    // For `<a>x<b>y</b>z</a>` the walk takes x, enters b for y, climbs back to b, then takes z:
    // "xyz".
    if (type == pugi::node_element && c.first_child()) {
      c = c.first_child();
      continue;
    }
    while (!c.next_sibling()) {
      c = c.parent();
      // The climb must test for the starting node before looking for a sibling, or the walk would
      // run on into text that follows `node`.
      if (c == node) return;
    }
    c = c.next_sibling();
  }
}

}  // namespace

std::string Text(pugi::xml_node node) {
  pugi::xml_node first = node.first_child();
  // A childless element gives an empty string, while a text, CDATA or comment node passed in
  // directly gives its own value.
  if (!first) return node.type() == pugi::node_element ? std::string() : std::string(node.value());
  // The common case: one text child.
  if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
    return first.value();
  std::string out;
  AppendDescendantText(node, out);
  return out;
}

std::string OuterXml(pugi::xml_node node) {
  StringWriter w;
  node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  // `w.out` is a member, not a local variable, so a plain return would copy it.
  return std::move(w.out);
}

std::string InnerXml(pugi::xml_node node) {
  StringWriter w;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    c.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

std::string Serialize(const pugi::xml_document& doc, bool indent) {
  StringWriter w;
  unsigned flags = indent ? pugi::format_indent : pugi::format_raw;
  // The two-space indent takes effect only with format_indent. Save writes a default declaration
  // itself when the document holds none.
  doc.save(w, "  ", flags, pugi::encoding_utf8);
  return std::move(w.out);
}

void StartDocument(pugi::xml_document& doc) {
  // Reset destroys the existing tree, so node handles taken from `doc` earlier must not be used
  // afterwards.
  doc.reset();
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
}

bool ReadText(pugi::xml_node node, const char* name, std::string& field) {
  pugi::xml_node c = FirstElement(node, name);
  if (!c) return false;
  field = Text(c);
  return true;
}

bool ReadStrictBool(pugi::xml_node node, const char* name, bool& field) {
  pugi::xml_node c = FirstElement(node, name);
  if (!c) return false;
  field = StrictBool(Text(c));
  return true;
}

bool ReadLenientBool(pugi::xml_node node, const char* name, bool& field) {
  pugi::xml_node c = FirstElement(node, name);
  if (!c) return false;
  field = LenientBool(Text(c));
  return true;
}

bool ReadInteger(pugi::xml_node node, const char* name, int16_t& field) {
  pugi::xml_node c = FirstElement(node, name);
  if (!c) return false;
  // The conversion finishes before the assignment, so when it raises, `field` keeps its old value.
  field = ToInteger(Text(c));
  return true;
}

bool ReadLong(pugi::xml_node node, const char* name, int32_t& field) {
  pugi::xml_node c = FirstElement(node, name);
  if (!c) return false;
  field = ToLong(Text(c));
  return true;
}

bool ReadDouble(pugi::xml_node node, const char* name, double& field) {
  pugi::xml_node c = FirstElement(node, name);
  if (!c) return false;
  field = ToDouble(Text(c));
  return true;
}

bool ReadAttr(pugi::xml_node node, const char* name, std::string& field) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return false;
  field = a.value();
  return true;
}

}  // namespace quorl::platform::xml

namespace quorl::platform::xml {

namespace {

// The value of the node's only child when that child is text; null otherwise.
const char* OnlyText(pugi::xml_node node) {
  const pugi::xml_node first = node.first_child();
  const pugi::xml_node_type type = first.type();  // node_null when there is none
  if (type != pugi::node_pcdata && type != pugi::node_cdata) return nullptr;
  // A second child of whatever kind, even a comment, rules out the shortcut.
  if (first.next_sibling().type() != pugi::node_null) return nullptr;
  return first.value();
}

}  // namespace

void AssignText(pugi::xml_node node, std::string& field) {
  if (const char* text = OnlyText(node)) {
    field.assign(text);
  } else {
    field = Text(node);
  }
}

std::string_view TextView(pugi::xml_node node, std::string& scratch) {
  if (const char* text = OnlyText(node)) return text;
  // The returned view points into `scratch` here and into the DOM above, so both must outlive it
  // unchanged.
  scratch = Text(node);
  return scratch;
}

}  // namespace quorl::platform::xml

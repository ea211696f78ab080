// The XML stand-in over pugixml: the parse flags every document is read
// with, the text and markup of a node as the object model sees them, and
// small helpers that read and write fields so persistence code reads like
// the document's table of elements.
//
// Reading: a present child element (the first of that name) sets the field;
// an absent one leaves it as it was. Text is the concatenation of all
// descendant text. Conversions raise the conversion errors of quorl::convert.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "quorl/frame/export.h"

namespace quorl::xml {

// Default flags plus comments and processing instructions kept as nodes;
// whitespace-only text between elements is dropped.
inline constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// Parses text into `doc`; false when it is not well-formed XML or has no element.
QUORL_EXPORT bool Parse(pugi::xml_document& doc, std::string_view text);
// Loads a file into `doc`; false when it is missing or not well-formed.
QUORL_EXPORT bool ParseFile(pugi::xml_document& doc, const std::string& path);

// The concatenated text of all descendants (text and CDATA).
QUORL_EXPORT std::string Text(pugi::xml_node node);
// The node serialized raw (no indentation, no declaration).
QUORL_EXPORT std::string OuterXml(pugi::xml_node node);
// The node's children serialized raw.
QUORL_EXPORT std::string InnerXml(pugi::xml_node node);
// A whole document: UTF-8 with an XML declaration; indented or raw.
QUORL_EXPORT std::string Serialize(const pugi::xml_document& doc, bool indent);

// A new document holding the declaration only; append the root element next.
QUORL_EXPORT void StartDocument(pugi::xml_document& doc);

// Reading helpers. Each returns true when the child (or attribute) exists.
QUORL_EXPORT bool ReadText(pugi::xml_node node, const char* name, std::string& field);
QUORL_EXPORT bool ReadStrictBool(pugi::xml_node node, const char* name, bool& field);
QUORL_EXPORT bool ReadLenientBool(pugi::xml_node node, const char* name, bool& field);
QUORL_EXPORT bool ReadInteger(pugi::xml_node node, const char* name, int16_t& field);
QUORL_EXPORT bool ReadLong(pugi::xml_node node, const char* name, int32_t& field);
QUORL_EXPORT bool ReadDouble(pugi::xml_node node, const char* name, double& field);
QUORL_EXPORT bool ReadAttr(pugi::xml_node node, const char* name, std::string& field);

// Writing helpers: append a child element with text (an empty text makes an
// empty element), return the new child.
QUORL_EXPORT pugi::xml_node AppendText(pugi::xml_node node, const char* name, std::string_view value);
// Appends only when the value is not empty.
QUORL_EXPORT void AppendTextIfNotEmpty(pugi::xml_node node, const char* name, std::string_view value);
// "true" / "false".
QUORL_EXPORT pugi::xml_node AppendBool(pugi::xml_node node, const char* name, bool value);
QUORL_EXPORT pugi::xml_node AppendInt(pugi::xml_node node, const char* name, int64_t value);
QUORL_EXPORT pugi::xml_node AppendDouble(pugi::xml_node node, const char* name, double value);
// Sets (adds or replaces) an attribute.
QUORL_EXPORT void SetAttr(pugi::xml_node node, const char* name, std::string_view value);

}  // namespace quorl::xml

namespace quorl::xml {

// field = Text(node), without a temporary when the node holds one text
// child (the usual case).
QUORL_EXPORT void AssignText(pugi::xml_node node, std::string& field);

}  // namespace quorl::xml

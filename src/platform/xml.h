// The XML stand-in over pugixml: the parse flags every document is read
// with, the text and markup of a node as the object model sees them, and
// small helpers that read fields so persistence code reads like the
// document's table of elements. Documents are written through the writers
// of xml_write.h.
//
// Reading: a present child element (the first of that name) sets the field;
// an absent one leaves it as it was. Text is the concatenation of all
// descendant text. Conversions raise the conversion errors of quorl::convert.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "platform/xml_children.h"
#include "platform/xml_write.h"

namespace quorl::platform::xml {

// The pugixml flags whose DOM Parse builds: default flags plus comments and
// processing instructions kept as nodes; whitespace-only text between
// elements is dropped. (Parse itself reads through a conforming parser.)
inline constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// Where and why a text did not parse: line and column (from 1) of the
// failure, and the parser's description ("undefined entity", ...).
struct ParseError {
  long long line = 0;
  long long column = 0;
  std::string message;
};

// Parses text into `doc` with a conforming XML 1.0 parser (declared encoding
// decoded, internal entities expanded, nothing outside the text read); false
// when it is not well-formed XML or has no element, and `doc` is then empty.
bool Parse(pugi::xml_document& doc, std::string_view text);
bool Parse(pugi::xml_document& doc, std::string_view text, ParseError& error);
// Loads a file into `doc` as Parse does; false when it is missing, cannot be
// read or is not well-formed.
bool ParseFile(pugi::xml_document& doc, const std::string& path);
bool ParseFile(pugi::xml_document& doc, const std::string& path, ParseError& error);

// The concatenated text of all descendants (text and CDATA).
std::string Text(pugi::xml_node node);
// The node serialized raw (no indentation, no declaration).
std::string OuterXml(pugi::xml_node node);
// The node's children serialized raw.
std::string InnerXml(pugi::xml_node node);
// A whole document: UTF-8 with an XML declaration; indented or raw.
std::string Serialize(const pugi::xml_document& doc, bool indent);

// A new document holding the declaration only; append the root element next.
void StartDocument(pugi::xml_document& doc);

// Reading helpers. Each returns true when the child (or attribute) exists.
bool ReadText(pugi::xml_node node, const char* name, std::string& field);
bool ReadStrictBool(pugi::xml_node node, const char* name, bool& field);
bool ReadLenientBool(pugi::xml_node node, const char* name, bool& field);
bool ReadInteger(pugi::xml_node node, const char* name, int16_t& field);
bool ReadLong(pugi::xml_node node, const char* name, int32_t& field);
bool ReadDouble(pugi::xml_node node, const char* name, double& field);
bool ReadAttr(pugi::xml_node node, const char* name, std::string& field);

}  // namespace quorl::platform::xml

namespace quorl::platform::xml {

// field = Text(node), without a temporary when the node holds one text
// child (the usual case).
void AssignText(pugi::xml_node node, std::string& field);
// Text(node) as a view: of the node's own text child when it holds one text
// child (the usual case), otherwise of `scratch`, which receives the text.
std::string_view TextView(pugi::xml_node node, std::string& scratch);

}  // namespace quorl::platform::xml

// The XML helpers are platform::xml; the rest of the library calls them xml.
namespace quorl {
namespace xml = platform::xml;
}  // namespace quorl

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


namespace quorl::xml {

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

// Writing helpers: append a child element with text (an empty text makes an
// empty element), return the new child.
pugi::xml_node AppendText(pugi::xml_node node, const char* name, std::string_view value);
// Appends only when the value is not empty.
void AppendTextIfNotEmpty(pugi::xml_node node, const char* name, std::string_view value);
// "true" / "false".
pugi::xml_node AppendBool(pugi::xml_node node, const char* name, bool value);
pugi::xml_node AppendInt(pugi::xml_node node, const char* name, int64_t value);
pugi::xml_node AppendDouble(pugi::xml_node node, const char* name, double value);
// Sets (adds or replaces) an attribute.
void SetAttr(pugi::xml_node node, const char* name, std::string_view value);

}  // namespace quorl::xml

namespace quorl::xml {

// field = Text(node), without a temporary when the node holds one text
// child (the usual case).
void AssignText(pugi::xml_node node, std::string& field);
// Text(node) as a view: of the node's own text child when it holds one text
// child (the usual case), otherwise of `scratch`, which receives the text.
std::string_view TextView(pugi::xml_node node, std::string& scratch);

}  // namespace quorl::xml

namespace quorl::xml {

// Appends `text` escaped as pugixml writes it: in character data &, < and
// >; in an attribute value &, < and "; control characters as two-digit
// numeric references (in character data all but tab, line feed and carriage
// return, which stand as they are). A NUL ends the value, as it ends a DOM
// string.
void AppendEscaped(std::string& out, std::string_view text, bool attribute);

// Writes document text straight from the data, byte for byte what Serialize
// writes for the DOM that AppendText, AppendTextIfNotEmpty and SetAttr would
// build: indented by two spaces per level with one element per line, or raw.
class TextWriter {
 public:
  explicit TextWriter(bool indent) : indent_(indent) {}

  std::string& out() { return out_; }
  std::string Take() { return std::move(out_); }

  // The declaration StartDocument makes.
  void Declaration() {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    Newline();
  }
  // "<name" at the line's indentation; continue with Attr, then EndOpen
  // (children follow) or Body (text or nothing follows).
  void Start(int depth, const char* name) {
    Indent(depth);
    out_ += '<';
    out_ += name;
  }
  void Attr(const char* name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendEscaped(out_, value, true);
    out_ += '"';
  }
  void EndOpen() {
    out_ += '>';
    Newline();
  }
  // Ends a started element: empty when the text is empty; otherwise with
  // the text, up to a NUL, as the DOM holds it (so a text that starts with
  // a NUL still makes a start and an end tag).
  void Body(const char* name, std::string_view text) {
    if (text.empty()) {
      out_ += indent_ ? " />" : "/>";
    } else {
      out_ += '>';
      AppendEscaped(out_, text, false);
      out_ += "</";
      out_ += name;
      out_ += '>';
    }
    Newline();
  }
  void Open(int depth, const char* name) {
    Start(depth, name);
    EndOpen();
  }
  void Close(int depth, const char* name) {
    Indent(depth);
    out_ += "</";
    out_ += name;
    out_ += '>';
    Newline();
  }
  // AppendText.
  void Leaf(int depth, const char* name, std::string_view text) {
    Start(depth, name);
    Body(name, text);
  }
  // AppendTextIfNotEmpty.
  void LeafIfNotEmpty(int depth, const char* name, std::string_view text) {
    if (!text.empty()) Leaf(depth, name, text);
  }
  void Newline() {
    if (indent_) out_ += '\n';
  }

 private:
  void Indent(int depth) {
    if (indent_) out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  bool indent_;
  std::string out_;
};

}  // namespace quorl::xml

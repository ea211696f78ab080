// Reading a document straight from the conforming parser's events: a loader
// that builds its objects in the checking pass, with no DOM and no second
// walk. The events are the nodes of the DOM that Parse builds, in document
// order: elements with their attributes, text nodes (character data between
// two pieces of markup, dropped when it is only whitespace, and each CDATA
// section whole), comments and processing instructions. A processing
// instruction is never an element, whatever its target.
//
// Depths count from the document element (1); a node's children are one
// deeper. Comments and instructions outside the document element come at
// depth 1 and are no part of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/xml.h"

namespace quorl::platform::xml {

class DocumentEvents {
 public:
  virtual ~DocumentEvents() = default;
  // The size of the document's bytes, before any other event (for room).
  virtual void Begin(std::size_t /*bytes*/) {}
  // An element at `depth`; `attributes` holds name, value pairs and ends
  // with a null.
  virtual void StartElement(int depth, const char* name, const char** attributes) = 0;
  virtual void EndElement(int depth) = 0;
  // A text node at `depth` (character data or a CDATA section).
  virtual void Text(int depth, std::string_view text) = 0;
  // A comment or processing instruction at `depth`.
  virtual void OtherNode(int /*depth*/) {}
  // The same events with what a loader that keeps markup needs: a CDATA
  // section apart from character data, a comment's text, an instruction's
  // target and data. By default they are Text and OtherNode.
  virtual void Cdata(int depth, std::string_view text) { Text(depth, text); }
  virtual void Comment(int depth, const char* /*text*/) { OtherNode(depth); }
  virtual void Instruction(int depth, const char* /*target*/, const char* /*data*/) { OtherNode(depth); }
};

// Checks `text` with the conforming parser and feeds its events to
// `events` as they come; false when it is not well-formed XML (`error`, when
// given, says where and why). When a handler raises, no later event reaches
// `events`, the check runs on, and the error travels on once the document
// is known to be well-formed: a document that is not fails as it fails
// before any loader runs on a DOM, and the handler's error is lost.
bool ReadEvents(std::string_view text, DocumentEvents& events, ParseError* error = nullptr);
// The same for a file, read whole first; false when it is missing or cannot
// be read.
bool ReadFileEvents(const std::string& path, DocumentEvents& events, ParseError* error = nullptr);

// The value of the attribute `name` in an attribute list of StartElement,
// or null.
const char* FindAttribute(const char** attributes, const char* name);

}  // namespace quorl::platform::xml

// The XML helpers are platform::xml; the rest of the library calls them xml.
namespace quorl {
namespace xml = platform::xml;
}  // namespace quorl

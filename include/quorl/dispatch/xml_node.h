// quorl::XMLNode hands one element of an XML document to the members that
// read or write the object model's elements (LoadFromXMLNode,
// SaveToXMLNode) when they are called late-bound or from a script, where no
// pugixml node can be passed. It keeps its document alive; nodes it hands
// out share that document.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT XMLNode : public Object {
 public:
  // A new document holding one empty element named "root".
  XMLNode();
  const char* ClassName() const override { return "XMLNode"; }

  // The root element of `xml`, read as the library reads every document.
  // Raises invalid argument (5) naming the line, column and reason when the
  // text is not well-formed XML.
  static std::shared_ptr<XMLNode> Parse(const std::string& xml);
  // The root element of a new document, an empty element named `name`.
  static std::shared_ptr<XMLNode> CreateElement(const std::string& name);

  // The element's name.
  std::string nodeName() const;
  // The element serialized as the library writes it, without indentation.
  std::string xml() const;
  // The concatenation of all text inside the element.
  std::string text() const;
  // The first child element named `name`, or null when there is none.
  std::shared_ptr<XMLNode> selectSingleNode(const std::string& name) const;

  // The element itself, for C++ callers.
  pugi::xml_node node() const { return node_; }

 private:
  XMLNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node);

  std::shared_ptr<pugi::xml_document> doc_;
  pugi::xml_node node_;
};

}  // namespace quorl

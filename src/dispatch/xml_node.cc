/*
 * Wraps a pugixml node together with shared ownership of its document. Parse, CreateElement and
 * the default constructor each begin a new document, while selectSingleNode shares the current
 * one, so a child stays usable after the wrapper it came from is gone.
 */
#include "quorl/dispatch/xml_node.h"

#include "platform/xml.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl {

XMLNode::XMLNode() : doc_(std::make_shared<pugi::xml_document>()) { node_ = doc_->append_child("root"); }

XMLNode::XMLNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
    : doc_(std::move(doc)), node_(node) {}

std::shared_ptr<XMLNode> XMLNode::Parse(const std::string& xml) {
  auto doc = std::make_shared<pugi::xml_document>();
  xml::ParseError error;
  if (!xml::Parse(*doc, xml, error)) {
    RaiseRuntime(errc::kInvalidArgument, "not well-formed XML at line " + IntText(error.line) + ", column " +
                                             IntText(error.column) + ": " + error.message);
  }
  // The document's element, past any declaration or comment; read before the next line moves `doc`
  // away.
  pugi::xml_node root = doc->document_element();
  return std::shared_ptr<XMLNode>(new XMLNode(std::move(doc), root));
}

std::shared_ptr<XMLNode> XMLNode::CreateElement(const std::string& name) {
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_node root = doc->append_child(name.c_str());
  return std::shared_ptr<XMLNode>(new XMLNode(std::move(doc), root));
}

std::string XMLNode::nodeName() const { return node_.name(); }
std::string XMLNode::xml() const { return xml::OuterXml(node_); }
std::string XMLNode::text() const { return xml::Text(node_); }

std::shared_ptr<XMLNode> XMLNode::selectSingleNode(const std::string& name) const {
  pugi::xml_node child = node_.child(name.c_str());
  // child() looks at direct children only and takes the first with that element name; no match
  // gives null, not an error.
  if (!child) return nullptr;
  return std::shared_ptr<XMLNode>(new XMLNode(doc_, child));
}

}  // namespace quorl

// The two helpers of the document tests: "load this XML into that object"
// (LoadXml) and "the element that object saves, as text" (SavedXml), so a
// test states its fixture and its expected output as literals in one line
// each.
#pragma once

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <utility>

#include "platform/xml.h"

namespace quorl {

// Reads `text` with the library's reader and hands its root element to
// `object.LoadFromXMLNode(root, args...)`; that call's result. A fixture
// that is not well-formed fails the test (and nothing is loaded).
template <class T, class... Args>
bool LoadXml(T& object, const std::string& text, Args&&... args) {
  pugi::xml_document doc;
  if (!xml::Parse(doc, text)) {
    ADD_FAILURE() << "fixture is not XML: " << text;
    return false;
  }
  return object.LoadFromXMLNode(doc.document_element(), std::forward<Args>(args)...);
}

// What `object.SaveToXMLNode` writes into a new element `root_name`,
// serialized raw (xml::OuterXml: no declaration, no indentation). `args`
// follow the node (a class whose SaveToXMLNode also takes the document gets
// it before them). A save that returns false fails the test.
template <class T, class... Args>
std::string SavedXml(T& object, const char* root_name, Args&&... args) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(root_name);
  bool saved;
  if constexpr (requires { object.SaveToXMLNode(root, doc, std::forward<Args>(args)...); })
    saved = object.SaveToXMLNode(root, doc, std::forward<Args>(args)...);
  else
    saved = object.SaveToXMLNode(root, std::forward<Args>(args)...);
  EXPECT_TRUE(saved) << "SaveToXMLNode returned false";
  return xml::OuterXml(root);
}

}  // namespace quorl

// A small flat element read from the conforming parser's events, with no
// DOM: the document element's attributes and, for each of its child
// elements, the name, the attributes and the text (all the text below it).
// The reading helpers of xml.h have overloads on it, so that a loader
// written once as a template over the element reads a DOM node and a
// document read from events alike:
//
//   template <class E> void ReadPrefs(Preferences& p, const E& e) {
//     xml::ReadText(e, "startDate", p.StartDate);   // E: pugi::xml_node or xml::FlatElement
//   }
//
// For the small documents that hold one record (preferences, a course
// record's header); the children's own children are not kept apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xml_events.h"

namespace quorl::platform::xml {

class FlatElement {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  struct Child {
    std::string name;
    Attributes attributes;
    std::string text;
  };

  // A child element, or nothing: what FirstElement finds.
  class ChildRef {
   public:
    ChildRef() = default;
    explicit ChildRef(const Child* child) : child_(child) {}
    explicit operator bool() const { return child_ != nullptr; }
    const Child* operator->() const { return child_; }

   private:
    const Child* child_ = nullptr;
  };

  const Attributes& attributes() const { return attributes_; }
  const std::vector<Child>& children() const { return children_; }

 private:
  friend class FlatElementEvents;
  Attributes attributes_;
  std::vector<Child> children_;
};

// Gathers the document element into `element`; or, with `depth`, the
// element at that depth whose events a loader of a larger document hands on.
class FlatElementEvents final : public DocumentEvents {
 public:
  explicit FlatElementEvents(FlatElement& element, int depth = 1) : element_(element), depth_(depth) {}
  void StartElement(int depth, const char* name, const char** attributes) override;
  void EndElement(int depth) override;
  void Text(int depth, std::string_view text) override;

 private:
  FlatElement& element_;
  const int depth_;
  FlatElement::Child* child_ = nullptr;
};

// The value of the attribute `name`, or null.
const std::string* FindAttribute(const FlatElement::Attributes& attributes, const char* name);

// The reading helpers of xml.h on a gathered element: the first child
// element of the name, as on a DOM node.
FlatElement::ChildRef FirstElement(const FlatElement& element, const char* name);
bool ReadText(const FlatElement& element, const char* name, std::string& field);
bool ReadStrictBool(const FlatElement& element, const char* name, bool& field);
bool ReadLenientBool(const FlatElement& element, const char* name, bool& field);
bool ReadInteger(const FlatElement& element, const char* name, int16_t& field);
bool ReadLong(const FlatElement& element, const char* name, int32_t& field);
bool ReadDouble(const FlatElement& element, const char* name, double& field);
// An attribute of the element itself, or of a child FirstElement found
// (false for nothing).
bool ReadAttr(const FlatElement& element, const char* name, std::string& field);
bool ReadAttr(FlatElement::ChildRef child, const char* name, std::string& field);

}  // namespace quorl::platform::xml

// The XML helpers are platform::xml; the rest of the library calls them xml.
namespace quorl {
namespace xml = platform::xml;
}  // namespace quorl

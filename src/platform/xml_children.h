// Finding a loader's elements. A loader names the children of its element
// once, in a table in document order, and finds the first child element of
// each name in one pass over the children:
//
//   enum { kId, kName, kUserName, kCount };
//   constexpr xml::ChildNames<kCount> kStudentChildren = {"id", "name", "username"};
//
//   const xml::Children<kCount> c(node, kStudentChildren);
//   if (!c.Has(kId)) ...                // absent: the field stays as it was
//   xml::AssignText(c[kId], field);
//
// Only elements count (comments, processing instructions and text do not),
// and the first element of a name wins, as a lookup by name finds it.
//
// Every lookup of a child by name goes through this file: Children above,
// or FirstElement, NextElement and Elements below. pugixml's own
// child(name), children(name) and next_sibling(name) compare names only, so
// they also find a processing instruction of that name (`<?score 9?>` would
// be a score, `<?SUBMIT_HOST_V3 http://elsewhere/?>` a submit host).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <pugixml.hpp>

namespace quorl::platform::xml {

template <std::size_t N>
using ChildNames = std::array<const char*, N>;

template <std::size_t N>
class Children {
  static_assert(N <= 32, "one bit of `found_` per name");

 public:
  Children(pugi::xml_node parent, const ChildNames<N>& names) {
    // Every call on a node goes into the XML library, so presence is kept
    // in bits rather than asked of the nodes.
    const std::uint32_t all = N == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << N) - 1;
    for (pugi::xml_node c = parent.first_child();; c = c.next_sibling()) {
      const pugi::xml_node_type type = c.type();
      if (type == pugi::node_null) break;
      if (type != pugi::node_element) continue;
      const char* n = c.name();
      for (std::size_t i = 0; i < N; ++i) {
        const std::uint32_t bit = std::uint32_t{1} << i;
        if ((found_ & bit) == 0 && n[0] == names[i][0] && std::strcmp(n, names[i]) == 0) {
          nodes_[i] = c;
          found_ |= bit;
          break;
        }
      }
      if (found_ == all) break;
    }
  }

  bool Has(std::size_t i) const { return (found_ >> i) & 1u; }
  // The element, or a null node when there is none.
  pugi::xml_node operator[](std::size_t i) const { return nodes_[i]; }

 private:
  std::array<pugi::xml_node, N> nodes_{};
  std::uint32_t found_ = 0;
};

// Whether `node` is an element named `name`.
inline bool IsElementNamed(pugi::xml_node node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// The first element named `name` among `from` and its following siblings,
// or a null node.
inline pugi::xml_node ElementFrom(pugi::xml_node from, const char* name) {
  for (pugi::xml_node c = from; c; c = c.next_sibling())
    if (IsElementNamed(c, name)) return c;
  return {};
}

// The first child element of `parent` named `name`, or a null node (also
// for a null parent). `parent` may be a document.
inline pugi::xml_node FirstElement(pugi::xml_node parent, const char* name) {
  return ElementFrom(parent.first_child(), name);
}

// The next sibling element of `node` named `name`, or a null node.
inline pugi::xml_node NextElement(pugi::xml_node node, const char* name) {
  return ElementFrom(node.next_sibling(), name);
}

// The child elements of `parent` named `name`, in document order:
//   for (pugi::xml_node file : xml::Elements(list, "lessonFile")) ...
class Elements {
 public:
  class Iterator {
   public:
    Iterator() = default;
    Iterator(pugi::xml_node node, const char* name) : node_(node), name_(name) {}
    pugi::xml_node operator*() const { return node_; }
    Iterator& operator++() {
      node_ = NextElement(node_, name_);
      return *this;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }
    bool operator!=(const Iterator& other) const { return node_ != other.node_; }

   private:
    pugi::xml_node node_;
    const char* name_ = nullptr;
  };

  Elements(pugi::xml_node parent, const char* name) : first_(FirstElement(parent, name)), name_(name) {}
  Iterator begin() const { return {first_, name_}; }
  Iterator end() const { return {}; }

 private:
  pugi::xml_node first_;
  const char* name_;
};

}  // namespace quorl::platform::xml

// The XML helpers are platform::xml; the rest of the library calls them xml.
namespace quorl {
namespace xml = platform::xml;
}  // namespace quorl

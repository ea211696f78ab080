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
#pragma once

#include <pugixml.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorl::xml {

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

}  // namespace quorl::xml

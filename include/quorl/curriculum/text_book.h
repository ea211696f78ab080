// quorl::TextBook is one record of the curriculum catalogue: an identifier,
// a title and an author. Objectives, tasks and courses that resolve a
// textbook identifier hold this very object, so a change to it is seen by
// every holder.
#pragma once

#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT TextBook : public Object {
 public:
  const char* ClassName() const override { return "TextBook"; }

  std::string ID;  // the key of the record in a TextBooks collection
  std::string Title;
  std::string Author;

  // Reads `id`, `title` and `author` from the children of objNode (any order,
  // each optional: a missing one leaves its property). Always true.
  bool LoadFromXMLNode(pugi::xml_node objNode);
  // Appends `id`, `title`, `author` to objNode, also when empty. Always true.
  bool SaveToXMLNode(pugi::xml_node objNode);
  // Empties ID, Title and Author.
  void Class_Initialize();
};

}  // namespace quorl

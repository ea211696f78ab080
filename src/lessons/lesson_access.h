// Library-internal access to Lesson: Load's second half, for callers that
// already hold the parsed document of the lesson file (a tutorial reads each
// lesson file once, for its title and for the lesson), and the load name.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <utility>

#include "quorl/frame/variant.h"
#include "quorl/lessons/lesson.h"

namespace quorl {

// Hidden: the class around it is exported, this part of it is not.
struct __attribute__((visibility("hidden"))) Lesson::Access {
  // What Lesson::Load does once the document `root` of `filename` loaded:
  // LoadFromXMLNode, then `filename` remembered as the load name (taken
  // over, not copied, from a caller that has no further use for it).
  static bool LoadFromDocument(Lesson& lesson, pugi::xml_node root, const Variant& taskPool,
                               std::string filename) {
    bool result = lesson.LoadFromXMLNode(root, taskPool, filename);
    lesson.load_name_ = std::move(filename);
    return result;
  }

  // Makes `filename` the name Save's deleteOldIfChanged compares with, as if
  // the lesson had been loaded from there.
  static void SetLoadName(Lesson& lesson, std::string filename) { lesson.load_name_ = std::move(filename); }
};

}  // namespace quorl

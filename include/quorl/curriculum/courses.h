// quorl::Courses is the keyed set of all courses: its `classes` document,
// load and save through the object store (the short request form), and the
// numbering of new courses.
//
// Loads add: neither Load nor LoadFromXMLNode empties the collection, so
// loading one document twice meets the duplicate-key error.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/curriculum/course.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

using CourseCollection = Collection<std::shared_ptr<Course>>;

class QUORL_EXPORT Courses : public Object {
 public:
  const char* ClassName() const override { return "Courses"; }

  // The property named Courses: every course under the key equal to its ID
  // (created on first use). C++ forbids a member named like its class, so
  // the collection is Items() / SetItems().
  std::shared_ptr<CourseCollection> Items() const;
  void SetItems(std::shared_ptr<CourseCollection> value);

  // Fetches a course document (the short request form for an object URL:
  // the URL's query part is not sent, "&" and the validation string always
  // are) and adds its courses. False when it cannot be fetched or parsed,
  // the collection unchanged. `textBooks` as in LoadFromXMLNode.
  bool Load(const std::string& filename, const Variant& textBooks);
  // Adds a course for every `class` child of `coursesNode` (any root name),
  // resolving textbook identifiers against `textBooks` (a TextBooks object,
  // or Variant::Null() for placeholders), and raises the course counter past
  // every ID read. A `class` whose `id` is missing, empty or not a number
  // raises type mismatch (13); courses added before stay.
  bool LoadFromXMLNode(pugi::xml_node coursesNode, const Variant& textBooks);
  // Writes the whole collection as a `classes` document. For an object URL a
  // non-empty server reply is shown in a message box and Save is false.
  bool Save(const std::string& filename);
  // Appends one `class` element per course, in collection order. True. A
  // course (or section) that is nothing raises object not set (91) and
  // leaves `theNode` as it was.
  bool SaveToXMLNode(pugi::xml_node theNode);

  // Adds a course named `courseName` under the next course number and
  // returns its ID text ("0", "1", ...). Raises overflow (6), adding nothing,
  // when the counter is at the largest 32-bit value.
  std::string AddCourse(const std::string& courseName);
  // True when the collection holds a course under `CourseID` (a text key,
  // letter case ignored; a number, Boolean or date is a 1-based position).
  // Never raises.
  bool Exists(const Variant& CourseID) const;

 private:
  mutable std::shared_ptr<CourseCollection> courses_;
  int32_t next_course_number_ = 0;
};

}  // namespace quorl

// Internal: reading the catalogue documents of textbooks, objectives and
// courses, whose document element holds one record per child node (per
// `class` element for courses). A record is first
// gathered as text (from a DOM node, or straight from the conforming
// parser's events with no DOM) and then applied by one function per class,
// so that both ways give the same objects and the same errors in the same
// order. Gathering never raises; records gathered from events are applied
// only once the document proved well-formed, so a document that is not
// leaves the collection as it was.
#pragma once

#include <array>
#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "curriculum/reference_document.h"
#include "platform/xml_children.h"
#include "platform/xml_events.h"
#include "quorl/curriculum/course.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/text_book.h"
#include "quorl/frame/variant.h"

namespace quorl::curriculum {

inline constexpr std::size_t kRecordFields = 4;

// What a record of one catalogue is made of.
struct RecordShape {
  // The name of the elements that are records, or null when every child
  // node of the document element is one.
  const char* record;
  // The child elements whose text the record keeps, in the order of its
  // fields (null for a field it does not have).
  std::array<const char*, kRecordFields> fields;
  // The child whose items the record reads (the first of that name), the
  // name of those items and the children of an item whose text it keeps;
  // null when the record reads none.
  const char* list;
  const char* item;
  xml::ChildNames<2> item_fields;
};

inline constexpr RecordShape kTextBookShape{
    nullptr, {"id", "title", "author", nullptr}, nullptr, nullptr, {}};
inline constexpr RecordShape kObjectiveShape{nullptr,
                                             {"id", "module", "skillSet", "objectiveLabel"},
                                             "referenceList",
                                             "reference",
                                             {"textBookRef", "referenceText"}};
inline constexpr RecordShape kCourseShape{
    "class", {"id", "className", "textBookRef", nullptr}, "sectionList", "section", {"id", "sectionName"}};

// One record: the text of the first child element of each field's name,
// and the items of its list. A child node that is no element is a record
// without fields (when every child node is a record).
struct RecordRead {
  std::array<bool, kRecordFields> has{};
  std::array<std::string, kRecordFields> text;
  struct Item {
    bool has[2] = {};
    std::string text[2];
  };
  bool has_list = false;
  std::vector<Item> items;
};

// Gathering a record from a DOM node.
void ReadRecordNode(pugi::xml_node node, const RecordShape& shape, RecordRead& read);

// Gathering every record of a catalogue document from its events.
class RecordEvents final : public xml::DocumentEvents {
 public:
  RecordEvents(const RecordShape& shape, std::vector<RecordRead>& records)
      : shape_(shape), records_(records) {}
  void StartElement(int depth, const char* name, const char** attributes) override;
  void EndElement(int depth) override;
  void Text(int depth, std::string_view text) override;
  void OtherNode(int depth) override;

 private:
  const RecordShape& shape_;
  std::vector<RecordRead>& records_;
  bool in_element_ = false;  // within an element record
  bool in_list_ = false;     // within its list
  RecordRead::Item* item_ = nullptr;
  std::string* capture_ = nullptr;  // the text being gathered, or null
  int capture_depth_ = 0;
};

// Applying a gathered record: what TextBook::LoadFromXMLNode, ReadObjective
// and Course::LoadFromXMLNode set, raising as they do (an objective's
// reference error 601 and a course's repeated section or unknown textbook
// with what came before kept).
void ApplyTextBook(TextBook& book, RecordRead& read);
void ApplyObjective(Objective& objective, RecordRead& read, const TextBookResolver& books);
void ApplyCourse(Course& course, RecordRead& read, const Variant& textBooks);

}  // namespace quorl::curriculum

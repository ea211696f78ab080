// quorl::Course is what an instructor teaches (a "class" in the document
// format): an identifier, a name, its sections and an optional textbook.
// It reads and writes its own `class` element; the keyed set of all courses
// and their document is quorl::Courses.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/curriculum/course_section.h"
#include "quorl/curriculum/text_book.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

class TextBooks;

using CourseSectionCollection = Collection<std::shared_ptr<CourseSection>>;

class QUORL_EXPORT Course : public Object {
 public:
  Course();
  const char* ClassName() const override { return "Course"; }

  std::string ID;    // the key in Courses::Items(); numeric text when made by AddCourse
  std::string Name;  // course name

  // The sections, each under the key equal to its ID (created on first use).
  std::shared_ptr<CourseSectionCollection> Sections() const;
  void SetSections(std::shared_ptr<CourseSectionCollection> value);

  // The number the next AddSection gives; loading raises it past every
  // numeric section ID read. Not stored in the document.
  int32_t NewSectionID = 0;

  // The course's textbook, or null. After a resolved load it is the very
  // object held by the TextBooks collection it was resolved against.
  std::shared_ptr<quorl::TextBook> TextBook() const { return text_book_; }

  // Reads the `class` element `objNode`: `id`, `className`, the sections of
  // `sectionList` and `textBookRef`. `textBooks` is a TextBooks object to
  // resolve the textbook identifier against, or Variant::Null() to make a
  // placeholder TextBook holding only the identifier. Raises 641 (the plain
  // number) "Invalid textbook reference" when the identifier cannot be
  // resolved; the collections' duplicate-key error on a repeated section ID.
  bool LoadFromXMLNode(pugi::xml_node objNode, const Variant& textBooks);
  // Appends `id`, `className`, `sectionList` (only with at least one
  // section) and `textBookRef` (only with a textbook) to `theNode`. True. A
  // section that is nothing raises object not set (91) before anything is
  // appended.
  bool SaveToXMLNode(pugi::xml_node theNode);

  // Adds a section named by the text form of `sectionName` under the next
  // section number and returns that number. Raises overflow (6), adding
  // nothing, when the counter is at the largest 32-bit value.
  int32_t AddSection(const Variant& sectionName);
  // A new collection of the sections' names, in section order, without keys.
  // A section that is nothing raises object not set (91).
  std::shared_ptr<Collection<std::string>> GetSections();
  // Makes `theTextBook` the course's textbook (shared, not copied). True.
  bool SetTextBook(std::shared_ptr<quorl::TextBook> theTextBook);
  // Sets the ID of the textbook held, creating a new TextBook first when
  // there is none. A shared, resolved textbook changes for every holder.
  void SetTextBookID(const Variant& textBookID);
  // Resets NewSectionID to 0, the textbook to null, ID and Name to empty
  // text; the sections stay. Runs at creation.
  void Class_Initialize();

 private:
  mutable std::shared_ptr<CourseSectionCollection> sections_;
  std::shared_ptr<quorl::TextBook> text_book_;
};

}  // namespace quorl

/*
 * Holds a course's names, sections and textbook, and moves them to and from XML. Loading goes
 * through the record functions of catalogue_reading, and saving writes the elements those
 * functions read. Loading and AddSection both advance NewSectionID, so new section numbers come
 * after the numeric IDs already loaded. The section collection is created on first request, and
 * the saving code tests the pointer itself to avoid creating one.
 */
#include "quorl/curriculum/course.h"

#include <limits>
#include <string>

#include "curriculum/catalogue_reading.h"
#include "curriculum/course_numbering.h"
#include "curriculum/reference_document.h"
#include "platform/xml.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl {

Course::Course() { Class_Initialize(); }

std::shared_ptr<CourseSectionCollection> Course::Sections() const {
  if (!sections_) sections_ = std::make_shared<CourseSectionCollection>();
  return sections_;
}

// Null is accepted: the next call of Sections() then starts a new, empty collection.
void Course::SetSections(std::shared_ptr<CourseSectionCollection> value) { sections_ = std::move(value); }

// Adds to what the course already holds, as nothing is cleared first. Failures are raised, so the
// result is true whenever the call returns.
bool Course::LoadFromXMLNode(pugi::xml_node objNode, const Variant& textBooks) {
  xml::RequireNode(objNode, "Course.LoadFromXMLNode");
  curriculum::RecordRead read;
  curriculum::ReadRecordNode(objNode, curriculum::kCourseShape, read);
  curriculum::ApplyCourse(*this, read, textBooks);
  return true;
}

namespace {

// A section that is nothing cannot be written or named: raise object not
// set (91) naming its position instead of dereferencing it.
void CheckSections(const CourseSectionCollection* sections, const char* source) {
  if (!sections) return;
  // Positions count from 1 in the error.
  long position = 0;
  for (const auto& section : *sections) {
    ++position;
    if (!section) xml::RaiseNothingItem(source, "section", position);
  }
}

}  // namespace

bool Course::SaveToXMLNode(pugi::xml_node theNode) {
  xml::RequireNode(theNode, "Course.SaveToXMLNode");
  // Checked before anything is appended, so a refused save leaves the node as it was.
  CheckSections(sections_.get(), "Course.SaveToXMLNode");
  xml::DomWriter w(theNode, "Course.SaveToXMLNode");
  w.AllOrNothing([&] {
    w.Leaf("id", ID);
    w.Leaf("className", Name);
    if (sections_ && sections_->Count() > 0) {
      w.Open("sectionList");
      xml::WriteItems(w, *sections_, "section", "section",
                      [](xml::DomWriter& out, CourseSection& section) { section.SaveToXMLNode(out.Node()); });
      w.Close("sectionList");
    }
    // Only the ID is written, so loading needs the textbooks again to find the full object.
    if (text_book_) w.Leaf("textBookRef", text_book_->ID);
  });
  return true;
}

int32_t Course::AddSection(const Variant& sectionName) {
  std::string name = sectionName.ToText();
  // Tested before the increment, since overflowing a signed integer is undefined. The largest
  // value is therefore never handed out.
  if (NewSectionID == std::numeric_limits<int32_t>::max()) RaiseRuntime(errc::kOverflow, "section number");
  auto section = std::make_shared<CourseSection>();
  section->Name = std::move(name);
  int32_t number = NewSectionID;
  section->ID = IntText(number);
  // With the counter at 4, the section gets ID "4", the counter becomes 5 and the caller receives
  // 4.
  ++NewSectionID;
  Sections()->Add(section, section->ID);
  return number;
}

std::shared_ptr<Collection<std::string>> Course::GetSections() {
  auto names = std::make_shared<Collection<std::string>>();
  if (sections_) {
    CheckSections(sections_.get(), "Course.GetSections");
    names->Reserve(static_cast<std::size_t>(sections_->Count()));
    for (const auto& section : *sections_) names->Add(section->Name);
  }
  return names;
}

bool Course::SetTextBook(std::shared_ptr<quorl::TextBook> theTextBook) {
  text_book_ = std::move(theTextBook);
  return true;
}

void Course::SetTextBookID(const Variant& textBookID) {
  // Converted first, so a conversion that raises leaves the textbook untouched.
  std::string id = textBookID.ToText();
  if (!text_book_) text_book_ = std::make_shared<quorl::TextBook>();
  text_book_->ID = std::move(id);
}

void Course::Class_Initialize() {
  // The first AddSection on a new course therefore returns 0.
  NewSectionID = 0;
  text_book_.reset();
  ID.clear();
  Name.clear();
}

}  // namespace quorl

using quorl::Course;
QUORL_REGISTER_CLASS(Course)

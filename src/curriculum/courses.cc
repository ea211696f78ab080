#include "quorl/curriculum/courses.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "curriculum/catalogue_reading.h"
#include "curriculum/course_numbering.h"
#include "curriculum/reference_document.h"
#include "frame/collection_lookup.h"
#include "platform/xml_children.h"
#include "platform/xml_write.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "store/persist.h"

namespace quorl {

namespace {

// Courses travel in the short request form, and a non-empty reply to a save
// makes Save false.
constexpr store::DocumentKind kKind{"Courses", "classes", store::Form::Short, /*reply_fails_save=*/true};

// A course just read, added under its ID. A course ID must be a number:
// ToDouble raises type mismatch for a missing, empty or non-numeric one,
// which ends the load; the course counter passes every number read.
void AddLoaded(CourseCollection& courses, std::shared_ptr<Course> course, int32_t& counter) {
  curriculum::RaiseCounterPast(counter, ToDouble(course->ID));
  const std::string id = course->ID;
  courses.Add(std::move(course), id);
}

}  // namespace

std::shared_ptr<CourseCollection> Courses::Items() const {
  if (!courses_) courses_ = std::make_shared<CourseCollection>();
  return courses_;
}

void Courses::SetItems(std::shared_ptr<CourseCollection> value) { courses_ = std::move(value); }

bool Courses::Load(const std::string& filename, const Variant& textBooks) {
  // Read straight from the parser's events, as LoadFromXMLNode reads the
  // DOM; applied once the document proved well-formed.
  std::vector<curriculum::RecordRead> records;
  curriculum::RecordEvents events(curriculum::kCourseShape, records);
  if (!store::FetchEvents(kKind, filename, events)) return false;
  auto courses = Items();
  for (curriculum::RecordRead& record : records) {
    auto course = std::make_shared<Course>();
    curriculum::ApplyCourse(*course, record, textBooks);
    AddLoaded(*courses, std::move(course), next_course_number_);
  }
  return true;
}

bool Courses::LoadFromXMLNode(pugi::xml_node coursesNode, const Variant& textBooks) {
  xml::RequireNode(coursesNode, "Courses.LoadFromXMLNode");
  auto courses = Items();
  for (pugi::xml_node element : xml::Elements(coursesNode, "class")) {
    auto course = std::make_shared<Course>();
    if (!course->LoadFromXMLNode(element, textBooks)) return false;
    AddLoaded(*courses, std::move(course), next_course_number_);
  }
  return true;
}

bool Courses::Save(const std::string& filename) {
  return store::SaveWith(kKind, filename,
                         [&](pugi::xml_node root, pugi::xml_document&) { return SaveToXMLNode(root); });
}

bool Courses::SaveToXMLNode(pugi::xml_node theNode) {
  xml::RequireNode(theNode, "Courses.SaveToXMLNode");
  if (!courses_) return true;
  // A course that is nothing raises object not set (91) naming its position;
  // the `class` elements appended before it are taken out again.
  xml::DomWriter w(theNode, "Courses.SaveToXMLNode");
  w.AllOrNothing([&] {
    xml::WriteItems(w, *courses_, "class", "course",
                    [](xml::DomWriter& out, Course& course) { course.SaveToXMLNode(out.Node()); });
  });
  return true;
}

std::string Courses::AddCourse(const std::string& courseName) {
  if (next_course_number_ == std::numeric_limits<int32_t>::max())
    RaiseRuntime(errc::kOverflow, "course number");
  auto course = std::make_shared<Course>();
  course->ID = IntText(next_course_number_);
  ++next_course_number_;
  course->Name = courseName;
  Items()->Add(course, course->ID);
  return course->ID;
}

bool Courses::Exists(const Variant& CourseID) const {
  // The same lookup as the other keyed sets: a text is a key, a number
  // (a Boolean and a date included) a 1-based position.
  return courses_ && frame::ExistsByKeyOrPosition(*courses_, CourseID);
}

}  // namespace quorl

using quorl::Courses;
QUORL_REGISTER_CLASS(Courses)

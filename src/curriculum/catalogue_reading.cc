/*
 * Turns catalogue XML into RecordRead values and those into textbooks, objectives and courses.
 * ReadRecordNode walks the children of one DOM node, while RecordEvents builds the same values
 * from parser callbacks, its flags and pointers standing in for the position in the tree. The
 * Apply functions then move the strings out of a record, so each record can be applied only once.
 */
#include "curriculum/catalogue_reading.h"

#include <cstring>
#include <memory>
#include <utility>

#include "curriculum/course_numbering.h"
#include "platform/xml.h"
#include "quorl/curriculum/course_section.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/error.h"

namespace quorl::curriculum {

namespace {

// The field of `shape` named `name`, or kRecordFields.
std::size_t FieldNamed(const RecordShape& shape, const char* name) {
  // The null test must come before strcmp, which may not be given a null pointer; kTextBookShape,
  // for one, leaves its last slot null.
  std::size_t i = 0;
  while (i < kRecordFields && !(shape.fields[i] && std::strcmp(name, shape.fields[i]) == 0)) ++i;
  return i;
}

}  // namespace

void ReadRecordNode(pugi::xml_node node, const RecordShape& shape, RecordRead& read) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* name = c.name();
    if (const std::size_t i = FieldNamed(shape, name); i < kRecordFields) {
      // The first element of a name wins, even when it is empty: has is set whatever the text, so
      // a second `id` is ignored.
      if (!read.has[i]) {
        read.has[i] = true;
        xml::AssignText(c, read.text[i]);
      }
    } else if (shape.list && !read.has_list && std::strcmp(name, shape.list) == 0) {
      read.has_list = true;
      for (pugi::xml_node e : xml::Elements(c, shape.item)) {
        RecordRead::Item& item = read.items.emplace_back();
        const xml::Children<2> fields(e, shape.item_fields);
        for (std::size_t f = 0; f < 2; ++f) {
          item.has[f] = fields.Has(f);
          if (fields.Has(f)) xml::AssignText(fields[f], item.text[f]);
        }
      }
    }
  }
}

// Depth 2 is a child of the document element. For kCourseShape the path is `class` at 2, `id` or
// `sectionList` at 3, `section` at 4 and `sectionName` at 5.
void RecordEvents::StartElement(int depth, const char* name, const char** /*attributes*/) {
  if (capture_) return;  // inside an element whose text is gathered
  std::string* text = nullptr;
  if (depth == 2) {
    // Leaves in_element_ false, so everything below an element of another name is skipped too.
    if (shape_.record && std::strcmp(name, shape_.record) != 0) return;
    records_.emplace_back();
    in_element_ = true;
  } else if (depth == 3 && in_element_) {
    RecordRead& record = records_.back();
    if (const std::size_t i = FieldNamed(shape_, name); i < kRecordFields) {
      // For a repeated field text stays null, so nothing is captured and the first value stands.
      if (!record.has[i]) {
        record.has[i] = true;
        text = &record.text[i];
      }
    } else if (shape_.list && !record.has_list && std::strcmp(name, shape_.list) == 0) {
      record.has_list = true;
      in_list_ = true;
    }
  } else if (depth == 4 && in_list_) {
    // The pointer into items stays valid because EndElement clears it at depth 4, before another
    // emplace_back can move the items.
    if (std::strcmp(name, shape_.item) == 0) item_ = &records_.back().items.emplace_back();
  } else if (depth == 5 && item_) {
    for (std::size_t f = 0; f < 2; ++f) {
      if (std::strcmp(name, shape_.item_fields[f]) != 0) continue;
      if (!item_->has[f]) {
        item_->has[f] = true;
        text = &item_->text[f];
      }
      break;
    }
  }
  if (text) {
    capture_ = text;
    capture_depth_ = depth;
  }
}

void RecordEvents::EndElement(int depth) {
  // Elements nested in the captured one end at a greater depth and must not stop the capture. In
  // `<title>a<b>c</b>d</title>` the title is at depth 3 and b at 4, so the field becomes "acd".
  if (capture_ && depth == capture_depth_) capture_ = nullptr;
  if (depth == 2) in_element_ = false;
  if (depth == 3) in_list_ = false;
  if (depth == 4) item_ = nullptr;
}

void RecordEvents::Text(int depth, std::string_view text) {
  if (depth == 2) return OtherNode(depth);  // a text among the records
  if (capture_ && depth > capture_depth_) capture_->append(text);
}

void RecordEvents::OtherNode(int depth) {
  // A record, when every child node of the document element is one.
  if (depth == 2 && !shape_.record) records_.emplace_back();
}

// The indexes follow the field order of kTextBookShape. A missing element leaves the member as it
// was; an empty one clears it.
void ApplyTextBook(TextBook& book, RecordRead& read) {
  if (read.has[0]) book.ID = std::move(read.text[0]);
  if (read.has[1]) book.Title = std::move(read.text[1]);
  if (read.has[2]) book.Author = std::move(read.text[2]);
}

void ApplyObjective(Objective& objective, RecordRead& read, const TextBookResolver& books) {
  if (read.has[0]) objective.ID = std::move(read.text[0]);
  if (read.has[1]) objective.Module = std::move(read.text[1]);
  if (read.has[2]) objective.SkillSet = std::move(read.text[2]);
  if (read.has[3]) objective.Label = std::move(read.text[3]);
  // Returning here keeps References() from creating a collection for an objective without a
  // `referenceList`.
  if (!read.has_list) return;
  ReferenceCollection& references = *objective.References();
  for (RecordRead::Item& r : read.items) {
    auto reference = std::make_shared<Reference>();
    if (r.has[0]) SetTextBookRef(*reference, std::move(r.text[0]), books);
    if (r.has[1]) reference->RefText = std::move(r.text[1]);
    references.Add(std::move(reference));
  }
}

// Sections are applied before the textbook is looked up, so an unknown textbook raises with the
// sections already added.
void ApplyCourse(Course& course, RecordRead& read, const Variant& textBooks) {
  if (read.has[0]) course.ID = std::move(read.text[0]);
  if (read.has[1]) course.Name = std::move(read.text[1]);
  if (read.has_list) {
    auto sections = course.Sections();
    for (RecordRead::Item& item : read.items) {
      auto section = std::make_shared<CourseSection>();
      if (item.has[0]) section->ID = std::move(item.text[0]);
      if (item.has[1]) section->Name = std::move(item.text[1]);
      // Non-numeric section IDs are accepted and leave the counter alone.
      double number;
      // With the counter at 0, IDs "3" and "7" take it to 4 and then 8; a later "5" is below 8 and
      // changes nothing.
      if (NumericValue(section->ID, number)) RaiseCounterPast(course.NewSectionID, number);
      sections->Add(section, section->ID);
    }
  }
  if (!read.has[2]) return;
  std::string& ref = read.text[2];
  // With no set of textbooks to search, the reference is kept as a new textbook that carries only
  // the ID.
  if (textBooks.IsNull()) {
    auto placeholder = std::make_shared<TextBook>();
    placeholder->ID = std::move(ref);
    course.SetTextBook(std::move(placeholder));
  } else {
    // Anything but a TextBooks object that holds the key is an invalid
    // reference, raised with the plain number (no object-error base).
    std::shared_ptr<TextBook> found;
    if (auto books = textBooks.As<TextBooks>()) found = books->Items()->Find(ref);
    if (!found) Raise(641, "Course:LoadFromXMLNode", "Invalid textbook reference");
    course.SetTextBook(std::move(found));
  }
}

}  // namespace quorl::curriculum

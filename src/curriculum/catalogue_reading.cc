#include "curriculum/catalogue_reading.h"

#include <cstring>
#include <memory>
#include <utility>

#include "platform/xml.h"

namespace quorl::curriculum {

namespace {

constexpr xml::ChildNames<2> kReferenceNames = {"textBookRef", "referenceText"};

}  // namespace

void ReadRecordNode(pugi::xml_node node, const RecordNames& names, bool with_references, RecordRead& read) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* name = c.name();
    std::size_t i = 0;
    while (i < kRecordFields && !(names[i] && std::strcmp(name, names[i]) == 0)) ++i;
    if (i < kRecordFields) {
      if (!read.has[i]) {
        read.has[i] = true;
        xml::AssignText(c, read.text[i]);
      }
    } else if (with_references && !read.has_references && std::strcmp(name, "referenceList") == 0) {
      read.has_references = true;
      for (pugi::xml_node r : xml::Elements(c, "reference")) {
        RecordRead::Reference& reference = read.references.emplace_back();
        const xml::Children<2> fields(r, kReferenceNames);
        for (std::size_t f = 0; f < 2; ++f) {
          reference.has[f] = fields.Has(f);
          if (fields.Has(f)) xml::AssignText(fields[f], reference.text[f]);
        }
      }
    }
  }
}

void RecordEvents::StartElement(int depth, const char* name, const char** /*attributes*/) {
  if (capture_) return;  // inside an element whose text is gathered
  std::string* text = nullptr;
  if (depth == 2) {
    records_.emplace_back();
    in_element_ = true;
  } else if (depth == 3 && in_element_) {
    RecordRead& record = records_.back();
    std::size_t i = 0;
    while (i < kRecordFields && !(names_[i] && std::strcmp(name, names_[i]) == 0)) ++i;
    if (i < kRecordFields) {
      if (!record.has[i]) {
        record.has[i] = true;
        text = &record.text[i];
      }
    } else if (with_references_ && !record.has_references && std::strcmp(name, "referenceList") == 0) {
      record.has_references = true;
      in_references_ = true;
    }
  } else if (depth == 4 && in_references_) {
    if (std::strcmp(name, "reference") == 0) reference_ = &records_.back().references.emplace_back();
  } else if (depth == 5 && reference_) {
    for (std::size_t f = 0; f < 2; ++f) {
      if (std::strcmp(name, kReferenceNames[f]) != 0) continue;
      if (!reference_->has[f]) {
        reference_->has[f] = true;
        text = &reference_->text[f];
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
  if (capture_ && depth == capture_depth_) capture_ = nullptr;
  if (depth == 2) in_element_ = false;
  if (depth == 3) in_references_ = false;
  if (depth == 4) reference_ = nullptr;
}

void RecordEvents::Text(int depth, std::string_view text) {
  if (depth == 2) return OtherNode(depth);  // a text among the records is a record
  if (capture_ && depth > capture_depth_) capture_->append(text);
}

void RecordEvents::OtherNode(int depth) {
  if (depth == 2) records_.emplace_back();
}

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
  if (!read.has_references) return;
  ReferenceCollection& references = *objective.References();
  for (RecordRead::Reference& r : read.references) {
    auto reference = std::make_shared<Reference>();
    if (r.has[0]) SetTextBookRef(*reference, std::move(r.text[0]), books);
    if (r.has[1]) reference->RefText = std::move(r.text[1]);
    references.Add(std::move(reference));
  }
}

}  // namespace quorl::curriculum

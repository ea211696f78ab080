// Internal: reading the catalogue documents of textbooks and objectives,
// whose document element holds one record per child node. A record is first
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
#include "platform/xml_events.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/text_book.h"

namespace quorl::curriculum {

inline constexpr std::size_t kRecordFields = 4;
// The child elements whose text a record keeps, in the order of its fields
// (null for a field the record does not have).
using RecordNames = std::array<const char*, kRecordFields>;

inline constexpr RecordNames kTextBookFields = {"id", "title", "author", nullptr};
inline constexpr RecordNames kObjectiveFields = {"id", "module", "skillSet", "objectiveLabel"};

// One record: the text of the first child element of each name, and, when
// the record reads references, the `reference` children of its first
// `referenceList`. A child node that is no element is a record without fields.
struct RecordRead {
  std::array<bool, kRecordFields> has{};
  std::array<std::string, kRecordFields> text;
  struct Reference {
    bool has[2] = {};
    std::string text[2];  // textBookRef, referenceText
  };
  bool has_references = false;
  std::vector<Reference> references;
};

// Gathering a record from a DOM node.
void ReadRecordNode(pugi::xml_node node, const RecordNames& names, bool with_references, RecordRead& read);

// Gathering every record of a catalogue document from its events.
class RecordEvents final : public xml::DocumentEvents {
 public:
  RecordEvents(const RecordNames& names, bool with_references, std::vector<RecordRead>& records)
      : names_(names), with_references_(with_references), records_(records) {}
  void StartElement(int depth, const char* name, const char** attributes) override;
  void EndElement(int depth) override;
  void Text(int depth, std::string_view text) override;
  void OtherNode(int depth) override;

 private:
  const RecordNames& names_;
  const bool with_references_;
  std::vector<RecordRead>& records_;
  bool in_element_ = false;     // within an element record
  bool in_references_ = false;  // within its first referenceList
  RecordRead::Reference* reference_ = nullptr;
  std::string* capture_ = nullptr;  // the text being gathered, or null
  int capture_depth_ = 0;
};

// Applying a gathered record: what TextBook::LoadFromXMLNode and
// ReadObjective set (an objective's references raise error 601 as theirs do,
// the references before the failing one kept).
void ApplyTextBook(TextBook& book, RecordRead& read);
void ApplyObjective(Objective& objective, RecordRead& read, const TextBookResolver& books);

}  // namespace quorl::curriculum

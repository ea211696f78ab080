// The roster edits behind the object pages: a roster loaded with only the
// students that match the request's filters, and one student deleted from a
// stored roster. The stored file is a `students` document of `student`
// elements.
#include <optional>
#include <pugixml.hpp>
#include <string_view>

#include "platform/xml.h"
#include "quorl/frame/text.h"
#include "server/pages.h"

namespace quorl::server {

namespace {

// The text of the first child element `name` of a student element; false
// when there is no such child.
bool ChildText(pugi::xml_node student, const char* name, std::string& text) {
  pugi::xml_node child = xml::FirstElement(student, name);
  if (!child) return false;
  text = quorl::xml::Text(child);
  return true;
}

// The roster's filters: a student is kept when it matches every filter that
// was given. Identifiers are keys, which ignore letter case everywhere in the
// library, so they are compared that way here too.
struct RosterFilter {
  std::string course;   // CourseID: the student's classRef
  std::string section;  // SectionID: the student's sectionRef
  std::string id;       // StudentID: the student's id

  explicit RosterFilter(const PageRequest& req)
      : course(FirstParam(req, "CourseID")),
        section(FirstParam(req, "SectionID")),
        id(FirstParam(req, "StudentID")) {}

  bool Any() const { return !course.empty() || !section.empty() || !id.empty(); }

  bool Keeps(pugi::xml_node student) const {
    return Matches(student, "classRef", course) && Matches(student, "sectionRef", section) &&
           Matches(student, "id", id);
  }

 private:
  static bool Matches(pugi::xml_node student, const char* name, const std::string& wanted) {
    if (wanted.empty()) return true;
    std::string text;
    return ChildText(student, name, text) && quorl::EqualsIgnoreCase(text, wanted);
  }
};

// Removes the `student` children of the roster's root for which `drop` is
// true; everything else (attributes, comments, other elements) stays as it
// is. Returns how many were removed.
template <class Drop>
int RemoveStudents(pugi::xml_node root, Drop&& drop) {
  int removed = 0;
  for (pugi::xml_node child = root.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_element && std::string_view(child.name()) == "student" && drop(child)) {
      root.remove_child(child);
      ++removed;
    }
    child = next;
  }
  return removed;
}

ScriptedReply NotXml(const std::string& name) {
  return Message(500, "Roster \"" + Printable(name) + "\" is not well-formed XML");
}

}  // namespace

bool WantsFilteredRoster(const PageRequest& req) { return RosterFilter(req).Any(); }

ScriptedReply FilteredRoster(const std::string& name, const std::string& text, const PageRequest& req) {
  RosterFilter filter(req);
  pugi::xml_document doc;
  if (!quorl::xml::Parse(doc, text)) return NotXml(name);
  RemoveStudents(doc.document_element(), [&](pugi::xml_node s) { return !filter.Keeps(s); });
  return Message(200, quorl::xml::Serialize(doc, false));
}

// Any failure leaves the stored roster as it was and answers a message. The
// roster is held from its reading to its writing, against the other pages
// and the library's own roster writers.
ScriptedReply DeleteStudent(ObjectStorage& storage, const std::string& name, const PageRequest& req,
                            const ExpectedVersion& expected) {
  const std::string id = FirstParam(req, "StudentID");
  if (id.empty()) return Message(400, "No StudentID given to delete from \"" + Printable(name) + "\"");
  std::optional<ScriptedReply> refusal;
  StorageResult changed = storage.ChangeRoster(
      name,
      [&](const std::string& text) -> std::optional<std::string> {
        pugi::xml_document doc;
        if (!quorl::xml::Parse(doc, text)) {
          refusal = NotXml(name);
          return std::nullopt;
        }
        int removed = RemoveStudents(doc.document_element(), [&](pugi::xml_node s) {
          std::string held;
          return ChildText(s, "id", held) && quorl::EqualsIgnoreCase(held, id);
        });
        if (removed == 0) {
          refusal =
              Message(200, "Student not found \"" + Printable(id) + "\" in \"" + Printable(name) + "\"");
          return std::nullopt;
        }
        return quorl::xml::Serialize(doc, false);
      },
      expected);
  switch (changed.status) {
    case StorageStatus::kDone:
      return refusal ? *refusal : Message(200, "");
    case StorageStatus::kNotFound:
      return Message(200, "Roster not found \"" + Printable(name) + "\"");
    case StorageStatus::kBusy:
      return Message(503, "Could not change \"" + Printable(name) + "\": " + changed.text);
    case StorageStatus::kChanged:
      return PreconditionFailed("Not changed", name);
    case StorageStatus::kFailed:
      break;
  }
  std::string text = "Could not change \"" + Printable(name) + "\"";
  if (!changed.text.empty()) text += ": " + changed.text;
  return Message(500, text);
}

}  // namespace quorl::server

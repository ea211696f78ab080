// Internal: the catalogue's elements written once, for two destinations.
// Each Write* template states an element's children in document order and
// sends them to a writer: DomWriter appends DOM nodes (SaveToXMLNode),
// TextWriter appends document text exactly as the document serializer would
// print those nodes, so a large pool can be saved without building its DOM
// first.
#pragma once

#include <pugixml.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "curriculum/catalogue_reading.h"
#include "quorl/curriculum/reference.h"
#include "quorl/curriculum/task.h"

namespace quorl::catalogue {

class DomWriter {
 public:
  explicit DomWriter(pugi::xml_node node) { nodes_[0] = node; }
  void Leaf(const char* name, const std::string& value) { AppendTextElement(nodes_[depth_], name, value); }
  // An element that will get children (Leaf/Open) until the matching Close.
  void Open(const char* name) {
    pugi::xml_node child = nodes_[depth_].append_child(name);
    nodes_[++depth_] = child;
  }
  void Close(const char*) { --depth_; }

 private:
  std::array<pugi::xml_node, 8> nodes_;
  std::size_t depth_ = 0;
};

// Text in the serializer's form: indented by two spaces per level with one
// element per line (files), or raw (object-server requests). Text content is
// escaped as the serializer escapes it: &, < and > as entities, control
// characters other than tab, line feed and carriage return as two-digit
// character references; everything else, quotes included, as it is.
class TextWriter {
 public:
  TextWriter(std::string& out, bool indent, std::size_t depth = 0) : out_(out), indent_(indent), depth_(depth) {}

  // The declaration the library's documents start with.
  void Declaration();
  void Leaf(const char* name, std::string_view value);
  // REQUIRES: the element gets at least one child before Close.
  void Open(const char* name);
  void Close(const char* name);
  // An element without children.
  void Empty(const char* name);

  static void AppendEscaped(std::string& out, std::string_view text);

 private:
  void StartLine();
  void EndLine();

  std::string& out_;
  bool indent_;
  std::size_t depth_;
};

// A `reference` element's children. REQUIRES: the reference has a textbook.
template <class Writer>
void WriteReference(Writer& w, const Reference& reference) {
  w.Leaf("textBookRef", reference.TextBook()->ID);
  w.Leaf("referenceText", reference.RefText);
}

// A `referenceList` holding one `reference` per item. REQUIRES: every item
// has a textbook (CheckReferencesSavable).
template <class Writer>
void WriteReferenceList(Writer& w, const ReferenceCollection& references) {
  w.Open("referenceList");
  for (const auto& reference : references) {
    w.Open("reference");
    WriteReference(w, *reference);
    w.Close("reference");
  }
  w.Close("referenceList");
}

// The private parts of a Task that its writers need.
struct TaskAccess {
  static const ReferenceCollection* References(const Task& task) { return task.references_.get(); }
};

// Raises object not set (91), naming the task, when it cannot be written:
// no objective, or a reference without a textbook.
void CheckTaskSavable(const Task& task);

// A `task` element's children. REQUIRES: CheckTaskSavable passed.
template <class Writer>
void WriteTask(Writer& w, const Task& task) {
  w.Leaf("id", task.ID);
  w.Leaf("taskName", task.Name);
  w.Leaf("objectiveRef", task.Objective()->ID);
  w.Leaf("baseHREF", task.BaseHREF);
  const ReferenceCollection* references = TaskAccess::References(task);
  if (references && references->Count() > 0) WriteReferenceList(w, *references);
}

}  // namespace quorl::catalogue

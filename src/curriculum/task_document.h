// Internal: the catalogue's elements, each stated once as a template over
// the platform's writers (xml::DomWriter for SaveToXMLNode, xml::TextWriter
// for the documents saved as text), in document order.
#pragma once

#include <string>

#include "platform/xml_write.h"
#include "quorl/curriculum/reference.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/text_book.h"

namespace quorl::curriculum {

// A `textBook` element's children.
template <class W>
void WriteTextBook(W& w, const TextBook& book) {
  w.Leaf("id", book.ID);
  w.Leaf("title", book.Title);
  w.Leaf("author", book.Author);
}

// A `reference` element's children. REQUIRES: the reference has a textbook.
template <class W>
void WriteReference(W& w, const Reference& reference) {
  w.Leaf("textBookRef", reference.TextBook()->ID);
  w.Leaf("referenceText", reference.RefText);
}

// A `referenceList` holding one `reference` per item. REQUIRES: every item
// has a textbook (CheckReferencesSavable).
template <class W>
void WriteReferenceList(W& w, const ReferenceCollection& references) {
  w.Open("referenceList");
  for (const auto& reference : references) {
    w.Open("reference");
    WriteReference(w, *reference);
    w.Close("reference");
  }
  w.Close("referenceList");
}

// Raises object not set (91), naming the task, when it cannot be written:
// no objective, or a reference without a textbook.
void CheckTaskSavable(const Task& task);

// The references a task holds, or null when it never made its collection.
const ReferenceCollection* HeldReferences(const Task& task);

// A `task` element's children. REQUIRES: CheckTaskSavable passed.
template <class W>
void WriteTask(W& w, const Task& task) {
  w.Leaf("id", task.ID);
  w.Leaf("taskName", task.Name);
  w.Leaf("objectiveRef", task.Objective()->ID);
  w.Leaf("baseHREF", task.BaseHREF);
  const ReferenceCollection* references = HeldReferences(task);
  if (references && references->Count() > 0) WriteReferenceList(w, *references);
}

}  // namespace quorl::curriculum

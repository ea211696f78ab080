// Internal: the `tutorial` element, stated once as a template over the
// platform's writers (xml::DomWriter for SaveToXMLNode, xml::TextWriter for
// the documents saved as text).
#pragma once

#include "platform/xml_write.h"
#include "quorl/frame/error.h"
#include "quorl/lessons/tutorial.h"

namespace quorl::lessons {

// The attributes and children of a `tutorial` element: `type`, `spacer`
// when Spacer is set, `title` and `lessonList` with a `lessonFile` per
// lesson. An item of Lessons that is nothing raises object not set (91)
// before anything is written.
template <class W>
void WriteTutorial(W& w, Tutorial& tutorial) {
  const auto lessons = tutorial.Lessons();
  for (const auto& lesson : *lessons) {
    if (!lesson) RaiseRuntime(errc::kObjectNotSet, "an item of Lessons is nothing", w.Source());
  }
  w.Attr("type", TutorialTypeText(tutorial.TutorialType));
  if (tutorial.Spacer) w.Attr("spacer", "true");
  w.Leaf("title", tutorial.Title);
  w.Open("lessonList");
  for (const auto& lesson : *lessons) w.Leaf("lessonFile", lesson->LessonFilename);
  w.Close("lessonList");
}

}  // namespace quorl::lessons

// Internal: reading the lesson and lesson-menu documents. What a document
// holds is first gathered as text (from a DOM node, or straight from the
// conforming parser's events with no DOM), then applied to the objects by
// one function per element, so that both ways give the same objects and
// the same errors in the same order. Gathering never raises; a document
// gathered from events is applied only once it has proved well-formed, so
// one that is not leaves the objects as they were.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml_events.h"
#include "quorl/frame/variant.h"
#include "quorl/lessons/lesson.h"
#include "quorl/lessons/lesson_menu.h"
#include "quorl/lessons/tutorial.h"

namespace quorl::lessons {

// A text that an element or attribute may give: `has` tells whether it
// was present.
struct Given {
  bool has = false;
  std::string text;
  void Set(const char* value) {
    has = true;
    text = value;
  }
};

// What a `lesson` element holds, as LoadFromXMLNode reads it.
struct LessonRead {
  Given id, external_id, completed;  // the upper-case attribute, or else the lower-case one
  Given title, source;               // the first `title` and `source` children
  struct TaskRef {
    std::string id;  // the text of the `taskRef`
    Given completed;
  };
  std::vector<TaskRef> task_refs;  // the `taskRef` children of the first `taskList`
  struct Assignment {
    Given lesson_ref, class_ref, section_ref;
  };
  std::vector<Assignment> assignments;  // every `lessonAssignment` child
};

// What a `tutorial` element holds, as Tutorial::LoadFromXMLNode reads it.
struct TutorialRead {
  Given type, spacer, title;
  bool has_list = false;           // whether it has a `lessonList`
  std::vector<std::string> files;  // the `lessonFile` texts of the first one
};

// What a `lessonMenu` document holds, as LessonMenu::Load reads it.
struct MenuRead {
  Given title;
  std::vector<TutorialRead> tutorials;  // the `tutorial` children of the first `tutorialList`
};

// Gathering from a DOM.
void ReadLessonNode(pugi::xml_node lesson, LessonRead& read);
void ReadTutorialNode(pugi::xml_node tutorial, TutorialRead& read);

// Gathering from the conforming parser's events: the document element is
// the `lesson` (whatever its name).
class LessonEvents final : public xml::DocumentEvents {
 public:
  explicit LessonEvents(LessonRead& read) : read_(read) {}
  void Begin(std::size_t bytes) override;
  void StartElement(int depth, const char* name, const char** attributes) override;
  void EndElement(int depth) override;
  void Text(int depth, std::string_view text) override;

 private:
  enum class Within { Nothing, TaskList, Assignment };
  LessonRead& read_;
  Within within_ = Within::Nothing;
  bool seen_task_list_ = false;
  std::string* capture_ = nullptr;  // the text being gathered, or null
  int capture_depth_ = 0;           // the depth of its element
};

// The same for a `lessonMenu` document.
class MenuEvents final : public xml::DocumentEvents {
 public:
  explicit MenuEvents(MenuRead& read) : read_(read) {}
  void StartElement(int depth, const char* name, const char** attributes) override;
  void EndElement(int depth) override;
  void Text(int depth, std::string_view text) override;

 private:
  MenuRead& read_;
  bool seen_tutorial_list_ = false;
  bool in_tutorial_list_ = false;
  bool in_lesson_list_ = false;
  TutorialRead* tutorial_ = nullptr;  // the tutorial being read, or null
  std::string* capture_ = nullptr;
  int capture_depth_ = 0;
};

// Applying what was gathered: the rest of Lesson::LoadFromXMLNode (raises
// as it does, leaving what was set before), of Tutorial::LoadFromXMLNode and
// of LessonMenu::Load.
void ApplyLesson(Lesson& lesson, LessonRead& read, const Variant& taskPool, const std::string& filename);
bool ApplyTutorial(Tutorial& tutorial, TutorialRead& read, const Variant& directoryList,
                   const Variant& taskPool, const Variant& StudentID, std::string& saveDir);

}  // namespace quorl::lessons

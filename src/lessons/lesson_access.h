// Library-internal access to Lesson: Load's second half, for callers that
// already gathered the lesson file (a tutorial reads each lesson file once,
// for its title and for the lesson), and the load name.
#pragma once

#include <string>
#include <utility>

#include "lessons/lesson_reading.h"
#include "quorl/frame/variant.h"
#include "quorl/lessons/lesson.h"

namespace quorl {

// Hidden: the class around it is exported, this part of it is not.
struct __attribute__((visibility("hidden"))) Lesson::Access {
  // What Lesson::Load does once the document of `filename` loaded and was
  // gathered into `read`: LoadFromXMLNode's reading, then `filename`
  // remembered as the load name (taken over, not copied, from a caller that
  // has no further use for it).
  static void LoadFromRead(Lesson& lesson, lessons::LessonRead& read, const Variant& taskPool,
                           std::string filename) {
    lessons::ApplyLesson(lesson, read, taskPool, filename);
    lesson.load_name_ = std::move(filename);
  }

  // Makes `filename` the name Save's deleteOldIfChanged compares with, as if
  // the lesson had been loaded from there.
  static void SetLoadName(Lesson& lesson, std::string filename) { lesson.load_name_ = std::move(filename); }
};

}  // namespace quorl

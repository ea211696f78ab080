// The lesson side of the object server: which stored files the listing page
// lists for the lesson ObjNames, by the library's own name tests.
//
//   GetTitleFileNames.asp?ObjName=Lesson&LessonType=<n>   title;file; per
//   GetTitleFileNames.asp?ObjName=TextbookLesson&LessonType=<n>
//     lesson file of the type (LessonNameMatchesType: Raw 1, Student 2,
//     All -1, which is also taken when LessonType is absent; any other
//     number lists nothing; text that is no number answers 400). Lessons and
//     textbook lessons share the flat root, so both list the same files.
//   GetTitleFileNames.asp?ObjName=LessonMenu               title;file; per
//   GetTitleFileNames.asp?ObjName=TextbookLessonMenu       file ending in
//     "_lm.xml" in any letter case.
//
// Lessons and lesson menus are loaded, saved and deleted by the object pages
// like every document: the load of a menu carries a Type parameter
// (LessonMenu or TextbookLessonMenu), which does not change where the
// document is.
#include <map>
#include <string>

#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/lessons/lesson.h"
#include "quorl/lessons/lesson_menu.h"
#include "server/pages.h"

namespace quorl::server {

std::function<bool(const std::string&)> LessonFileTest(
    const std::multimap<std::string, std::string>& params) {
  auto it = params.find("LessonType");
  const std::string text = it == params.end() ? std::string() : it->second;
  const LessonTypes type = text.empty() ? LessonTypes::All : static_cast<LessonTypes>(ToLong(text));
  return [type](const std::string& name) { return LessonNameMatchesType(name, type); };
}

bool LessonMenuFileTest(const std::string& name) { return IsLessonMenuFileName(name); }

}  // namespace quorl::server

// quorl::Tutorial is one titled group of lessons in a lesson menu (the
// `tutorial` element of a `lessonMenu` document). Loading finds each listed
// lesson file in the first directory of a list that holds it, loads it with
// its tasks, and, when a student is named, puts that student's own copy in
// its place (see LoadFromXMLNode).
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/frame/class_table.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"
#include "quorl/lessons/lesson.h"
#include "quorl/store/title_filename.h"

namespace quorl {

class QUORL_EXPORT Tutorial : public Object {
 public:
  using TitleFileList = Collection<std::shared_ptr<TitleFilename>>;
  using LessonList = Collection<std::shared_ptr<Lesson>>;

  const char* ClassName() const override { return "Tutorial"; }

  std::string Title;
  // One listing record per lesson file found, each under the key equal to
  // its Title (case ignored). Created on first use; never null.
  std::shared_ptr<TitleFileList> LessonTitleFiles();
  void SetLessonTitleFiles(std::shared_ptr<TitleFileList> value);
  // The lessons in document order, without keys. Created on first use;
  // never null.
  std::shared_ptr<LessonList> Lessons();
  void SetLessons(std::shared_ptr<LessonList> value);
  // Base address of the tutorial's material; set by hosts, not stored.
  std::string BaseHREF;
  bool Spacer = false;  // display hint: a spacer goes with this tutorial
  TutorialTypes TutorialType = TutorialTypes::TutorialNormal;
  // The object type given to the lessons it loads.
  LessonObjTypes LessonObjType = LessonObjTypes::LessonObjType_Lesson;

  // Reads the `type` attribute (exactly "noexpand" or "single" set
  // TutorialType; anything else leaves it), `spacer` ("true" in any letter
  // case or "1" set Spacer) and `title`, then the `lessonFile` children of
  // `lessonList`:
  //  - with Variant::Null() as `directoryList`, each becomes a Lesson that
  //    holds only its LessonFilename; nothing is loaded;
  //  - otherwise `directoryList` is a text of directories (local folders or
  //    object URLs) separated by ";" (an empty piece is "/"; an empty text
  //    names none, so every file is skipped). Each file is looked up in them in
  //    order (TitleFilename::LoadValues with ObjName "TextbookLesson" when
  //    LessonObjType is LessonObjType_Textbook, "Lesson" otherwise); a file
  //    found nowhere is skipped. The record found is added to
  //    LessonTitleFiles, and the lesson is loaded from its directory with
  //    `taskPool` (Lesson::Load).
  //    When `StudentID` is not empty, `saveDir` first gains a final "/"
  //    unless it ends in "/" or "\" (the caller's variable changes), and the
  //    student's copy, saveDir + the lesson's name with "_" + StudentID
  //    before its last four characters, is loaded in the raw lesson's place;
  //    when it cannot be loaded the raw lesson stays, renamed to the copy's
  //    file name so that saving it writes the student's copy.
  // False when a found lesson file does not load; lessons added before stay.
  // Raises the duplicate-key error (457) when two lessons' titles are equal
  // ignoring case, and what the lesson loads raise.
  bool LoadFromXMLNode(pugi::xml_node objNode, const Variant& directoryList, const Variant& taskPool,
                       const Variant& StudentID, std::string& saveDir);
  // Sets `type` ("normal", "noexpand" or "single") and, when Spacer is true,
  // `spacer`="true"; appends `title` and `lessonList` with one `lessonFile`
  // per lesson holding its LessonFilename. Always true; raises object not
  // set (91) when an item of Lessons is nothing, and `tutorialNode` is then
  // as it was.
  bool SaveToXMLNode(pugi::xml_node tutorialNode);

 private:
  std::shared_ptr<TitleFileList> LessonTitleFiles_;
  std::shared_ptr<LessonList> Lessons_;
};

// The document text of a tutorial type: "normal", "noexpand" or "single"
// ("normal" for a value outside the enumeration).
QUORL_EXPORT const char* TutorialTypeText(TutorialTypes type);

// The name of a student's copy of a lesson: `lessonFilename` with "_" and
// the student ID inserted before its last four characters (code points):
// "intro_qvl.xml", "7" -> "intro_qvl_7.xml".
QUORL_EXPORT std::string StudentLessonFileName(const std::string& lessonFilename,
                                               const std::string& studentID);

}  // namespace quorl

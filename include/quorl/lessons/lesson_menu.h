// quorl::LessonMenu is what a student picks lessons from: a titled list of
// tutorials, each a titled group of lesson files, stored as a `lessonMenu`
// document whose name ends in "_lm.xml" (any letter case). Loading a menu
// loads every lesson it lists (Tutorial::LoadFromXMLNode).
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <memory>
#include <string>

#include "quorl/frame/class_table.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"
#include "quorl/lessons/tutorial.h"
#include "quorl/store/title_filename.h"

namespace quorl {

class QUORL_EXPORT LessonMenu : public Object {
 public:
  using TutorialList = Collection<std::shared_ptr<Tutorial>>;
  using TitleFileList = Collection<std::shared_ptr<TitleFilename>>;

  const char* ClassName() const override { return "LessonMenu"; }

  std::string Title;
  // The tutorials in document order, without keys. Created on first use;
  // never null.
  std::shared_ptr<TutorialList> Tutorials();
  void SetTutorials(std::shared_ptr<TutorialList> value);
  // LessonObjType_Textbook makes a textbook lesson menu (server name
  // "TextbookLessonMenu"); any other value a plain one. Handed to every
  // tutorial it loads. Neither member (0) by default.
  LessonObjTypes LessonMenuObjType = static_cast<LessonObjTypes>(0);

  // Lists the lesson menus of `Directory`: locally every file whose name ends
  // in "_lm.xml" (any case) with its title, each record's Directory being
  // the folder with a final "/" (empty when the folder does not exist); on
  // the object server GetTitleFileNames.asp with ObjName "LessonMenu" or
  // "TextbookLessonMenu" (short form), each record's Directory being the
  // server base. A new collection without keys. Raises when a request cannot
  // be carried out, when a menu file has no `title`, and when the server's
  // reply ends in a title without a file name.
  std::shared_ptr<TitleFileList> GetLessonMenus(const std::string& Directory);

  // Fetches the menu (object URL: LoadLorvixObject.asp?ObjName=LessonMenu&
  // Type=LessonMenu or TextbookLessonMenu, short form; otherwise a local
  // file), reads `title` and adds a Tutorial per `tutorial` under
  // `tutorialList`, each given LessonMenuObjType and loaded with the other
  // four arguments (Tutorial::LoadFromXMLNode; `saveDir` may change). False
  // when the menu could not be fetched or parsed (nothing changed) or a
  // tutorial's load reports failure (tutorials added before stay, the
  // failing one is not added). Raises what the tutorials raise.
  bool Load(const std::string& filename, const Variant& directoryList, const Variant& taskPool,
            const Variant& StudentID, std::string& saveDir);
  // Writes the `lessonMenu` document: `title`, then `tutorialList` with one
  // `tutorial` per tutorial. On the object server the save request has
  // ObjName "LessonMenu" and no Type, whatever LessonMenuObjType is (short
  // form); a non-empty reply is shown in a message box. True, also then.
  // Raises when the request or the write fails, and object not set (91) when
  // an item of Tutorials (or of a tutorial's Lessons) is nothing, before
  // anything is written.
  bool Save(const std::string& filename);

 private:
  std::shared_ptr<TutorialList> Tutorials_;
};

// Whether `name` is a lesson menu file name: it ends in "_lm.xml", letter
// case ignored.
QUORL_EXPORT bool IsLessonMenuFileName(const std::string& name);

}  // namespace quorl

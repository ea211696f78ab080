#include "quorl/lessons/tutorial.h"

#include <string_view>
#include <utility>
#include <vector>

#include "lessons/lesson_access.h"
#include "lessons/lesson_reading.h"
#include "lessons/tutorial_document.h"
#include "platform/xml.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/store/object_url.h"
#include "store/title_listing.h"

namespace quorl {

namespace {

// The directories of a directory list: split at every ';' (empty pieces
// kept, an empty text gives none), each made to end in '/'.
std::vector<std::string> Directories(const std::string& list) {
  std::vector<std::string> dirs;
  if (list.empty()) return dirs;
  std::size_t start = 0;
  while (true) {
    std::size_t end = list.find(';', start);
    dirs.push_back(WithTrailingSlash(std::string_view(list).substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return dirs;
}

// The student identifier argument as text; the null value names no student.
std::string StudentText(const Variant& studentID) {
  return studentID.IsNull() || studentID.IsEmpty() ? std::string() : studentID.ToText();
}

}  // namespace

const char* TutorialTypeText(TutorialTypes type) {
  switch (type) {
    case TutorialTypes::TutorialNoExpand:
      return "noexpand";
    case TutorialTypes::TutorialSingle:
      return "single";
    case TutorialTypes::TutorialNormal:
      break;
  }
  return "normal";
}

std::string StudentLessonFileName(const std::string& lessonFilename, const std::string& studentID) {
  std::string head = CharDropRight(lessonFilename, 4);
  return head + "_" + studentID + lessonFilename.substr(head.size());
}

std::shared_ptr<Tutorial::TitleFileList> Tutorial::LessonTitleFiles() {
  if (!LessonTitleFiles_) LessonTitleFiles_ = std::make_shared<TitleFileList>();
  return LessonTitleFiles_;
}

void Tutorial::SetLessonTitleFiles(std::shared_ptr<TitleFileList> value) {
  LessonTitleFiles_ = std::move(value);
}

std::shared_ptr<Tutorial::LessonList> Tutorial::Lessons() {
  if (!Lessons_) Lessons_ = std::make_shared<LessonList>();
  return Lessons_;
}

void Tutorial::SetLessons(std::shared_ptr<LessonList> value) { Lessons_ = std::move(value); }

bool Tutorial::LoadFromXMLNode(pugi::xml_node objNode, const Variant& directoryList, const Variant& taskPool,
                               const Variant& StudentID, std::string& saveDir) {
  xml::RequireNode(objNode, "Tutorial.LoadFromXMLNode");
  lessons::TutorialRead read;
  lessons::ReadTutorialNode(objNode, read);
  return lessons::ApplyTutorial(*this, read, directoryList, taskPool, StudentID, saveDir);
}

bool lessons::ApplyTutorial(Tutorial& tutorial, TutorialRead& read, const Variant& directoryList,
                            const Variant& taskPool, const Variant& StudentID, std::string& saveDir) {
  if (read.type.has) {
    if (read.type.text == "noexpand") tutorial.TutorialType = TutorialTypes::TutorialNoExpand;
    if (read.type.text == "single") tutorial.TutorialType = TutorialTypes::TutorialSingle;
  }
  if (read.spacer.has) {
    if (EqualsAsciiIgnoreCase(read.spacer.text, "true") || read.spacer.text == "1") tutorial.Spacer = true;
  }
  if (read.title.has) tutorial.Title = std::move(read.title.text);

  if (!read.has_list) return true;
  auto lessons = tutorial.Lessons();

  if (directoryList.IsNull()) {
    for (std::string& file : read.files) {
      auto lesson = std::make_shared<Lesson>();
      lesson->LessonFilename = std::move(file);
      lessons->Add(lesson);
    }
    return true;
  }

  const std::vector<std::string> dirs = Directories(directoryList.ToText());
  const std::string obj_name =
      tutorial.LessonObjType == LessonObjTypes::LessonObjType_Textbook ? "TextbookLesson" : "Lesson";
  const std::string student = StudentText(StudentID);
  auto title_files = tutorial.LessonTitleFiles();

  for (const std::string& name : read.files) {
    // The name is joined to each directory as it is written: a menu is its
    // instructor's own document, a local path opens only what the host's
    // user may read, and the object server checks the names it is sent.
    // Each lesson document is fetched once, straight into what the lesson
    // holds: the title of its listing record and the lesson both come from
    // it.
    LessonRead lesson_read;
    auto found = std::make_shared<TitleFilename>();
    bool in_a_directory = false;
    for (const std::string& dir : dirs) {
      lesson_read = LessonRead();
      LessonEvents events(lesson_read);
      if ((in_a_directory = store::FetchListedEvents(dir, obj_name, name, events))) {
        store::SetListedRecord(*found, dir, name, lesson_read.title.has ? &lesson_read.title.text : nullptr);
        break;
      }
    }
    if (!in_a_directory) continue;  // left out
    title_files->Add(found, found->Title);

    auto lesson = std::make_shared<Lesson>();
    lesson->LessonObjType = tutorial.LessonObjType;
    Lesson::Access::LoadFromRead(*lesson, lesson_read, taskPool, found->Directory + found->filename);

    if (!student.empty()) {
      if (!saveDir.ends_with('/') && !saveDir.ends_with('\\')) saveDir += '/';
      const std::string student_path = saveDir + StudentLessonFileName(lesson->LessonFilename, student);
      auto copy = std::make_shared<Lesson>();
      if (copy->Load(student_path, taskPool)) {
        lesson = std::move(copy);
      } else {
        // Saving the raw lesson later writes the student's copy. Its load
        // name goes with it, so that a save with deleteOldIfChanged to the
        // student's copy never deletes the raw lesson every student shares.
        lesson->LessonFilename = LessonFileNameOf(student_path);
        Lesson::Access::SetLoadName(*lesson, student_path);
      }
    }
    lessons->Add(lesson);
  }
  return true;
}

bool Tutorial::SaveToXMLNode(pugi::xml_node tutorialNode) {
  xml::RequireNode(tutorialNode, "Tutorial.SaveToXMLNode");
  xml::DomWriter w(tutorialNode, "Tutorial.SaveToXMLNode");
  w.AllOrNothing([&] { lessons::WriteTutorial(w, *this); });
  return true;
}

QUORL_REGISTER_CLASS(Tutorial)

}  // namespace quorl

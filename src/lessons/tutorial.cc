#include "quorl/lessons/tutorial.h"

#include <string_view>
#include <utility>
#include <vector>

#include "lessons/lesson_access.h"
#include "lessons/lesson_document.h"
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

// A lesson file found in a local directory: its listing record, its path
// (the record's Directory and filename joined) and its parsed document, read
// once for both.
struct FoundLocally {
  std::shared_ptr<TitleFilename> record;
  std::string path;
  pugi::xml_document doc;
};

// TitleFilename::LoadValues(dir, name) for a local `dir`, keeping the path
// and the parsed document: false when the file does not load; raises as
// LoadValues does when the document has no `title`.
bool FindLocally(const std::string& dir, const std::string& name, FoundLocally& found) {
  found.path.assign(dir).append(name);
  if (!xml::ParseFile(found.doc, found.path)) return false;
  pugi::xml_node title = found.doc.document_element().child("title");
  if (!title) {
    RaiseRuntime(errc::kObjectNotSet, "no title element in " + store::ListedDocumentName(dir, name),
                 "TitleFilename.LoadValues");
  }
  found.record = std::make_shared<TitleFilename>();
  found.record->SetValues(xml::Text(title), dir, name);
  return true;
}

// Whether a `lessonFile` text names a file inside the directory it is looked
// up in: not an absolute path ("/x", "\\x", "C:x") and no ".." component. A
// menu document is outside input; a name that climbs out of the directory
// list is treated as found in none of them.
bool StaysInDirectory(std::string_view name) {
  if (name.empty()) return true;
  if (name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// The student identifier argument as text; the null value names no student.
std::string StudentText(const Variant& studentID) {
  return studentID.IsNull() || studentID.IsEmpty() ? std::string() : studentID.ToText();
}

}  // namespace

const char* TutorialTypeText(TutorialTypes type) {
  switch (type) {
    case TutorialTypes::TutorialNoExpand: return "noexpand";
    case TutorialTypes::TutorialSingle: return "single";
    case TutorialTypes::TutorialNormal: break;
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

void Tutorial::SetLessonTitleFiles(std::shared_ptr<TitleFileList> value) { LessonTitleFiles_ = std::move(value); }

std::shared_ptr<Tutorial::LessonList> Tutorial::Lessons() {
  if (!Lessons_) Lessons_ = std::make_shared<LessonList>();
  return Lessons_;
}

void Tutorial::SetLessons(std::shared_ptr<LessonList> value) { Lessons_ = std::move(value); }

bool Tutorial::LoadFromXMLNode(pugi::xml_node objNode, const Variant& directoryList, const Variant& taskPool,
                               const Variant& StudentID, std::string& saveDir) {
  xml::RequireNode(objNode, "Tutorial.LoadFromXMLNode");
  if (pugi::xml_attribute a = objNode.attribute("type")) {
    std::string_view type = a.value();
    if (type == "noexpand") TutorialType = TutorialTypes::TutorialNoExpand;
    if (type == "single") TutorialType = TutorialTypes::TutorialSingle;
  }
  if (pugi::xml_attribute a = objNode.attribute("spacer")) {
    std::string_view spacer = a.value();
    if (EqualsAsciiIgnoreCase(spacer, "true") || spacer == "1") Spacer = true;
  }
  xml::ReadText(objNode, "title", Title);

  pugi::xml_node list = objNode.child("lessonList");
  if (!list) return true;
  auto lessons = Lessons();
  std::string scratch;

  if (directoryList.IsNull()) {
    for (pugi::xml_node file : list.children("lessonFile")) {
      auto lesson = std::make_shared<Lesson>();
      lesson->LessonFilename = std::string(xml::TextView(file, scratch));
      lessons->Add(lesson);
    }
    return true;
  }

  const std::vector<std::string> dirs = Directories(directoryList.ToText());
  const std::string obj_name =
      LessonObjType == LessonObjTypes::LessonObjType_Textbook ? "TextbookLesson" : "Lesson";
  const std::string student = StudentText(StudentID);
  auto title_files = LessonTitleFiles();

  for (pugi::xml_node file : list.children("lessonFile")) {
    const std::string name(xml::TextView(file, scratch));
    // A local file is parsed once, for its title and for the lesson; from
    // the object server the record and the lesson are fetched separately.
    FoundLocally local;
    std::shared_ptr<TitleFilename> found;
    if (!StaysInDirectory(name)) continue;  // as if in no directory
    for (const std::string& dir : dirs) {
      if (!IsURL(dir)) {
        if (FindLocally(dir, name, local)) {
          found = local.record;
          break;
        }
        continue;
      }
      auto record = std::make_shared<TitleFilename>();
      if (record->LoadValues(dir, name, obj_name)) {
        found = std::move(record);
        break;
      }
    }
    if (!found) continue;  // in no directory: left out
    title_files->Add(found, found->Title);

    auto lesson = std::make_shared<Lesson>();
    lesson->LessonObjType = LessonObjType;
    bool loaded = local.record ? Lesson::Access::LoadFromDocument(*lesson, local.doc.document_element(), taskPool,
                                                                  std::move(local.path))
                               : lesson->Load(found->Directory + found->filename, taskPool);
    if (!loaded) return false;

    if (!student.empty()) {
      if (!saveDir.ends_with('/') && !saveDir.ends_with('\\')) saveDir += '/';
      const std::string student_path = saveDir + StudentLessonFileName(lesson->LessonFilename, student);
      auto copy = std::make_shared<Lesson>();
      if (copy->Load(student_path, taskPool)) {
        lesson = std::move(copy);
      } else {
        // Saving the raw lesson later writes the student's copy.
        lesson->LessonFilename = LessonFileNameOf(student_path);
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

#include "quorl/lessons/lesson_menu.h"

#include <string_view>
#include <utility>

#include "lessons/lesson_reading.h"
#include "lessons/tutorial_document.h"
#include "platform/xml.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/store/object_url.h"
#include "store/persist.h"
#include "store/title_listing.h"

namespace quorl {

namespace {

// Menus are saved under ObjName LessonMenu whatever their kind; a non-empty
// save reply is shown and Save stays true.
constexpr store::DocumentKind kMenuKind{"LessonMenu", "lessonMenu", store::Form::Short, false};
// The load request names the menu's kind in a Type parameter that stands
// between ObjName and FileName, so it is part of the ObjName text the
// request is built from.
constexpr store::DocumentKind kMenuLoadKind{"LessonMenu&Type=LessonMenu", "lessonMenu", store::Form::Short,
                                            false};
constexpr store::DocumentKind kTextbookMenuLoadKind{"LessonMenu&Type=TextbookLessonMenu", "lessonMenu",
                                                    store::Form::Short, false};

bool IsTextbook(LessonObjTypes type) { return type == LessonObjTypes::LessonObjType_Textbook; }

}  // namespace

bool IsLessonMenuFileName(const std::string& name) {
  constexpr std::string_view kTail = "_lm.xml";
  return name.size() >= kTail.size() &&
         EqualsAsciiIgnoreCase(std::string_view(name).substr(name.size() - kTail.size()), kTail);
}

std::shared_ptr<LessonMenu::TutorialList> LessonMenu::Tutorials() {
  // Made on first use, so callers get a list even after SetTutorials was given null; they share it
  // with the menu.
  if (!Tutorials_) Tutorials_ = std::make_shared<TutorialList>();
  return Tutorials_;
}

void LessonMenu::SetTutorials(std::shared_ptr<TutorialList> value) { Tutorials_ = std::move(value); }

std::shared_ptr<LessonMenu::TitleFileList> LessonMenu::GetLessonMenus(const std::string& Directory) {
  const store::Listing listing{"LessonMenu.GetLessonMenus",
                               IsTextbook(LessonMenuObjType) ? "TextbookLessonMenu" : "LessonMenu",
                               "",
                               store::Form::Short,
                               IsLessonMenuFileName,
                               "",
                               store::ReplyDirectory::ServerBase};
  return store::ListTitles(Directory, listing);
}

bool LessonMenu::Load(const std::string& filename, const Variant& directoryList, const Variant& taskPool,
                      const Variant& StudentID, std::string& saveDir) {
  // The menu read straight from the parser's events, then applied once it
  // proved well-formed: a document that is not leaves the menu as it was.
  lessons::MenuRead read;
  lessons::MenuEvents events(read);
  const store::DocumentKind& kind = IsTextbook(LessonMenuObjType) ? kTextbookMenuLoadKind : kMenuLoadKind;
  if (!store::FetchEvents(kind, filename, events)) return false;

  if (read.title.has) Title = std::move(read.title.text);
  auto tutorials = Tutorials();
  for (lessons::TutorialRead& tutorial_read : read.tutorials) {
    auto tutorial = std::make_shared<Tutorial>();
    tutorial->LessonObjType = LessonMenuObjType;
    if (!lessons::ApplyTutorial(*tutorial, tutorial_read, directoryList, taskPool, StudentID, saveDir))
      return false;
    tutorials->Add(tutorial);
  }
  return true;
}

bool LessonMenu::Save(const std::string& filename) {
  constexpr const char* kSource = "LessonMenu.Save";
  const auto tutorials = Tutorials();
  for (const auto& tutorial : *tutorials) {
    if (!tutorial) RaiseRuntime(errc::kObjectNotSet, "an item of Tutorials is nothing", kSource);
  }
  return store::SaveText(kMenuKind, filename, kSource, [&](xml::TextWriter& w) {
    w.Leaf("title", Title);
    w.Open("tutorialList");
    for (const auto& tutorial : *tutorials) {
      w.Open("tutorial");
      lessons::WriteTutorial(w, *tutorial);
      w.Close("tutorial");
    }
    w.Close("tutorialList");
  });
}

QUORL_REGISTER_CLASS(LessonMenu)

}  // namespace quorl

/*
 * Drives tutorials and lesson menus through loading, saving and listing, first on XML text, then
 * in temporary folders and last against a loopback server whose recorded requests are compared. A
 * load takes the names in the document, looks for each in a list of directories and, given a
 * student, puts that student's copy from the save folder in place of the raw lesson, or renames
 * the raw one when there is no copy. A save writes the names then held, so copies' names replace
 * raw ones. Reading the recorded requests also clears them, so those calls must stay in step with
 * the actions they check.
 */
#include "quorl/lessons/lesson_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/class_table.h"
#include "quorl/store/security.h"
#include "support/document_helpers.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of the statement, so a load on the next line
// finds the whole text on disk.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be read gives an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) { return platform::ReadFile(path).value_or(""); }

// Two tasks, of which just t1 can carry a date; t2 is there to show that further tasks are filled
// in too.
std::string LessonDoc(const std::string& title, const std::string& completed = "") {
  std::string ref =
      completed.empty() ? "<taskRef>t1</taskRef>" : "<taskRef completed=\"" + completed + "\">t1</taskRef>";
  return "<lesson><title>" + title + "</title><taskList>" + ref + "<taskRef>t2</taskRef></taskList></lesson>";
}

// The ids match the task references of LessonDoc, but the names appear in no lesson document, so a
// lesson task called Task t2 must have been filled in from this pool.
std::shared_ptr<TaskPool> MakePool() {
  auto pool = std::make_shared<TaskPool>();
  for (const char* id : {"t1", "t2"}) {
    auto t = std::make_shared<Task>();
    t->ID = id;
    t->Name = std::string("Task ") + id;
    pool->Tasks()->Add(t, t->ID);
  }
  return pool;
}

// Reads the names the lessons hold now, which after a load for a student are those of the copies
// and not the ones written in the document.
std::vector<std::string> LessonFiles(Tutorial& tutorial) {
  std::vector<std::string> names;
  for (const auto& l : *tutorial.Lessons()) names.push_back(l->LessonFilename);
  return names;
}

// The tutorial element read from `text`.
bool LoadTutorial(Tutorial& tutorial, const std::string& text, const Variant& dirs, const Variant& student,
                  std::string& saveDir, const Variant& pool = Variant::Null()) {
  // The order differs from this helper's own: LoadXml takes the pool before the student. Both are
  // Variants, so swapping them would still compile. saveDir is passed by reference because a load
  // may change it.
  return LoadXml(tutorial, text, dirs, pool, student, saveDir);
}

// Loading does not reset the type: text that is not recognized leaves what was set before.
// NoExpand fails on its letter case, and even normal changes nothing. For the spacer, TRUE and 1
// count as true, yes and -1 do not.
TEST(TutorialTest, TypeAndSpacerChangeOnlyForTheirExactTexts) {
  struct Case {
    const char* attrs;
    TutorialTypes type;
    bool spacer;
  };
  const Case cases[] = {
      {R"(type="noexpand" spacer="TRUE")", TutorialTypes::TutorialNoExpand, true},
      {R"(type="single" spacer="1")", TutorialTypes::TutorialSingle, true},
      {R"(type="normal" spacer="yes")", TutorialTypes::TutorialSingle, false},
      {R"(type="NoExpand" spacer="-1")", TutorialTypes::TutorialSingle, false},
      {"", TutorialTypes::TutorialSingle, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attrs);
    Tutorial tutorial;
    // Starts from a type other than the default, so that a value left alone can be told from one
    // set to normal.
    tutorial.TutorialType = TutorialTypes::TutorialSingle;
    std::string save;
    ASSERT_TRUE(LoadTutorial(tutorial, std::string("<tutorial ") + c.attrs + "><title>T</title></tutorial>",
                             Variant::Null(), "", save));
    EXPECT_EQ(tutorial.TutorialType, c.type);
    EXPECT_EQ(tutorial.Spacer, c.spacer);
    EXPECT_EQ(tutorial.Title, "T");
  }
}

// A value outside the enumeration, such as 7, is written as normal, so a saved document never
// carries an unknown type. The spacer attribute is written just when it is true.
TEST(TutorialTest, SaveAlwaysWritesOneOfTheThreeLowerCaseTypes) {
  const std::pair<TutorialTypes, const char*> cases[] = {
      {TutorialTypes::TutorialNormal, "normal"},
      {TutorialTypes::TutorialNoExpand, "noexpand"},
      {TutorialTypes::TutorialSingle, "single"},
      {static_cast<TutorialTypes>(7), "normal"},
  };
  for (const auto& [type, text] : cases) {
    Tutorial tutorial;
    tutorial.TutorialType = type;
    EXPECT_EQ(SavedXml(tutorial, "tutorial"),
              std::string("<tutorial type=\"") + text + "\"><title/><lessonList/></tutorial>");
  }
  Tutorial spaced;
  spaced.Spacer = true;
  spaced.Title = "S";
  EXPECT_EQ(SavedXml(spaced, "tutorial"),
            "<tutorial type=\"normal\" spacer=\"true\"><title>S</title><lessonList/></tutorial>");
}

// Null directories mean that no file is looked for at all: the lessons get a name and no title, no
// title records are made, and the save folder stays as it was even though a student is given.
// Other elements in the list are skipped and the order of the document is kept.
TEST(TutorialTest, WithoutDirectoriesLessonsHoldOnlyTheirNamesAndSaveBackUnchanged) {
  Tutorial tutorial;
  std::string save = "unchanged";
  ASSERT_TRUE(LoadTutorial(tutorial, R"(<tutorial type="single"><title>T</title><lessonList>
      <lessonFile>b_qvl.xml</lessonFile><other>x</other><lessonFile>a_qvl.xml</lessonFile></lessonList></tutorial>)",
                           Variant::Null(), "7", save));
  EXPECT_EQ(LessonFiles(tutorial), (std::vector<std::string>{"b_qvl.xml", "a_qvl.xml"}));
  EXPECT_EQ(tutorial.Lessons()->Item(1)->Title, "");
  EXPECT_EQ(tutorial.LessonTitleFiles()->Count(), 0);
  EXPECT_EQ(save, "unchanged");
  EXPECT_EQ(SavedXml(tutorial, "tutorial"),
            "<tutorial type=\"single\"><title>T</title><lessonList><lessonFile>b_qvl.xml</lessonFile>"
            "<lessonFile>a_qvl.xml</lessonFile></lessonList></tutorial>");
}

// The cut is made by position and not at a dot. Of lesson1. the last four characters are on1., so
// the id lands inside the word: less, _7, on1.
TEST(TutorialTest, StudentCopyNameInsertsTheIdBeforeTheLastFourCharacters) {
  EXPECT_EQ(StudentLessonFileName("intro_qvl.xml", "7"), "intro_qvl_7.xml");
  EXPECT_EQ(StudentLessonFileName("lesson1.", "7"), "less_7on1.");
  EXPECT_EQ(StudentLessonFileName("débüt.xml", "s"), "débüt_s.xml");
}

// --- folders ---------------------------------------------------------------------

class TutorialFolderTest : public ::testing::Test {
 protected:
  // The first three folders serve as the directories to search, and save as the place of the
  // students' copies.
  void SetUp() override {
    for (const char* d : {"one", "two", "three", "save"}) fs::create_directory(dir_.path() / d);
  }
  // Comes without a final separator; tests that need one, or want to see one added, depend on
  // that.
  std::string Dir(const std::string& name) const { return dir_.File(name); }
  // An empty folder name gives a file directly in the temporary folder.
  std::string File(const std::string& folder, const std::string& name) const {
    return (dir_.path() / folder / name).string();
  }
  TempDir dir_;
};

// The order of the list decides: a_qvl.xml is in two and three and comes from two, while the empty
// folder one is passed over. A name found nowhere is left out without an error, and the lessons
// after it are still loaded.
TEST_F(TutorialFolderTest, EachFileComesFromTheFirstDirectoryHoldingIt) {
  WriteFile(File("two", "a_qvl.xml"), LessonDoc("A from two"));
  WriteFile(File("three", "a_qvl.xml"), LessonDoc("A from three"));
  WriteFile(File("three", "b_qvl.xml"), LessonDoc("B"));
  auto pool = MakePool();
  Tutorial tutorial;
  std::string save;
  // One directory without a final separator, one with a backslash and one with a slash: all are
  // accepted, and the records below show each found directory ending in a single slash.
  const std::string dirs = Dir("one") + ";" + Dir("two") + "\\;" + Dir("three") + "/";
  ASSERT_TRUE(LoadTutorial(tutorial, R"(<tutorial><lessonList><lessonFile>a_qvl.xml</lessonFile>
      <lessonFile>missing_qvl.xml</lessonFile><lessonFile>b_qvl.xml</lessonFile></lessonList></tutorial>)",
                           dirs, "", save, pool));
  EXPECT_EQ(LessonFiles(tutorial), (std::vector<std::string>{"a_qvl.xml", "b_qvl.xml"}));
  auto a = tutorial.Lessons()->Item(1);
  EXPECT_EQ(a->Title, "A from two");
  EXPECT_EQ(a->Tasks()->Count(), 2);
  // The name can come from the pool alone, since the lesson document holds just the id.
  EXPECT_EQ(a->Tasks()->Item("t2")->Name, "Task t2");

  auto files = tutorial.LessonTitleFiles();
  ASSERT_EQ(files->Count(), 2);
  // Title records are keyed by title without regard to letter case, so this finds A from two.
  EXPECT_EQ(files->Item("a from TWO")->Directory, Dir("two") + "/");
  EXPECT_EQ(files->Item("B")->Directory, Dir("three") + "/");
  EXPECT_EQ(files->Item("B")->filename, "b_qvl.xml");
}

TEST_F(TutorialFolderTest, EmptyDirectoryListSearchesNoDirectory) {
  // A name relative to the root would be found if the empty list meant "/".
  WriteFile(File("one", "intro_qvl.xml"), LessonDoc("Intro"));
  // The path of the file as seen from the root, without its leading slash. Joined to a directory
  // of / it names the real file, so a search of the root by mistake would find it.
  const std::string rel = fs::relative(File("one", "intro_qvl.xml"), "/").string();
  Tutorial tutorial;
  std::string save = Dir("save");
  ASSERT_TRUE(LoadTutorial(
      tutorial, "<tutorial><lessonList><lessonFile>" + rel + "</lessonFile></lessonList></tutorial>", "", "7",
      save));
  EXPECT_EQ(tutorial.Lessons()->Count(), 0);
  EXPECT_EQ(tutorial.LessonTitleFiles()->Count(), 0);
  // No lesson was found, so the save folder did not gain a separator although a student was given.
  EXPECT_EQ(save, Dir("save"));
  // A list ending in ';' still searches the root as its last directory.
  ASSERT_TRUE(LoadTutorial(
      tutorial, "<tutorial><lessonList><lessonFile>" + rel + "</lessonFile></lessonList></tutorial>",
      Dir("two") + ";", "", save));
  // The first load left no records behind, so this one comes from the second, where the empty
  // entry after the semicolon was searched as the root.
  ASSERT_EQ(tutorial.LessonTitleFiles()->Count(), 1);
  EXPECT_EQ(tutorial.LessonTitleFiles()->Item(1)->Directory, "/");
}

TEST_F(TutorialFolderTest, EachNameIsJoinedToTheDirectoryAsWritten) {
  // Absolute names and names that climb are the instructor's to write; each
  // is looked up as the directory followed by the name, and a re-saved menu
  // keeps every entry.
  fs::create_directory(dir_.path() / "one" / "sub");
  WriteFile(File("one", "slash_qvl.xml"), LessonDoc("Slash"));
  WriteFile(File("three", "letters_qvl.xml"), LessonDoc("Letters"));
  WriteFile(File("one", "sub/inside_qvl.xml"), LessonDoc("Inside"));
  // Lies in the temporary folder itself. From one, the name sub/../../outside_qvl.xml goes down
  // into sub and up twice to get here, a path that resolves because one/sub was created above.
  WriteFile(File("", "outside_qvl.xml"), LessonDoc("Outside"));
  struct Case {
    const char* written;
    const char* title;
  };
  const Case cases[] = {
      {"/slash_qvl.xml", "Slash"},              // one//slash_qvl.xml
      {"../three/letters_qvl.xml", "Letters"},  // one/../three/letters_qvl.xml
      {"sub/../../outside_qvl.xml", "Outside"},
      {"sub/inside_qvl.xml", "Inside"},
  };
  std::string files;
  for (const Case& c : cases) files += std::string("<lessonFile>") + c.written + "</lessonFile>";
  WriteFile(
      File("one", "m_lm.xml"),
      "<lessonMenu><title>M</title><tutorialList><tutorial><lessonList>" + files +
          "<lessonFile>nowhere_qvl.xml</lessonFile></lessonList></tutorial></tutorialList></lessonMenu>");
  LessonMenu menu;
  std::string save;
  ASSERT_TRUE(menu.Load(File("one", "m_lm.xml"), Dir("one"), Variant::Null(), "", save));
  auto tutorial = menu.Tutorials()->Item(1);
  // Five names were written and four are found; nowhere_qvl.xml is dropped and the load still
  // succeeds.
  ASSERT_EQ(tutorial->Lessons()->Count(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].written);
    EXPECT_EQ(tutorial->Lessons()->Item(static_cast<long>(i) + 1)->Title, cases[i].title);
    // The title record keeps the name as it stood in the menu, with its slashes and dots.
    EXPECT_EQ(tutorial->LessonTitleFiles()->Item(cases[i].title)->filename, cases[i].written);
  }
  ASSERT_TRUE(menu.Save(File("save", "m_lm.xml")));
  LessonMenu back;
  ASSERT_TRUE(back.Load(File("save", "m_lm.xml"), Variant::Null(), Variant::Null(), "", save));
  // Null directories make this load show just what the save wrote. Lessons hold the last part of
  // the path alone, so /slash_qvl.xml was saved as slash_qvl.xml, unlike in the title records.
  EXPECT_EQ(
      LessonFiles(*back.Tutorials()->Item(1)),
      (std::vector<std::string>{"slash_qvl.xml", "letters_qvl.xml", "outside_qvl.xml", "inside_qvl.xml"}));
}

// Covers both outcomes for a student: intro has a copy in the save folder, which is loaded in its
// place, and next has none, so its raw lesson takes the name the copy will have.
TEST_F(TutorialFolderTest, StudentCopiesReplaceRawLessonsAndTheSaveFolderGainsItsSeparator) {
  WriteFile(File("one", "intro_qvl.xml"), LessonDoc("Intro"));
  WriteFile(File("one", "next_qvl.xml"), LessonDoc("Next"));
  WriteFile(File("save", "intro_qvl_7.xml"), LessonDoc("Intro, my copy", "12/17/2026"));
  // The copy of another student whose id ends in the same digit; it must not be picked for student
  // 7.
  WriteFile(File("save", "intro_qvl_17.xml"), LessonDoc("someone else's"));
  auto pool = MakePool();
  Tutorial tutorial;
  tutorial.LessonObjType = LessonObjTypes::LessonObjType_Textbook;
  std::string save = Dir("save");  // no final separator
  ASSERT_TRUE(LoadTutorial(tutorial, R"(<tutorial><lessonList><lessonFile>intro_qvl.xml</lessonFile>
      <lessonFile>next_qvl.xml</lessonFile></lessonList></tutorial>)",
                           Dir("one"), int16_t{7}, save, pool));
  // The caller's string is changed because later saves join it and the filename directly, as
  // further down; without the slash the copy would be written beside the folder under a
  // run-together name. The student was given as a number here and still ends up as _7 in the
  // names.
  EXPECT_EQ(save, Dir("save") + "/");

  auto intro = tutorial.Lessons()->Item(1);
  EXPECT_EQ(intro->Title, "Intro, my copy");
  // A copy is an ordinary lesson even under a textbook tutorial, whereas a raw lesson takes over
  // the tutorial's type, as next does.
  EXPECT_EQ(intro->LessonObjType, LessonObjTypes::LessonObjType_Lesson);  // a fresh lesson
  EXPECT_EQ(intro->Tasks()->Item("t1")->CompletionDate, Date::FromParts(2026, 12, 17));
  auto next = tutorial.Lessons()->Item(2);
  EXPECT_EQ(next->Title, "Next");  // no copy yet: the raw lesson, renamed
  EXPECT_EQ(next->LessonObjType, LessonObjTypes::LessonObjType_Textbook);
  // Both names carry the id, so after the load the names do not tell whether a copy existed.
  EXPECT_EQ(LessonFiles(tutorial), (std::vector<std::string>{"intro_qvl_7.xml", "next_qvl_7.xml"}));
  // The titles listed are the raw lessons'.
  EXPECT_TRUE(tutorial.LessonTitleFiles()->Exists("Next"));
  // Stays the raw title, although the lesson now held is called Intro, my copy.
  EXPECT_TRUE(tutorial.LessonTitleFiles()->Exists("Intro"));

  // Saving the renamed raw lesson into the save folder writes the student's
  // copy, and deleting the old document on the way never deletes the raw
  // lesson every student shares.
  next->Tasks()->Item("t1")->CompletionDate = Date::FromParts(2026, 12, 18);
  // The lesson was read from folder one and is written under another path, the very case in which
  // deleting the old document could reach the shared file.
  ASSERT_TRUE(next->Save(save + next->LessonFilename, /*deleteOldIfChanged=*/true));
  EXPECT_NE(ReadFile(File("save", "next_qvl_7.xml")).find("completed=\"12/18/2026\""), std::string::npos);
  EXPECT_EQ(ReadFile(File("one", "next_qvl.xml")), LessonDoc("Next"));
  // The second save goes to the path just written. Old and new document are now the same, so a
  // deletion here would remove the copy itself.
  ASSERT_TRUE(next->Save(save + next->LessonFilename, /*deleteOldIfChanged=*/true));
  EXPECT_TRUE(platform::FileExists(File("save", "next_qvl_7.xml")));
  EXPECT_EQ(ReadFile(File("one", "next_qvl.xml")), LessonDoc("Next"));
}

// A final backslash already counts as a separator, so no slash is added. No copy is found under
// that path, and the raw lesson is renamed as usual.
TEST_F(TutorialFolderTest, BackslashSaveFolderIsKept) {
  WriteFile(File("one", "intro_qvl.xml"), LessonDoc("Intro"));
  Tutorial tutorial;
  std::string save = "C:\\save\\";
  ASSERT_TRUE(LoadTutorial(
      tutorial, "<tutorial><lessonList><lessonFile>intro_qvl.xml</lessonFile></lessonList></tutorial>",
      Dir("one"), "7", save));
  EXPECT_EQ(save, "C:\\save\\");
  EXPECT_EQ(LessonFiles(tutorial), (std::vector<std::string>{"intro_qvl_7.xml"}));
}

// The title is the key of the title records, so the second lesson collides with the first although
// the files differ.
TEST_F(TutorialFolderTest, TwoLessonsWithTitlesEqualIgnoringCaseEndTheLoad) {
  WriteFile(File("one", "a_qvl.xml"), LessonDoc("Same"));
  WriteFile(File("one", "b_qvl.xml"), LessonDoc("SAME"));
  Tutorial tutorial;
  std::string save;
  EXPECT_QUORL_ERROR(LoadTutorial(tutorial, R"(<tutorial><lessonList><lessonFile>a_qvl.xml</lessonFile>
      <lessonFile>b_qvl.xml</lessonFile></lessonList></tutorial>)",
                                  Dir("one"), "", save),
                     errc::kDuplicateKey, "", "");
  // The error does not undo the load: the lesson taken in before the collision is still there.
  EXPECT_EQ(LessonFiles(tutorial), (std::vector<std::string>{"a_qvl.xml"}));
}

// A tutorial has to fail on an untitled lesson with the same number, source and description as
// TitleFilename does. The description is therefore taken from a direct call first instead of being
// spelled out here.
TEST_F(TutorialFolderTest, LessonWithoutTitleRaisesAsItsListingRecordWould) {
  WriteFile(File("one", "a_qvl.xml"), "<lesson><taskList/></lesson>");
  TitleFilename record;
  std::string expected;
  try {
    record.LoadValues(Dir("one") + "/", "a_qvl.xml", "Lesson");
  } catch (const Error& e) {
    expected = e.Description();
  }
  // Were the direct call to raise nothing, the text would stay empty and there would be nothing to
  // compare with.
  ASSERT_NE(expected, "");
  Tutorial tutorial;
  std::string save;
  EXPECT_QUORL_ERROR(
      LoadTutorial(tutorial,
                   "<tutorial><lessonList><lessonFile>a_qvl.xml</lessonFile></lessonList></tutorial>",
                   Dir("one"), "", save),
      errc::kObjectNotSet, "TitleFilename.LoadValues", expected);
}

// --- menus -------------------------------------------------------------------------

class LessonMenuFileTest : public TutorialFolderTest {};

// Follows a menu from load to save for one student. The lessons come from two directories, one
// with a copy and one without. The name of the root element is not checked on loading, and the
// element between the tutorials is skipped.
TEST_F(LessonMenuFileTest, LoadedMenuWithStudentCopiesSavesTheCopiesNames) {
  WriteFile(File("one", "intro_qvl.xml"), LessonDoc("Intro"));
  WriteFile(File("two", "next_qvl.xml"), LessonDoc("Next"));
  WriteFile(File("save", "intro_qvl_7.xml"), LessonDoc("Intro, my copy", "1/2/2026"));
  WriteFile(File("one", "basics_lm.xml"), R"(<anyRoot><title>Basics</title><tutorialList>
      <tutorial type="noexpand"><title>First</title><lessonList><lessonFile>intro_qvl.xml</lessonFile>
        <lessonFile>next_qvl.xml</lessonFile></lessonList></tutorial>
      <other/>
      <tutorial spacer="true"><title>Empty</title></tutorial>
    </tutorialList></anyRoot>)");
  LessonMenu menu;
  std::string save = Dir("save");
  ASSERT_TRUE(menu.Load(File("one", "basics_lm.xml"), Dir("one") + ";" + Dir("two"), MakePool(), "7", save));
  EXPECT_EQ(menu.Title, "Basics");
  ASSERT_EQ(menu.Tutorials()->Count(), 2);
  auto first = menu.Tutorials()->Item(1);
  EXPECT_EQ(first->TutorialType, TutorialTypes::TutorialNoExpand);
  EXPECT_EQ(first->Lessons()->Item(1)->Title, "Intro, my copy");
  EXPECT_EQ(LessonFiles(*first), (std::vector<std::string>{"intro_qvl_7.xml", "next_qvl_7.xml"}));
  // The second tutorial has no lesson list of its own; it is loaded all the same, with its
  // attributes.
  EXPECT_TRUE(menu.Tutorials()->Item(2)->Spacer);

  ASSERT_TRUE(menu.Save(File("save", "basics_lm.xml")));
  // Compares the whole file, indentation included. The root is written as lessonMenu whatever it
  // was called on loading, the second tutorial gains a type and an empty lesson list, and the
  // lessons appear under the copies' names.
  EXPECT_EQ(
      ReadFile(File("save", "basics_lm.xml")),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lessonMenu>\n  <title>Basics</title>\n  <tutorialList>\n"
      "    <tutorial type=\"noexpand\">\n      <title>First</title>\n      <lessonList>\n"
      "        <lessonFile>intro_qvl_7.xml</lessonFile>\n        <lessonFile>next_qvl_7.xml</lessonFile>\n"
      "      </lessonList>\n    </tutorial>\n    <tutorial type=\"normal\" spacer=\"true\">\n"
      "      <title>Empty</title>\n      <lessonList />\n    </tutorial>\n  "
      "</tutorialList>\n</lessonMenu>\n");
}

// Parses the file again and compares its elements, so indentation does not matter here. The list
// element is written even when there is nothing to put in it.
TEST_F(LessonMenuFileTest, MenuWithoutTutorialsIsSavedWithAnEmptyList) {
  LessonMenu menu;
  menu.Title = "None";
  ASSERT_TRUE(menu.Save(File("one", "none_lm.xml")));
  pugi::xml_document doc;
  ASSERT_TRUE(xml::ParseFile(doc, File("one", "none_lm.xml")));
  EXPECT_EQ(xml::OuterXml(doc.document_element()),
            "<lessonMenu><title>None</title><tutorialList/></lessonMenu>");
}

// Broken XML and a missing file both give false, without an error and before the title or the
// tutorials are touched, so the caller can go on using the menu it had.
TEST_F(LessonMenuFileTest, MenuThatCannotBeReadChangesNothing) {
  WriteFile(File("one", "broken_lm.xml"), "<lessonMenu><title>X</title>");
  LessonMenu menu;
  menu.Title = "Kept";
  std::string save;
  EXPECT_FALSE(menu.Load(File("one", "broken_lm.xml"), Variant::Null(), Variant::Null(), "", save));
  EXPECT_FALSE(menu.Load(File("one", "missing_lm.xml"), Variant::Null(), Variant::Null(), "", save));
  EXPECT_EQ(menu.Title, "Kept");
  EXPECT_EQ(menu.Tutorials()->Count(), 0);
}

// The whole ending _lm.xml is compared without regard to case, so c_lm.xml.bak fails by what
// follows it and, below, lm.xml fails for want of the underscore.
TEST_F(LessonMenuFileTest, ListingFindsMenusByTheirEndingInAnyCase) {
  WriteFile(File("one", "a_lm.xml"), "<lessonMenu><title>A</title></lessonMenu>");
  WriteFile(File("one", "B_LM.XML"), "<lessonMenu><title>B</title></lessonMenu>");
  WriteFile(File("one", "c_lm.xml.bak"), "<lessonMenu><title>C</title></lessonMenu>");
  WriteFile(File("one", "d_qvl.xml"), "<lesson><title>D</title></lesson>");
  LessonMenu menu;
  auto list = menu.GetLessonMenus(Dir("one"));
  ASSERT_EQ(list->Count(), 2);
  // The order is by character code, in which a capital B comes before a small a.
  EXPECT_EQ(list->Item(1)->filename, "B_LM.XML");
  EXPECT_EQ(list->Item(2)->Title, "A");
  EXPECT_EQ(list->Item(2)->Directory, Dir("one") + "/");
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_EQ(menu.GetLessonMenus(Dir("nowhere"))->Count(), 0);
  EXPECT_TRUE(IsLessonMenuFileName("x_Lm.Xml"));
  EXPECT_FALSE(IsLessonMenuFileName("lm.xml"));
}

// Objects created by name start with the plain lesson kind and the normal tutorial type; documents
// without a type attribute rely on the latter.
TEST(LessonMenuTest, CreatedByProgId) {
  auto menu = CreateObjectAs<LessonMenu>("QuorlLorvix.LessonMenu");
  EXPECT_EQ(static_cast<int>(menu->LessonMenuObjType), 0);
  auto tutorial = CreateObjectAs<Tutorial>("QuorlLorvix.Tutorial");
  EXPECT_EQ(tutorial->LessonObjType, LessonObjTypes::LessonObjType_Lesson);
  EXPECT_EQ(tutorial->TutorialType, TutorialTypes::TutorialNormal);
}

// --- the object server -----------------------------------------------------------

class LessonMenuServerTest : public LoopbackServerTest {
 protected:
  // Writes straight into the folder being served, so preparing a file leaves no trace among the
  // recorded requests.
  void Put(const std::string& name, const std::string& text) {
    WriteFile((server().Root() / name).string(), text);
  }
  // Returns the requests made since the last call and then forgets them. Leaving out or adding a
  // call shifts what the next comparison sees.
  std::vector<std::string> Targets() {
    std::vector<std::string> t;
    for (const auto& r : server().Requests()) t.push_back(r.target);
    server().ClearRequests();
    return t;
  }
  // Records the messages the code would show, so that tests can check both their text and their
  // absence.
  MessageRecorder messages_;
};

TEST_F(LessonMenuServerTest, TextbookMenuIsFetchedWithItsTypeAndSavedWithout) {
  Put("book_lm.xml", R"(<lessonMenu><title>Book</title><tutorialList><tutorial><title>T</title><lessonList>
      <lessonFile>intro_qvl.xml</lessonFile></lessonList></tutorial></tutorialList></lessonMenu>)");
  Put("intro_qvl.xml", LessonDoc("Intro"));
  Put("intro_qvl_7.xml", LessonDoc("Intro, my copy", "3/4/2026"));
  Security().SetValidationString("LoginKey=k&LoginValue=v");
  LessonMenu menu;
  menu.LessonMenuObjType = LessonObjTypes::LessonObjType_Textbook;
  // Ends in a slash because the load puts the copy's filename after it. The s=1 inside has to turn
  // up in the request for the copy.
  std::string save = server().BaseUrl() + "?s=1/";
  ASSERT_TRUE(menu.Load(server().BaseUrl() + "?m=1/book_lm.xml", server().BaseUrl() + "?d=1", Variant::Null(),
                        "7", save));
  const std::string v = "LoginKey=k&LoginValue=v";
  // The order is part of the check: the menu, the raw lesson, then the student's copy. The raw
  // lesson is asked for as a TextbookLesson, the copy as a plain Lesson. The query fields of the
  // two lesson directories are passed on, while the m=1 of the menu's own address does not appear.
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{
                "/LoadLorvixObject.asp?ObjName=LessonMenu&Type=TextbookLessonMenu&FileName=book_lm.xml&" + v,
                "/LoadLorvixObject.asp?ObjName=TextbookLesson&FileName=intro_qvl.xml&d=1&" + v,
                "/LoadLorvixObject.asp?ObjName=Lesson&FileName=intro_qvl_7.xml&s=1&" + v,
            }));
  auto tutorial = menu.Tutorials()->Item(1);
  EXPECT_EQ(tutorial->Lessons()->Item(1)->Title, "Intro, my copy");
  // The directory was given without a final slash and gains one in the record.
  EXPECT_EQ(tutorial->LessonTitleFiles()->Item("Intro")->Directory, server().BaseUrl() + "?d=1/");

  ASSERT_TRUE(menu.Save(Url("book_lm.xml")));
  // Saving sends neither the Type field nor the textbook kind, although the menu still has that
  // kind.
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"/SaveLorvixObject.asp?ObjName=LessonMenu&FileName=book_lm.xml&" + v}));
  Security().SetValidationString("");
  menu.LessonMenuObjType = LessonObjTypes::LessonObjType_Lesson;
  LessonMenu plain;
  EXPECT_TRUE(plain.Load(Url("book_lm.xml"), Variant::Null(), Variant::Null(), "", save));
  // With no login fields the request ends in a bare ampersand; the text is compared exactly, so
  // that character matters.
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{
                "/LoadLorvixObject.asp?ObjName=LessonMenu&Type=LessonMenu&FileName=book_lm.xml&"}));
  // What the save above sent was the copy's name, so a plain load now gets that and not
  // intro_qvl.xml.
  EXPECT_EQ(plain.Tutorials()->Item(1)->Lessons()->Item(1)->LessonFilename, "intro_qvl_7.xml");
  EXPECT_TRUE(messages_.messages().empty());
}

// A text in answer to a save is a message for the user and not a failure: it is shown once, as
// received, and Save still returns true.
TEST_F(LessonMenuServerTest, SaveAnsweredWithTextShowsItAndStillSucceeds) {
  LessonMenu menu;
  server().ScriptReply("Read-only folder");
  EXPECT_TRUE(menu.Save(Url("x_lm.xml")));
  ASSERT_EQ(messages_.messages().size(), 1u);
  EXPECT_EQ(messages_.messages()[0].text, "Read-only folder");
}

TEST_F(LessonMenuServerTest, FoundLessonThatFailsToLoadEndsTheMenuLoad) {
  // The lesson is found (it has a title) but its source is no number.
  server().ScriptReply(R"(<lessonMenu><tutorialList>
      <tutorial><title>Good</title></tutorial>
      <tutorial><title>Bad</title><lessonList><lessonFile>a_qvl.xml</lessonFile></lessonList></tutorial>
      <tutorial><title>Never</title></tutorial></tutorialList></lessonMenu>)");
  server().ScriptReply("<lesson><title>A</title><source>many</source></lesson>");
  LessonMenu menu;
  std::string save;
  EXPECT_QUORL_ERROR(menu.Load(Url("m_lm.xml"), Url(""), Variant::Null(), "", save), errc::kTypeMismatch, "",
                     "");
  // Tutorials are added one at a time as they load. Good was complete, Bad raised before it was
  // added, and Never was not reached.
  ASSERT_EQ(menu.Tutorials()->Count(), 1);
  EXPECT_EQ(menu.Tutorials()->Item(1)->Title, "Good");
  EXPECT_EQ(Targets().size(), 2u);
}

// Guards against asking twice, for instance once for the title and again for the lesson. With
// three lessons the count is 1 + 3 = 4 without a student and 1 + 2 * 3 = 7 with one.
TEST_F(LessonMenuServerTest, EachLessonIsFetchedOnce) {
  constexpr int kLessons = 3;
  std::string files;
  for (int i = 0; i < kLessons; ++i) {
    const std::string name = "l" + std::to_string(i) + "_qvl.xml";
    Put(name, LessonDoc("Lesson " + std::to_string(i)));
    files += "<lessonFile>" + name + "</lessonFile>";
  }
  Put("m_lm.xml", "<lessonMenu><tutorialList><tutorial><lessonList>" + files +
                      "</lessonList></tutorial></tutorialList></lessonMenu>");
  // Just one of the three lessons has a copy. The other two copies are asked for as well, so they
  // count among the requests.
  Put("l1_qvl_7.xml", LessonDoc("Lesson 1, my copy"));
  struct Case {
    const char* student;
    std::size_t requests;
  };
  // The menu, each lesson, and with a student each student's copy.
  for (const Case c : {Case{"", 1 + kLessons}, Case{"7", 1 + 2 * kLessons}}) {
    SCOPED_TRACE(c.student);
    LessonMenu menu;
    std::string save = Url("");
    // Drops what the previous round recorded, so that the count covers this load alone.
    Targets();
    ASSERT_TRUE(menu.Load(Url("m_lm.xml"), Url(""), MakePool(), c.student, save));
    EXPECT_EQ(Targets().size(), c.requests);
    auto tutorial = menu.Tutorials()->Item(1);
    ASSERT_EQ(tutorial->Lessons()->Count(), kLessons);
    // The files are numbered from 0 and items from 1, so the second item is Lesson 1, the one with
    // a copy.
    EXPECT_EQ(tutorial->Lessons()->Item(2)->Title, *c.student ? "Lesson 1, my copy" : "Lesson 1");
    EXPECT_EQ(tutorial->Lessons()->Item(3)->Tasks()->Count(), 2);
    EXPECT_TRUE(tutorial->LessonTitleFiles()->Exists("Lesson 2"));
  }
}

TEST_F(LessonMenuServerTest, SavingAStudentsNewCopyKeepsTheSharedLesson) {
  Put("m_lm.xml",
      "<lessonMenu><tutorialList><tutorial><lessonList><lessonFile>raw_qvl.xml</lessonFile>"
      "</lessonList></tutorial></tutorialList></lessonMenu>");
  Put("raw_qvl.xml", LessonDoc("Raw"));
  LessonMenu menu;
  // Given without a final slash; the load adds it, and the save below depends on that when it
  // joins the name directly.
  std::string save = server().BaseUrl() + "?s=1";
  ASSERT_TRUE(menu.Load(Url("m_lm.xml"), server().BaseUrl() + "?d=1", MakePool(), "7", save));
  auto lesson = menu.Tutorials()->Item(1)->Lessons()->Item(1);
  ASSERT_EQ(lesson->LessonFilename, "raw_qvl_7.xml");
  // Forgets the requests of the load, so that the loop below looks at those of the save alone.
  Targets();
  ASSERT_TRUE(lesson->Save(save + lesson->LessonFilename, /*deleteOldIfChanged=*/true));
  // The lesson came from raw_qvl.xml and is saved under a new name with deletion of the old
  // document allowed. No delete request may follow, since other students start from that raw file.
  for (const std::string& target : Targets()) EXPECT_EQ(target.find("Delete"), std::string::npos) << target;
  EXPECT_TRUE(fs::exists(server().Root() / "raw_qvl.xml"));
  EXPECT_TRUE(fs::exists(server().Root() / "raw_qvl_7.xml"));
}

TEST_F(LessonMenuServerTest, ServerRefusesNamesThatLeaveItsFolder) {
  // A real document is placed outside the served folder, so that an empty lesson list is not
  // merely the result of there being no such file.
  WriteFile(dir().File("outside_qvl.xml"), LessonDoc("Outside"));
  Put("m_lm.xml",
      "<lessonMenu><tutorialList><tutorial><lessonList><lessonFile>../outside_qvl.xml</lessonFile>"
      "</lessonList></tutorial></tutorialList></lessonMenu>");
  LessonMenu menu;
  std::string save;
  ASSERT_TRUE(menu.Load(Url("m_lm.xml"), Url(""), Variant::Null(), "", save));
  // A refused name is treated like a missing file: the lesson is left out and the menu still
  // loads.
  EXPECT_EQ(menu.Tutorials()->Item(1)->Lessons()->Count(), 0);
  const std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 2u);  // the name was asked for, and refused
  EXPECT_NE(targets[1].find("outside_qvl.xml"), std::string::npos) << targets[1];
}

TEST_F(LessonMenuServerTest, ServerListsMenusByTheirEndingInAnyCase) {
  Put("a_lm.xml", "<lessonMenu><title>A</title></lessonMenu>");
  Put("B_LM.XML", "<lessonMenu><title>B</title></lessonMenu>");
  Put("c_qvl.xml", "<lesson><title>C</title></lesson>");
  LessonMenu menu;
  auto list = menu.GetLessonMenus(Url(""));
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Item(1)->filename, "B_LM.XML");
  EXPECT_EQ(list->Item(2)->Title, "A");
  menu.LessonMenuObjType = LessonObjTypes::LessonObjType_Textbook;
  // The textbook kind changes the request but not which files count as menus, so both are listed
  // again.
  EXPECT_EQ(menu.GetLessonMenus(Url(""))->Count(), 2);
}

TEST_F(LessonMenuServerTest, ListingAsksForTheMenuKindInTheShortForm) {
  server().ScriptReply("Basics;basics_lm.xml;");
  LessonMenu menu;
  auto list = menu.GetLessonMenus(server().BaseUrl() + "?q=1/");
  ASSERT_EQ(list->Count(), 1);
  // Unlike a lesson listing, a menu listing drops the query and the slash from the directory, both
  // in the record and in the request.
  EXPECT_EQ(list->Item(1)->Directory, server().BaseUrl());
  menu.LessonMenuObjType = LessonObjTypes::LessonObjType_Textbook;
  // The last field is not closed by a semicolon, so reading it runs past the end of the reply and
  // raises an error instead of returning a shortened list.
  server().ScriptReply("Basics;basics_lm.xml");
  EXPECT_QUORL_ERROR(menu.GetLessonMenus(Url("")), errc::kInputPastEnd, "LessonMenu.GetLessonMenus", "");
  // Both requests are recorded, the one whose reply could not be read included.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/GetTitleFileNames.asp?ObjName=LessonMenu&",
                                                 "/GetTitleFileNames.asp?ObjName=TextbookLessonMenu&"}));
}

}  // namespace
}  // namespace quorl

// Lesson.Load and LessonMenu.Load read straight from the conforming parser's
// events; Lesson.LoadFromXMLNode and Tutorial.LoadFromXMLNode read a DOM.
// Both ways must give the same objects and the same error, over every fuzz
// seed and the cases below, with the references resolved against a pool,
// unresolved and resolved by something that is no pool, into empty objects
// and into ones that hold something already.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/xml.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/error.h"
#include "quorl/lessons/lesson.h"
#include "quorl/lessons/lesson_menu.h"
#include "quorl/lessons/tutorial.h"
#include "support/reading_outcome.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

using Outcome = ReadingOutcome;

// Binary mode keeps the bytes as given, so a case such as the one with \xe9 under windows-1252
// reaches the parser unaltered. The temporary stream closes at the end of the statement, so the
// file is complete before a loader opens it, and writing to the same path again replaces the
// earlier text.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Flattens a lesson into text so that one EXPECT_EQ compares two loads and prints where they
// differ. The brackets make empty strings and stray spaces visible. A field left out here is not
// compared, so a new field that loading fills has to be added.
std::string StateOf(Lesson& lesson) {
  std::string out = "lesson [" + lesson.LessonFilename + "] [" + lesson.LessonID + "] [" + lesson.ExternalID +
                    "] " + (lesson.Completed ? "completed" : "open") + " [" + lesson.Title + "] " +
                    std::to_string(lesson.Source) + "\n";
  const auto tasks = lesson.Tasks();
  // Positions in the task collection start at 1, so the loop runs up to and including Count().
  for (long i = 1; i <= tasks->Count(); ++i) {
    const auto& t = tasks->Item(i);
    out += " task " + tasks->KeyAt(i) + " [" + t->ID + "] [" + t->Name + "] [" + t->BaseHREF + "] " +
           t->CompletionDate.ToText();
    // The tasks from MakePool all carry objective O1, so this part helps to show whether a
    // reference ended up at a task of the pool.
    if (auto o = t->Objective()) out += " objective [" + o->ID + "]";
    out += "\n";
  }
  for (const auto& a : *lesson.LessonAssignments())
    out += " assignment [" + a->LessonFilename + "] [" + a->CourseID + "] [" + a->SectionID + "]\n";
  return out;
}

// Covers the title records as well as the loaded lessons of each tutorial, since the two are
// separate collections and could differ from each other. Each lesson is written by the overload
// above.
std::string StateOf(LessonMenu& menu) {
  std::string out = "menu [" + menu.Title + "]\n";
  for (const auto& t : *menu.Tutorials()) {
    out += "tutorial [" + t->Title + "] " + TutorialTypeText(t->TutorialType) + (t->Spacer ? " spacer" : "") +
           "\n";
    for (const auto& record : *t->LessonTitleFiles())
      out += " record [" + record->Title + "] [" + record->Directory + "] [" + record->filename + "]\n";
    for (const auto& l : *t->Lessons()) out += StateOf(*l);
  }
  return out;
}

// Builds the pool that the references resolve against: three tasks sharing one objective. The IDs
// mix upper and lower case on purpose of the cases, where "t1" is looked up against T1 while "t3"
// matches exactly.
std::shared_ptr<TaskPool> MakePool() {
  auto pool = std::make_shared<TaskPool>();
  auto objective = std::make_shared<Objective>();
  objective->ID = "O1";
  for (const char* id : {"T1", "T2", "t3"}) {
    auto t = std::make_shared<Task>();
    t->ID = id;
    t->Name = std::string("Task ") + id;
    t->BaseHREF = std::string("tasks/") + id + "/";
    t->SetObjective(objective);
    // The ID is also the key, so it must be set before the task is added.
    pool->Tasks()->Add(t, t->ID);
  }
  return pool;
}

// The lesson a load starts from: empty, or holding a task and an assignment.
void Prepare(Lesson& lesson, bool filled) {
  if (!filled) return;
  pugi::xml_document doc;
  // A failed ASSERT returns from this function only, which is why it has to return void; the
  // calling test would carry on with an empty lesson.
  ASSERT_TRUE(xml::Parse(doc,
                         "<lesson ID=\"held\"><title>held</title><taskList><taskRef>T2</taskRef></taskList>"
                         "<lessonAssignment><classRef>C0</classRef></lessonAssignment></lesson>"));
  // The held task is read without a pool. Its reference, T2, also occurs in several cases, so a
  // load into the filled lesson can meet a task that is already there.
  lesson.LoadFromXMLNode(doc.document_element(), Variant::Null(), "held_qvl.xml");
}

// Each entry is a whole document. The test runs it six times: three kinds of pool, each with an
// empty and a filled lesson.
const char* const kLessons[] = {
    // Attributes in either case (the upper-case one wins), completion
    // dates good and bad, repeated and unknown references, assignments.
    "<lesson ID=\"L1\" id=\"l1\" external_id=\"E1\" COMPLETED=\"true\"><title>One</title><source>3</source>"
    "<taskList><taskRef completed=\"12/17/2026 3:45:12 PM\">T1</taskRef><taskRef completed=\"no date\">T2"
    "</taskRef><taskRef>t1</taskRef><taskRef>NONE</taskRef><other>T3</other>t3<taskRef>t3</taskRef></"
    "taskList>"
    "<taskList><taskRef>T2</taskRef></taskList><lessonAssignment><lessonRef>elsewhere</lessonRef><classRef>C1"
    "</classRef><sectionRef>S1</sectionRef><classRef>C2</classRef></lessonAssignment><lessonAssignment/>"
    "</lesson>",
    "<lesson completed=\"TRUE\" EXTERNAL_ID=\"\"><title>a<b>b</b><![CDATA[<c>]]></title><title>second</title>"
    "<source>2</source><source>x</source></lesson>",
    // Text in pieces, entities, character references, a document type.
    "<!DOCTYPE lesson [<!ENTITY e \"T\">]><lesson><title>&e;&#49;</title><taskList><taskRef>&e;<!--c-->1"
    "</taskRef><taskRef><x>T</x>2</taskRef><?taskRef T3?></taskList></lesson>",
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?><lesson><title>caf\xe9</title></lesson>",
    // Nested elements named like the lesson's own are not its own.
    "<lesson><x><title>no</title><taskList><taskRef>T1</taskRef></taskList></x><lessonAssignment><x>"
    "<classRef>no</classRef></x></lessonAssignment><taskList><x><taskRef>T2</taskRef></x></taskList></"
    "lesson>",
    // A source that does not convert: what came before it stays.
    "<lesson ID=\"L2\"><title>Two</title><source>many</source><taskList><taskRef>T1</taskRef></taskList>"
    "</lesson>",
    "<lesson><source>40000</source></lesson>",
    // Not well-formed: false, nothing changed.
    "<lesson><title>x</title><taskList><taskRef>T1</taskRef></taskList>",
    "<lesson/><lesson/>",
    "<lesson ID=\"a\" ID=\"b\"/>",
    "<lesson/>",
    "<anyName><title>t</title></anyName>",
};

// Gives the expected outcome. The text is parsed from memory, and the file name is only handed on,
// so nothing has to exist on disk at that point.
Outcome LessonThroughTheDom(const std::string& text, const Variant& pool, bool filled,
                            const std::string& file) {
  Outcome o;
  Lesson lesson;
  Prepare(lesson, filled);
  pugi::xml_document doc;
  o.loaded = xml::Parse(doc, text);
  try {
    // When parsing fails the lesson is not touched, so the state is whatever Prepare left.
    if (o.loaded) lesson.LoadFromXMLNode(doc.document_element(), pool, file);
  } catch (const Error& e) {
    o.error = DescribeError(e);
  }
  // Taken after the catch, so that whatever a load changed before it threw is compared too.
  o.state = StateOf(lesson);
  return o;
}

// Gives the outcome under test: the same text, but written to disk and read by Lesson.Load, which
// opens the file itself.
Outcome LessonThroughEvents(const std::string& text, const Variant& pool, bool filled,
                            const std::string& file) {
  WriteFile(file, text);
  Outcome o;
  Lesson lesson;
  Prepare(lesson, filled);
  // Must be taken after Prepare, so that it describes the filled lesson where there is one.
  const std::string before = StateOf(lesson);
  try {
    o.loaded = lesson.Load(file, pool);
  } catch (const Error& e) {
    // The throw skips the assignment of Load's result. On the DOM side an error can only be
    // recorded once parsing has succeeded, with loaded already true, so the same value is set here
    // to make the two comparable.
    o.loaded = true;
    o.error = DescribeError(e);
  }
  o.state = StateOf(lesson);
  // A document that is not well-formed leaves the lesson as it was.
  if (!o.loaded) {
    EXPECT_EQ(o.state, before);
  }
  return o;
}

TEST(LessonReadingTest, EventsAndTheDomGiveTheSameLesson) {
  TempDir dir;
  const std::string file = dir.File("one_qvl.xml");
  // One pool serves all runs, so a load that changed its tasks would be noticed by the runs after
  // it.
  const std::shared_ptr<TaskPool> pool = MakePool();
  for (const std::string& text : CasesAndFuzzSeeds(kLessons)) {
    // Resolved, unresolved, and against something that is no pool.
    for (const Variant& p : {Variant(pool), Variant::Null(), Variant(std::string("pool"))}) {
      for (bool filled : {false, true}) {
        SCOPED_TRACE(text + (p.IsNull() ? " (unresolved" : " (resolved") +
                     (filled ? ", filled)" : ", empty)"));
        // Both ways get the same file name because LessonFilename is part of the compared state.
        const Outcome dom = LessonThroughTheDom(text, p, filled, file);
        const Outcome events = LessonThroughEvents(text, p, filled, file);
        EXPECT_EQ(events.loaded, dom.loaded);
        EXPECT_EQ(events.error, dom.error);
        EXPECT_EQ(events.state, dom.state);
      }
    }
  }
}

// The file names in these documents refer to what WriteLessonFiles creates. It writes no
// missing_qvl.xml, which gives the case of a lesson that is not found.
const char* const kMenus[] = {
    // Attributes, titles in pieces, lessons found, missing and repeated,
    // tutorials outside the first list left out.
    "<lessonMenu><title>M<b>1</b></title><title>no</title><tutorialList><tutorial type=\"single\" "
    "spacer=\"TRUE\"><title>A</title><title>no</title><lessonList><lessonFile>a_qvl.xml</"
    "lessonFile><lessonFile>"
    "missing_qvl.xml</lessonFile><other>b_qvl.xml</other><lessonFile>b<!--c-->_qvl.xml</lessonFile></"
    "lessonList>"
    "<lessonList><lessonFile>c_qvl.xml</lessonFile></lessonList></tutorial><x/><tutorial type=\"Single\" "
    "spacer=\"1\"/><tutorial><lessonList/></tutorial></tutorialList><tutorialList><tutorial><title>no</title>"
    "</tutorial></tutorialList></lessonMenu>",
    "<!DOCTYPE lessonMenu><lessonMenu><tutorialList><tutorial type=\"noexpand\"><title>&#65;</title>"
    "<lessonList><lessonFile>c_qvl.xml</lessonFile></lessonList></tutorial></tutorialList></lessonMenu>",
    // A lesson file without a title, two lessons with one title, a lesson
    // whose source does not convert.
    "<lessonMenu><tutorialList><tutorial><lessonList><lessonFile>a_qvl.xml</lessonFile><lessonFile>"
    "untitled_qvl.xml</lessonFile></lessonList></tutorial></tutorialList></lessonMenu>",
    "<lessonMenu><tutorialList><tutorial><lessonList><lessonFile>a_qvl.xml</lessonFile><lessonFile>"
    "same_qvl.xml</lessonFile></lessonList></tutorial></tutorialList></lessonMenu>",
    "<lessonMenu><tutorialList><tutorial><lessonList><lessonFile>bad_qvl.xml</lessonFile></lessonList>"
    "</tutorial></tutorialList></lessonMenu>",
    // Not well-formed.
    "<lessonMenu><title>x</title><tutorialList><tutorial>",
};

// The lesson files a menu's tutorials find.
void WriteLessonFiles(const TempDir& dir) {
  // An output stream does not create directories. Without these two, the writes below would fail
  // without any message and the lessons would count as missing.
  std::filesystem::create_directories(dir.path() / "lessons");
  std::filesystem::create_directories(dir.path() / "save");
  const auto lesson_file = [&](const std::string& name) { return dir.File("lessons/" + name); };
  WriteFile(
      lesson_file("a_qvl.xml"),
      "<lesson ID=\"A\"><title>Lesson A</title><taskList><taskRef completed=\"1/2/2026\">T1</taskRef>"
      "<taskRef>T2</taskRef></taskList><lessonAssignment><classRef>C</classRef></lessonAssignment></lesson>");
  WriteFile(lesson_file("b_qvl.xml"), "<lesson><title>Lesson B</title></lesson>");
  WriteFile(lesson_file("c_qvl.xml"), "<!DOCTYPE lesson><lesson><title>Lesson &#67;</title></lesson>");
  WriteFile(lesson_file("untitled_qvl.xml"), "<lesson><taskList><taskRef>T1</taskRef></taskList></lesson>");
  // This title differs from that of a_qvl.xml in letter case only, so the pair tests how titles
  // that are equal apart from case are handled.
  WriteFile(lesson_file("same_qvl.xml"), "<lesson><title>LESSON A</title></lesson>");
  WriteFile(lesson_file("bad_qvl.xml"), "<lesson><title>Bad</title><source>x</source></lesson>");
  // A student's copy of one lesson.
  WriteFile(dir.File("save/a_qvl_s1.xml"),
            "<lesson ID=\"A\"><title>Lesson A</title><taskList><taskRef completed=\"3/4/2026\">T1</taskRef>"
            "</taskList></lesson>");
}

// The menu a load starts from: empty, or holding a tutorial.
void Prepare(LessonMenu& menu, bool filled) {
  if (!filled) return;
  // A title that no case uses, so the state shows whether a document without a title of its own
  // leaves the old one in place.
  menu.Title = "held";
  auto tutorial = std::make_shared<Tutorial>();
  tutorial->Title = "held";
  menu.Tutorials()->Add(tutorial);
}

// The arguments that both ways of loading a menu share. The test fills them by position, so the
// order of the fields matters.
struct MenuArguments {
  Variant directories;
  Variant pool;
  Variant student;
};

// What LessonMenu.Load did when it read a DOM: the menu's `title`, then a
// Tutorial per `tutorial` of the first `tutorialList`, each read by
// Tutorial.LoadFromXMLNode.
Outcome MenuThroughTheDom(const std::string& text, const MenuArguments& a, bool filled,
                          std::string& saveDir) {
  Outcome o;
  LessonMenu menu;
  Prepare(menu, filled);
  pugi::xml_document doc;
  o.loaded = xml::Parse(doc, text);
  try {
    if (o.loaded) {
      pugi::xml_node root = doc.document_element();
      xml::ReadText(root, "title", menu.Title);
      // Only children of the first list are visited. In the first case of kMenus that yields three
      // tutorials; the one in the second list and the x element are passed over.
      for (pugi::xml_node node : xml::Elements(xml::FirstElement(root, "tutorialList"), "tutorial")) {
        auto tutorial = std::make_shared<Tutorial>();
        tutorial->LessonObjType = menu.LessonMenuObjType;
        if (!tutorial->LoadFromXMLNode(node, a.directories, a.pool, a.student, saveDir)) {
          // A tutorial that reports failure makes the whole load count as failed and ends the loop
          // before it is added.
          o.loaded = false;
          break;
        }
        // Added only once it has been read, so if reading throws, the earlier tutorials stay in
        // the menu and the unfinished one does not appear.
        menu.Tutorials()->Add(tutorial);
      }
    }
  } catch (const Error& e) {
    o.error = DescribeError(e);
  }
  o.state = StateOf(menu);
  return o;
}

// The counterpart of MenuThroughTheDom, going through a file and LessonMenu.Load. The save
// directory is passed by reference, so the caller can see what the load made of it.
Outcome MenuThroughEvents(const std::string& text, const MenuArguments& a, bool filled, std::string& saveDir,
                          const std::string& file) {
  WriteFile(file, text);
  Outcome o;
  LessonMenu menu;
  Prepare(menu, filled);
  const std::string before = StateOf(menu);
  try {
    o.loaded = menu.Load(file, a.directories, a.pool, a.student, saveDir);
  } catch (const Error& e) {
    // As for lessons, an error implies that the DOM side had parsed the text, so loaded is set to
    // match.
    o.loaded = true;
    o.error = DescribeError(e);
  }
  o.state = StateOf(menu);
  if (!o.loaded) {
    // A load that returns false must leave the menu as Prepare made it, with the held tutorial
    // still there when it was filled.
    EXPECT_EQ(o.state, before);
  }
  return o;
}

TEST(LessonReadingTest, EventsAndTheDomGiveTheSameMenu) {
  TempDir dir;
  WriteLessonFiles(dir);
  const std::string file = dir.File("menu_lm.xml");
  // Two directories in one string, separated by a semicolon. The same a_qvl lesson has a file in
  // each, the one under save with the suffix _s1.
  const std::string lessons = dir.File("lessons") + ";" + dir.File("save");
  const std::shared_ptr<TaskPool> pool = MakePool();
  // The rows vary whether directories, a pool and a student are given. The student "s1" matches
  // the suffix of the copy under save, so that row can reach a different file than the row without
  // a student.
  const MenuArguments arguments[] = {
      {Variant::Null(), Variant(pool), Variant()},
      {Variant(lessons), Variant(pool), Variant()},
      {Variant(lessons), Variant::Null(), Variant(std::string("s1"))},
      {Variant(std::string("")), Variant(pool), Variant()},
  };
  for (const std::string& text : CasesAndFuzzSeeds(kMenus)) {
    for (const MenuArguments& a : arguments) {
      for (bool filled : {false, true}) {
        SCOPED_TRACE(text + " (" + (a.directories.IsNull() ? "no directories" : a.directories.ToText()) +
                     (filled ? ", filled)" : ", empty)"));
        // Each way gets its own copy of the same starting value. With one shared string, a change
        // made by the first load would feed into the second and could hide a difference.
        std::string dom_save = dir.File("save"), events_save = dom_save;
        const Outcome dom = MenuThroughTheDom(text, a, filled, dom_save);
        const Outcome events = MenuThroughEvents(text, a, filled, events_save, file);
        EXPECT_EQ(events.loaded, dom.loaded);
        EXPECT_EQ(events.error, dom.error);
        EXPECT_EQ(events.state, dom.state);
        // The save directory is an output as well and is not part of StateOf, so it is compared
        // separately.
        EXPECT_EQ(events_save, dom_save);
      }
    }
  }
}

}  // namespace
}  // namespace quorl

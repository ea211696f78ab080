/*
 * Checks how a lesson document is read from XML, written back, and exchanged with local files and
 * the object server. Text goes in through LoadLesson, whose variant argument decides how task
 * references are resolved, and SavedXml shows the written form. Two fixtures then run Load, Save
 * and Delete against a temporary folder and a loopback server, comparing the files left behind or
 * the recorded request targets. A Lesson remembers the name of its last successful load, and a
 * Save with the delete option acts on that name, so the order of calls inside those tests matters.
 */
#include "quorl/lessons/lesson.h"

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

// A pool of tasks t1..tN sharing one objective.
std::shared_ptr<TaskPool> MakePool(int n) {
  auto pool = std::make_shared<TaskPool>();
  // One Objective instance goes into every task, so a test can tell sharing from copying by
  // comparing pointers.
  auto objective = std::make_shared<Objective>();
  objective->ID = "obj";
  for (int i = 1; i <= n; ++i) {
    auto t = std::make_shared<Task>();
    t->ID = "t" + std::to_string(i);
    t->Name = "Task " + std::to_string(i);
    t->BaseHREF = "tasks/" + std::to_string(i);
    t->SetObjective(objective);
    pool->Tasks()->Add(t, t->ID);
  }
  return pool;
}

// The pool argument has three outcomes: a TaskPool resolves each reference to a clone,
// Variant::Null() keeps references as bare ids, and another value resolves nothing.
bool LoadLesson(Lesson& lesson, const std::string& text, const Variant& pool,
                const std::string& filename = "C:\\lessons\\intro_qvl.xml") {
  return LoadXml(lesson, text, pool, filename);
}

// Keeps the collection's order, so comparing the result checks sequence as well as membership.
// Each entry is dereferenced, so the lesson must hold no null task.
std::vector<std::string> Ids(Lesson& lesson) {
  std::vector<std::string> ids;
  for (const auto& t : *lesson.Tasks()) ids.push_back(t->ID);
  return ids;
}

// The temporary stream is destroyed at the end of the statement, which closes the file before the
// next call reads it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Passing Date() gives an undated task, which counts as not completed when the lesson is saved.
std::shared_ptr<Task> DatedTask(const std::string& id, Date date) {
  auto t = std::make_shared<Task>();
  t->ID = id;
  t->CompletionDate = date;
  return t;
}

// --- the lesson-type filter --------------------------------------------------

struct FilterCase {
  const char* name;
  bool raw, student, all;
};

// The end of the name decides: "a_qvl_7.xml_qvl.xml" contains a student ending in the middle but
// finishes in "_qvl.xml", so it is raw. All is wider than raw and student together, since
// "a_qvlx.xml" matches only All.
TEST(LessonTypeFilterTest, TellsRawAndStudentLessonsApartByExactName) {
  const FilterCase cases[] = {
      {"a_qvl.xml", true, false, true},           {"a_qvl_7.xml", false, true, true},
      {"a_qvl_.xml", false, true, true},          {"a_qvlx.xml", false, false, true},
      {"notes.xml", false, false, false},         {"A_QVL_7.xml", false, false, false},  // letter case counts
      {"a_qvl.XML", false, false, false},         {"a_qvl.xml.bak", false, false, false},
      {"a_qvl_7.xml_qvl.xml", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LessonNameMatchesType(c.name, LessonTypes::Raw), c.raw);
    EXPECT_EQ(LessonNameMatchesType(c.name, LessonTypes::Student), c.student);
    EXPECT_EQ(LessonNameMatchesType(c.name, LessonTypes::All), c.all);
    // Values other than the three named types must match no name, so 0 and 3 are neither a
    // wildcard nor a combination of filters.
    EXPECT_FALSE(LessonNameMatchesType(c.name, static_cast<LessonTypes>(0)));
    EXPECT_FALSE(LessonNameMatchesType(c.name, static_cast<LessonTypes>(3)));
  }
}

// --- reading -----------------------------------------------------------------

TEST(LessonTest, AttributesTakeTheUpperCaseSpellingAndFallBackToLowerCase) {
  struct Case {
    const char* attrs;
    const char* id;
    const char* external;
    bool completed;
  };
  const Case cases[] = {
      {R"(ID="A" id="a" EXTERNAL_ID="X" external_id="x" COMPLETED="false" completed="true")", "A", "X",
       false},
      {R"(id="a" external_id="x" completed="true")", "a", "x", true},
      {R"(COMPLETED="TRUE")", "keep", "keep", false},  // strict reading
      {R"(COMPLETED="1")", "keep", "keep", false},
      {"", "keep", "keep", true},  // absent attributes leave the fields
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attrs);
    Lesson lesson;
    // The presets make an untouched field visible. "keep" survives only where no attribute was
    // read, and starting from true lets the "TRUE" and "1" rows show that Completed was
    // overwritten with false and not skipped.
    lesson.LessonID = lesson.ExternalID = "keep";
    lesson.Completed = true;
    ASSERT_TRUE(LoadLesson(lesson, std::string("<lesson ") + c.attrs + "/>", Variant::Null()));
    EXPECT_EQ(lesson.LessonID, c.id);
    EXPECT_EQ(lesson.ExternalID, c.external);
    EXPECT_EQ(lesson.Completed, c.completed);
  }
}

// The root's element name does not matter to the loader. Of the five taskRef entries in the list,
// "missing" has no pool task and "T2" repeats "t2", which leaves t2, t3 and t1 in document order.
TEST(LessonTest, TaskReferencesBecomeClonesOfPoolTasksWithTheirOwnDates) {
  auto pool = MakePool(3);
  // Gives the pool's task a date of its own, so the clone starts with one and the unreadable text
  // further down has something to leave in place.
  pool->Tasks()->Item("t3")->CompletionDate = Date::FromParts(2001, 1, 1);
  Lesson lesson;
  ASSERT_TRUE(LoadLesson(lesson, R"(<anyRoot><title>Intro</title><source>2</source><taskList>
      <taskRef completed="12/17/2003 3:45:12 PM">t2</taskRef>
      <taskRef>missing</taskRef>
      <taskRef completed="1/5/2004">T2</taskRef>
      <taskRef completed="not a date">t3</taskRef>
      <other>t1</other>
      <taskRef>t1</taskRef>
    </taskList><taskRef>t1</taskRef></anyRoot>)",
                         pool));
  EXPECT_EQ(lesson.Title, "Intro");
  EXPECT_EQ(lesson.Source, 2);
  // The missing task and the repeated one (case ignored) are dropped; only
  // `taskRef` children of `taskList` count.
  EXPECT_EQ(Ids(lesson), (std::vector<std::string>{"t2", "t3", "t1"}));

  // The lookup ignores case, so "T2" finds the clone stored for "t2".
  auto t2 = lesson.Tasks()->Item("T2");
  auto pool_t2 = pool->Tasks()->Item("t2");
  EXPECT_NE(t2, pool_t2);
  EXPECT_EQ(t2->Name, "Task 2");
  EXPECT_EQ(t2->Objective(), pool_t2->Objective());  // shared, not copied
  EXPECT_EQ(t2->References(), pool_t2->References());
  // The text is read month first with a 12-hour clock, so 3:45:12 PM becomes 15:45:12. It also
  // shows that the first reference wins: had the repeated "T2" replaced it, the date would be
  // January 5, 2004.
  EXPECT_EQ(t2->CompletionDate, Date::FromParts(2003, 12, 17, 15, 45, 12));
  EXPECT_EQ(pool_t2->CompletionDate, Date());  // the pool's task is untouched
  // A text that is no date keeps the date the clone had.
  EXPECT_EQ(lesson.Tasks()->Item("t3")->CompletionDate, Date::FromParts(2001, 1, 1));
}

// With Variant::Null() no pool is consulted, so unknown ids are kept instead of dropped.
// Duplicates are still removed without regard to case: "A" repeats "a" and disappears.
TEST(LessonTest, WithoutResolutionEachReferenceHoldsOnlyItsIdAndDate) {
  Lesson lesson;
  ASSERT_TRUE(LoadLesson(lesson, R"(<lesson><taskList><taskRef completed="2/3/2005">a</taskRef>
      <taskRef>b</taskRef><taskRef>A</taskRef></taskList></lesson>)",
                         Variant::Null()));
  EXPECT_EQ(Ids(lesson), (std::vector<std::string>{"a", "b"}));
  auto a = lesson.Tasks()->Item("a");
  EXPECT_EQ(a->CompletionDate, Date::FromParts(2005, 2, 3));
  EXPECT_EQ(a->Name, "");
  EXPECT_EQ(a->Objective(), nullptr);
}

TEST(LessonTest, SomethingOtherThanAPoolResolvesNothing) {
  // An empty variant, a number and a null object pointer all differ from Variant::Null(): the
  // references are dropped, not kept as bare ids. The load still succeeds and the other fields are
  // read.
  for (const Variant& notAPool : {Variant(), Variant(int16_t{3}), Variant(nullptr)}) {
    Lesson lesson;
    EXPECT_TRUE(LoadLesson(
        lesson, "<lesson><title>T</title><taskList><taskRef>t1</taskRef></taskList></lesson>", notAPool));
    EXPECT_EQ(lesson.Title, "T");
    EXPECT_EQ(lesson.Tasks()->Count(), 0);
  }
}

// Fields are assigned while the document is read, so an error partway leaves a partly filled
// lesson. The id and title come before the bad source and stay, while the task list after it is
// never reached.
TEST(LessonTest, SourceThatIsNoNumberEndsTheLoadAfterTheFieldsBeforeIt) {
  Lesson lesson;
  EXPECT_QUORL_ERROR(LoadLesson(lesson, R"(<lesson ID="L1"><title>T</title><source>many</source>
      <taskList><taskRef>a</taskRef></taskList></lesson>)",
                                Variant::Null()),
                     errc::kTypeMismatch, "", "");
  EXPECT_EQ(lesson.LessonID, "L1");
  EXPECT_EQ(lesson.Title, "T");
  EXPECT_EQ(lesson.Tasks()->Count(), 0);
}

// The name given to the load overrides the document's own lessonRef, so "other_qvl.xml" is lost on
// purpose. Item(1) is the first assignment, since positions count from one.
TEST(LessonTest, AssignmentsCarryTheLessonsFileNameAndAreSavedWithoutIt) {
  Lesson lesson;
  ASSERT_TRUE(LoadLesson(lesson, R"(<lesson><lessonAssignment><lessonRef>other_qvl.xml</lessonRef>
      <classRef>7</classRef><sectionRef>2</sectionRef></lessonAssignment>
      <lessonAssignment><classRef>8</classRef></lessonAssignment></lesson>)",
                         Variant::Null(), "/data/lessons/intro_qvl.xml"));
  ASSERT_EQ(lesson.LessonAssignments()->Count(), 2);
  auto a = lesson.LessonAssignments()->Item(1);
  EXPECT_EQ(a->LessonFilename, "intro_qvl.xml");
  EXPECT_EQ(a->CourseID, "7");
  EXPECT_EQ(a->SectionID, "2");
  // The second assignment had no sectionRef and none is written for it, whereas an empty title
  // still produces its element.
  EXPECT_EQ(SavedXml(lesson, "lesson"),
            "<lesson COMPLETED=\"false\"><title/><source>0</source>"
            "<lessonAssignment><classRef>7</classRef><sectionRef>2</sectionRef></lessonAssignment>"
            "<lessonAssignment><classRef>8</classRef></lessonAssignment></lesson>");
  // Leaving the name out of the XML must not clear it in memory.
  EXPECT_EQ(a->LessonFilename, "intro_qvl.xml");
}

TEST(LessonTest, LessonFilenameIsTheNameWithoutFolderAndKeepsAFinalDot) {
  // The text after the last slash or backslash is the name, even when that slash lies inside a
  // query string. A name without an extension still gets the dot, so "lesson1" becomes "lesson1.".
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\lessons\\intro_qvl.xml", "intro_qvl.xml"},
      {"/data/lessons/intro_qvl.xml", "intro_qvl.xml"},
      {"lesson1", "lesson1."},
      {"http://host/app/?a=1/sub_qvl.xml", "sub_qvl.xml"},
  };
  for (const auto& [filename, expected] : cases) {
    Lesson lesson;
    ASSERT_TRUE(LoadLesson(lesson, "<lesson/>", Variant::Null(), filename));
    EXPECT_EQ(lesson.LessonFilename, expected) << filename;
  }
}

// --- writing -----------------------------------------------------------------

TEST(LessonTest, SaveWritesUpperCaseAttributesAndDatedTaskReferences) {
  Lesson lesson;
  lesson.LessonID = "L1";
  lesson.ExternalID = "E9";
  lesson.Title = "Intro";
  lesson.Source = 2;
  lesson.Tasks()->Add(DatedTask("a", Date::FromParts(2003, 12, 17, 15, 45, 12)), "a");
  lesson.Tasks()->Add(DatedTask("b", Date()), "b");
  // A date at midnight is written without a time, as "1/5/2004", unlike the first task's.
  lesson.Tasks()->Add(DatedTask("c", Date::FromParts(2004, 1, 5)), "c");
  // Set to true to show that saving recomputes it: task b has no date, so both the attribute and
  // the field turn false.
  lesson.Completed = true;
  EXPECT_EQ(SavedXml(lesson, "lesson"),
            "<lesson ID=\"L1\" EXTERNAL_ID=\"E9\" COMPLETED=\"false\"><title>Intro</title><source>2</source>"
            "<taskList><taskRef completed=\"12/17/2003 3:45:12 PM\">a</taskRef><taskRef>b</taskRef>"
            "<taskRef completed=\"1/5/2004\">c</taskRef></taskList></lesson>");
  EXPECT_FALSE(lesson.Completed);

  // Anything other than Date() counts as a completion date, however old, so the third task is now
  // dated too and the lesson becomes completed.
  lesson.Tasks()->Item("b")->CompletionDate = Date::FromParts(1899, 12, 31);  // dated, if oddly
  EXPECT_NE(SavedXml(lesson, "lesson").find("COMPLETED=\"true\""), std::string::npos);
  EXPECT_TRUE(lesson.Completed);
}

// Having no undated task is not enough: an empty lesson counts as not completed, and saving resets
// the field accordingly.
TEST(LessonTest, LessonWithoutTasksIsSavedNotCompletedAndWithoutTaskList) {
  Lesson lesson;
  lesson.Completed = true;
  EXPECT_EQ(SavedXml(lesson, "lesson"), "<lesson COMPLETED=\"false\"><title/><source>0</source></lesson>");
  EXPECT_FALSE(lesson.Completed);
}

// The null entry must be found before the first node is appended. The title is set so that an
// early write would show up in the root, which has to stay empty.
TEST(LessonTest, NothingInTasksRaisesBeforeWriting) {
  Lesson lesson;
  lesson.Title = "T";
  lesson.Tasks()->Add(nullptr, "x");
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("lesson");
  EXPECT_QUORL_ERROR(lesson.SaveToXMLNode(root), errc::kObjectNotSet, "Lesson.SaveToXMLNode", "");
  EXPECT_EQ(xml::OuterXml(root), "<lesson/>");
}

// Class names are looked up without regard to case, so the lower-case spelling here works as well
// as the mixed one below.
TEST(LessonTest, CreatedByProgIdLikeDirectly) {
  auto lesson = CreateObjectAs<Lesson>("quorllorvix.lesson");
  EXPECT_EQ(lesson->LessonObjType, LessonObjTypes::LessonObjType_Lesson);
  EXPECT_EQ(lesson->Source, 0);
  EXPECT_NE(CreateObjectAs<LessonAssignment>("QuorlLorvix.LessonAssignment"), nullptr);
}

// --- local files ---------------------------------------------------------------

class LessonFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  bool Exists(const std::string& name) const { return platform::FileExists(Path(name)); }
  // GoogleTest builds a new fixture object for each test, so each one starts with its own folder.
  TempDir dir_;
};

// The ampersand in the title checks escaping in both directions.
TEST_F(LessonFileTest, SavedLessonLoadsBackWithItsDates) {
  auto pool = MakePool(2);
  Lesson lesson;
  lesson.Title = "Intro & more";
  lesson.Tasks()->Add(DatedTask("t1", Date::FromParts(2026, 12, 18, 9, 30, 0)), "t1");
  lesson.Tasks()->Add(DatedTask("t2", Date()), "t2");
  ASSERT_TRUE(lesson.Save(Path("intro_qvl.xml")));

  Lesson back;
  ASSERT_TRUE(back.Load(Path("intro_qvl.xml"), pool));
  EXPECT_EQ(back.Title, "Intro & more");
  EXPECT_EQ(back.LessonFilename, "intro_qvl.xml");
  ASSERT_EQ(Ids(back), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(back.Tasks()->Item("t1")->CompletionDate, Date::FromParts(2026, 12, 18, 9, 30, 0));
  EXPECT_EQ(back.Tasks()->Item("t2")->CompletionDate, Date());
  // The file holds only ids and dates, so the name can only have come from the pool.
  EXPECT_EQ(back.Tasks()->Item("t2")->Name, "Task 2");
}

// A file that cannot be parsed and one that does not exist both give false without raising, and
// the lesson keeps what the earlier load put there.
TEST_F(LessonFileTest, FailedLoadChangesNothingAndRemembersNoName) {
  WriteFile(Path("old_qvl.xml"), "<lesson><title>Old</title></lesson>");
  WriteFile(Path("broken_qvl.xml"), "<lesson><title>");
  Lesson lesson;
  ASSERT_TRUE(lesson.Load(Path("old_qvl.xml"), Variant::Null()));
  EXPECT_FALSE(lesson.Load(Path("broken_qvl.xml"), Variant::Null()));
  EXPECT_FALSE(lesson.Load(Path("missing_qvl.xml"), Variant::Null()));
  EXPECT_EQ(lesson.Title, "Old");
  EXPECT_EQ(lesson.LessonFilename, "old_qvl.xml");
  // The remembered name is still the one that loaded.
  ASSERT_TRUE(lesson.Save(Path("new_qvl.xml"), true));
  EXPECT_FALSE(Exists("old_qvl.xml"));
  // This file would have been deleted had the failed load replaced the remembered name.
  EXPECT_TRUE(Exists("broken_qvl.xml"));
}

TEST_F(LessonFileTest, DeleteOldIfChangedDeletesOnlyAnotherFile) {
  WriteFile(Path("a_qvl.xml"), "<lesson><title>A</title></lesson>");
  {
    Lesson lesson;
    ASSERT_TRUE(lesson.Load(Path("a_qvl.xml"), Variant::Null()));
    ASSERT_TRUE(lesson.Save(Path("a_qvl.xml"), true));                      // same name
    ASSERT_TRUE(lesson.Save(dir_.path().string() + "/./a_qvl.xml", true));  // same file spelled otherwise
    EXPECT_TRUE(Exists("a_qvl.xml"));
    // Saving elsewhere does not change the remembered name, which stays a_qvl.xml. That is why the
    // next save, to c_qvl.xml with the option on, removes a_qvl.xml and leaves b_qvl.xml alone.
    ASSERT_TRUE(lesson.Save(Path("b_qvl.xml")));  // option off
    EXPECT_TRUE(Exists("a_qvl.xml"));
    ASSERT_TRUE(lesson.Save(Path("c_qvl.xml"), true));
    EXPECT_FALSE(Exists("a_qvl.xml"));
    EXPECT_TRUE(Exists("b_qvl.xml"));
    EXPECT_TRUE(Exists("c_qvl.xml"));
  }
  Lesson fresh;  // no load: nothing to delete
  ASSERT_TRUE(fresh.Save(Path("d_qvl.xml"), true));
  EXPECT_TRUE(Exists("b_qvl.xml"));
  EXPECT_TRUE(Exists("c_qvl.xml"));
  EXPECT_FALSE(fresh.Delete(""));
  EXPECT_TRUE(fresh.Delete(Path("d_qvl.xml")));
  // The second attempt finds no file and reports false, as does the empty name above.
  EXPECT_FALSE(fresh.Delete(Path("d_qvl.xml")));
}

// --- the object server -----------------------------------------------------------

class LessonServerTest : public LoopbackServerTest {
 protected:
  bool Stored(const std::string& name) { return std::filesystem::exists(server().Root() / name); }
  // Returns the request targets since the previous call and clears them, so each comparison covers
  // one step. Calling it and ignoring the result discards the requests of the setup.
  std::vector<std::string> Targets() {
    std::vector<std::string> t;
    for (const auto& r : server().Requests()) t.push_back(r.target);
    server().ClearRequests();
    return t;
  }
  // Lets a test tell a failure that shows a message from one that only returns false.
  MessageRecorder messages_;
};

TEST_F(LessonServerTest, ObjNameFollowsTheLessonObjectType) {
  WriteFile((server().Root() / "a_qvl.xml").string(), "<lesson><title>A</title></lesson>");
  Security().SetValidationString("LoginKey=k&LoginValue=v");
  Lesson lesson;
  // The name is what follows the last slash, and the query before it moves behind FileName:
  // "?q=1/a_qvl.xml" gives FileName=a_qvl.xml, then q=1. The validation string comes last.
  ASSERT_TRUE(lesson.Load(server().BaseUrl() + "?q=1/a_qvl.xml", Variant::Null()));
  // The object name is chosen at each request, so this change affects the save and the delete but
  // not the load already made.
  lesson.LessonObjType = LessonObjTypes::LessonObjType_Textbook;
  ASSERT_TRUE(lesson.Save(Url("b_qvl.xml")));
  EXPECT_TRUE(lesson.Delete(Url("b_qvl.xml")));
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{
                "/LoadLorvixObject.asp?ObjName=Lesson&FileName=a_qvl.xml&q=1&LoginKey=k&LoginValue=v",
                "/SaveLorvixObject.asp?ObjName=TextbookLesson&FileName=b_qvl.xml&LoginKey=k&LoginValue=v",
                "/DeleteLorvixObject.asp?ObjName=TextbookLesson&FileName=b_qvl.xml&LoginKey=k&LoginValue=v",
            }));
  EXPECT_EQ(lesson.Title, "A");
  EXPECT_FALSE(Stored("b_qvl.xml"));
  EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(LessonServerTest, SaveSendsLessonFilenameAndDeletesTheOldDocumentOnlyWhenStored) {
  WriteFile((server().Root() / "a_qvl.xml").string(), "<lesson><title>A</title></lesson>");
  Lesson lesson;
  ASSERT_TRUE(lesson.Load(Url("a_qvl.xml"), Variant::Null()));
  Targets();

  // The same document under another spelling is never deleted.
  ASSERT_TRUE(lesson.Save(server().BaseUrl() + "?x=1/A_QVL.xml", true));
  // Only the last part of the path is sent as the name, so this addresses the remembered document
  // again.
  ASSERT_TRUE(lesson.Save(Url("sub\\a_qvl.xml"), true));
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"/SaveLorvixObject.asp?ObjName=Lesson&FileName=A_QVL.xml&x=1",
                                      "/SaveLorvixObject.asp?ObjName=Lesson&FileName=a_qvl.xml"}));
  EXPECT_TRUE(Stored("a_qvl.xml"));

  // A reply with text: a message, false, and the old document stays.
  server().ScriptReply("Disk full");
  EXPECT_FALSE(lesson.Save(Url("b_qvl.xml"), true));
  ASSERT_EQ(messages_.messages().size(), 1u);
  EXPECT_EQ(messages_.messages()[0].text, "Disk full");
  EXPECT_EQ(messages_.messages()[0].title, "Quorl");
  // The target list ends with the save: after a refused one, no delete request may follow.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/SaveLorvixObject.asp?ObjName=Lesson&FileName=b_qvl.xml"}));
  EXPECT_TRUE(Stored("a_qvl.xml"));

  // The new document is stored before the old one is deleted, so a failure in between cannot lose
  // both. The refused save above left the remembered name at a_qvl.xml, which is why that one
  // goes.
  ASSERT_TRUE(lesson.Save(Url("c_qvl.xml"), true));
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"/SaveLorvixObject.asp?ObjName=Lesson&FileName=c_qvl.xml",
                                      "/DeleteLorvixObject.asp?ObjName=Lesson&FileName=a_qvl.xml"}));
  EXPECT_FALSE(Stored("a_qvl.xml"));
  EXPECT_TRUE(Stored("c_qvl.xml"));
}

// Even a single blank as the reply counts as text and means failure. Unlike Save, neither Load nor
// Delete shows a message here.
TEST_F(LessonServerTest, LoadOfAMissingDocumentAndDeleteAnsweredWithTextYieldFalse) {
  Lesson lesson;
  EXPECT_FALSE(lesson.Load(Url("missing_qvl.xml"), Variant::Null()));
  server().ScriptReply(" ");
  EXPECT_FALSE(lesson.Delete(Url("a_qvl.xml")));
  EXPECT_TRUE(messages_.messages().empty());
}

}  // namespace
}  // namespace quorl

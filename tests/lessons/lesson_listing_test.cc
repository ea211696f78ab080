// Lesson listings, students' copies and completion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "quorl/frame/date.h"
#include "quorl/lessons/lesson.h"
#include "quorl/store/security.h"
#include "support/error_assert.h"
#include "support/server_site.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// Its callers are all inside the blocks that QUORL_DATABASE_STORE_TESTS removes, so with that
// macro defined the function would draw an unused warning without the attribute.
[[maybe_unused]] void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// A lesson document titled `title` whose one task carries `completed` (none
// when empty).
std::string LessonDoc(const std::string& title, const std::string& completed = "") {
  // The attribute is left out altogether rather than written empty, so the default document has a
  // task with no completion date at all.
  std::string ref =
      completed.empty() ? "<taskRef>t1</taskRef>" : "<taskRef completed=\"" + completed + "\">t1</taskRef>";
  return "<lesson><title>" + title + "</title><taskList>" + ref + "</taskList></lesson>";
}

// Keeps the order of the listing, so the comparisons below check the order of the files as well as
// which ones are there.
std::vector<std::string> Names(const TitleFilenameCollection& list) {
  std::vector<std::string> names;
  for (const auto& r : list) names.push_back(r->filename);
  return names;
}

#ifndef QUORL_DATABASE_STORE_TESTS
class LessonListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each file tests one rule of the listing: a raw lesson, copies for students 7 and 17, a copy
    // without a completion date, a name without the _qvl mark, and two names that differ from
    // accepted ones just in letter case.
    WriteFile(File("a_qvl.xml"), LessonDoc("A"));
    WriteFile(File("a_qvl_7.xml"), LessonDoc("A for 7", "1/5/2026"));
    WriteFile(File("a_qvl_17.xml"), LessonDoc("A for 17", "1/6/2026"));
    WriteFile(File("b_qvl_7.xml"), LessonDoc("B for 7"));  // not completed
    WriteFile(File("notes.xml"), LessonDoc("Notes"));
    WriteFile(File("A_QVL_7.xml"), LessonDoc("Upper"));
    WriteFile(File("a_qvl.XML"), LessonDoc("Upper ext"));
    // The text stops before the closing tags, so it does not parse although its name is that of a
    // student's copy.
    WriteFile(File("c_qvl_7.xml"), "<lesson><title>broken");
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::string Dir() const { return dir_.path().string(); }
  TempDir dir_;
  Lesson lesson_;
};

TEST_F(LessonListingTest, EachKindListsItsFilesWithTheirTitles) {
  auto raw = lesson_.GetLessons(Dir(), LessonTypes::Raw);
  EXPECT_EQ(Names(*raw), (std::vector<std::string>{"a_qvl.xml"}));
  EXPECT_EQ(raw->Item(1)->Title, "A");
  EXPECT_EQ(raw->Item(1)->Directory, Dir() + "/");
  // The unparsable c_qvl_7.xml is left out.
  EXPECT_EQ(Names(*lesson_.GetLessons(Dir() + "/", LessonTypes::Student)),
            (std::vector<std::string>{"a_qvl_17.xml", "a_qvl_7.xml", "b_qvl_7.xml"}));
  EXPECT_EQ(Names(*lesson_.GetLessons(Dir(), LessonTypes::All)),
            (std::vector<std::string>{"a_qvl.xml", "a_qvl_17.xml", "a_qvl_7.xml", "b_qvl_7.xml"}));
  // Zero is neither the raw nor the student kind, so nothing matches; like the missing directory
  // below, it gives an empty list and not an error.
  EXPECT_EQ(lesson_.GetLessons(Dir(), static_cast<LessonTypes>(0))->Count(), 0);
  EXPECT_EQ(lesson_.GetLessons(Dir() + "/missing", LessonTypes::All)->Count(), 0);
}

// The id has to match together with the underscore before it. a_qvl_17.xml also ends in 7.xml, so
// comparing the bare id and the extension would hand student 7 the copy of student 17.
TEST_F(LessonListingTest, StudentFilterMatchesTheWholeEnding) {
  EXPECT_EQ(Names(*lesson_.GetStudentLessons(Dir(), "7", false, Variant::Null())),
            (std::vector<std::string>{"a_qvl_7.xml", "b_qvl_7.xml"}));
  // An empty id drops the filter on the student but not the one on the kind: copies of all
  // students are listed, the raw a_qvl.xml is not.
  EXPECT_EQ(Names(*lesson_.GetStudentLessons(Dir(), "", false, Variant::Null())),
            (std::vector<std::string>{"a_qvl_17.xml", "a_qvl_7.xml", "b_qvl_7.xml"}));
}

// Completion is not known from the name, so each candidate is opened at directory plus filename.
// b_qvl_7.xml passes the name filter and then drops out because its task has no date.
TEST_F(LessonListingTest, CompletedFilterLoadsEachCopyFromTheJoinedName) {
  EXPECT_EQ(Names(*lesson_.GetStudentLessons(Dir() + "/", "7", true, Variant::Null())),
            (std::vector<std::string>{"a_qvl_7.xml"}));
  EXPECT_EQ(Names(*lesson_.GetStudentLessons(Dir() + "/", "", true, Variant::Null())),
            (std::vector<std::string>{"a_qvl_17.xml", "a_qvl_7.xml"}));
  // Without a final separator the joined names do not exist.
  EXPECT_EQ(lesson_.GetStudentLessons(Dir(), "7", true, Variant::Null())->Count(), 0);
}

// A copy that parses but holds a bad source is not skipped like the unparsable c_qvl_7.xml: the
// error leaves GetStudentLessons and no list is returned.
TEST_F(LessonListingTest, CopyWhoseSourceIsNoNumberEndsTheCompletedListing) {
  WriteFile(File("d_qvl_7.xml"), "<lesson><title>D</title><source>x</source></lesson>");
  EXPECT_QUORL_ERROR(lesson_.GetStudentLessons(Dir() + "/", "7", true, Variant::Null()), errc::kTypeMismatch,
                     "", "");
  // A file that is not there counts as not complete and raises nothing.
  EXPECT_FALSE(lesson_.CalcLessonFileComplete(File("missing_qvl_7.xml"), Variant::Null()));
}

// The year decides, not the order of the dates: 31 December 1899 at noon is after the zero date
// and still counts as open, while 1850 is before it and counts as done. One open task is enough to
// make the lesson incomplete, and a lesson without tasks is complete.
TEST(LessonCompleteTest, OnlyADateIn1899CountsAsNotCompleted) {
  struct Case {
    const char* name;
    std::vector<Date> dates;
    bool complete;
  };
  const Case cases[] = {
      {"no tasks", {}, true},
      {"zero date", {Date::FromParts(2026, 1, 1), Date()}, false},
      {"other day of 1899", {Date::FromParts(1899, 12, 31, 12, 0, 0)}, false},
      {"before the zero date", {Date::FromParts(1850, 1, 1)}, true},
      {"future", {Date::FromParts(2100, 1, 1)}, true},
  };
  for (const auto& c : cases) {
    Lesson lesson;
    int i = 0;
    for (Date d : c.dates) {
      auto t = std::make_shared<Task>();
      // The ID doubles as the key in the collection, so the tasks of one case need different ones:
      // t1, t2.
      t->ID = "t" + std::to_string(++i);
      t->CompletionDate = d;
      lesson.Tasks()->Add(t, t->ID);
    }
    EXPECT_EQ(lesson.CalcLessonComplete(), c.complete) << c.name;
  }
}

#endif

// --- the object server, over a store of the test's kind (support/server_site.h) ---

class LessonListingServerTest : public LoopbackSiteTest {
 protected:
  // Reads the newest request without clearing the record, and gives an empty string when nothing
  // was asked, so a missing request fails the comparison instead of reading past the end.
  std::string LastTarget() {
    auto requests = server().Requests();
    return requests.empty() ? "" : requests.back().target;
  }
  Lesson lesson_;
};

#ifndef QUORL_DATABASE_STORE_TESTS
// The requests alone, their replies scripted.
TEST_P(LessonListingServerTest, ListingAsksTheServerForTheKindAndKeepsTheDirectory) {
  Security().SetValidationString("LoginKey=k&LoginValue=v");
  // The query inside the directory has to travel with the request: q=1 is expected there without
  // its final slash, ahead of the login fields, while the records keep the directory exactly as
  // given.
  const std::string dir = server().BaseUrl() + "?q=1/";
  // A reply is a flat run of title and filename fields, each closed by a semicolon; this one holds
  // two records.
  server().ScriptReply("Intro;intro_qvl.xml;Next;next_qvl.xml;");
  auto list = lesson_.GetLessons(dir, LessonTypes::All);
  EXPECT_EQ(LastTarget(), "/GetTitleFileNames.asp?ObjName=Lesson&LessonType=-1&q=1&LoginKey=k&LoginValue=v");
  ASSERT_EQ(Names(*list), (std::vector<std::string>{"intro_qvl.xml", "next_qvl.xml"}));
  EXPECT_EQ(list->Item(2)->Title, "Next");
  EXPECT_EQ(list->Item(2)->Directory, dir);

  // Without this the login fields would still be appended to the second target.
  Security().SetValidationString("");
  lesson_.LessonObjType = LessonObjTypes::LessonObjType_Textbook;
  server().ScriptReply("");
  EXPECT_EQ(lesson_.GetLessons(Url(""), LessonTypes::Student)->Count(), 0);
  EXPECT_EQ(LastTarget(), "/GetTitleFileNames.asp?ObjName=TextbookLesson&LessonType=2");
}

// The reply holds a raw name, x_qvl.xml, though student copies were asked for. It stays in the
// list because the choice of names is left to the server.
TEST_P(LessonListingServerTest, ServerRepliesAreNotFilteredAgain) {
  server().ScriptReply("X;x_qvl.xml;Y;y_qvl_7.xml;");
  EXPECT_EQ(Names(*lesson_.GetStudentLessons(Url(""), "", false, Variant::Null())),
            (std::vector<std::string>{"x_qvl.xml", "y_qvl_7.xml"}));
  EXPECT_EQ(LastTarget(), "/GetTitleFileNames.asp?ObjName=Lesson&LessonType=2");
}
#endif

// The server's own listing page over the same files.
class LessonServerListingTest : public LessonListingServerTest {
 protected:
  void SetUp() override {
    LessonListingServerTest::SetUp();
    // Seeds through the site and not through the file system, so the same documents reach
    // whichever kind of store the parameter selects.
    auto put = [&](const std::string& name, const std::string& text) { site().Seed(name, text); };
    put("a_qvl.xml", LessonDoc("A"));
    put("a_qvl_7.xml", LessonDoc("A for 7", "1/5/2026"));
    put("a_qvl_17.xml", LessonDoc("A for 17", "1/6/2026"));
    // The semicolon is the field separator of the listing reply, which is why this title comes
    // back changed.
    put("b_qvl_7.xml", LessonDoc("B; for 7"));
    put("A_QVL_7.xml", LessonDoc("Upper"));
    put("menu_lm.xml", "<lessonMenu><title>Menu</title></lessonMenu>");
    put("notes.xml", LessonDoc("Notes"));
  }
};

TEST_P(LessonServerListingTest, ServerListsEachKindByTheSameNameRules) {
  EXPECT_EQ(Names(*lesson_.GetLessons(Url(""), LessonTypes::Raw)), (std::vector<std::string>{"a_qvl.xml"}));
  auto student = lesson_.GetLessons(Url(""), LessonTypes::Student);
  EXPECT_EQ(Names(*student), (std::vector<std::string>{"a_qvl_17.xml", "a_qvl_7.xml", "b_qvl_7.xml"}));
  EXPECT_EQ(student->Item(3)->Title, "B, for 7");  // a ';' cannot travel in a field
  // One raw lesson and three copies; the upper-case name, the menu and the notes are not counted.
  EXPECT_EQ(lesson_.GetLessons(Url(""), LessonTypes::All)->Count(), 4);
  EXPECT_EQ(lesson_.GetLessons(Url(""), static_cast<LessonTypes>(5))->Count(), 0);
  lesson_.LessonObjType = LessonObjTypes::LessonObjType_Textbook;
  EXPECT_EQ(Names(*lesson_.GetLessons(Url(""), LessonTypes::Raw)), (std::vector<std::string>{"a_qvl.xml"}));
}

TEST_P(LessonServerListingTest, CompletedCopiesAreLoadedThroughTheServer) {
  EXPECT_EQ(Names(*lesson_.GetStudentLessons(Url(""), "7", true, Variant::Null())),
            (std::vector<std::string>{"a_qvl_7.xml"}));
  // Copies are loaded in listing order, so the last request is for b_qvl_7.xml, which is then
  // dropped as not completed.
  EXPECT_EQ(LastTarget(), "/LoadLorvixObject.asp?ObjName=Lesson&FileName=b_qvl_7.xml");
}

#ifndef QUORL_DATABASE_STORE_TESTS
// Guarded like the tests of this suite: with the macro defined it has none, and there would be
// nothing to instantiate.
INSTANTIATE_STORE_KINDS(LessonListingServerTest);
#endif
INSTANTIATE_STORE_KINDS(LessonServerListingTest);

}  // namespace
}  // namespace quorl

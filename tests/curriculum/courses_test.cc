/*
 * Exercises a course catalogue from several sides: numbering of courses and sections, reading and
 * writing its XML, textbook references, and storage in a local file or on a server. Most cases
 * load a document string or build courses with AddCourse and AddSection, then inspect the
 * collection, the saved text or the raised error. Textbooks live in a separate collection that is
 * passed to each load, so a test that compares textbook objects has to keep using one collection.
 * The server cases read the requests recorded by a loopback server to check the URL that was
 * built.
 */
#include "quorl/curriculum/courses.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/xml.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/date.h"
#include "quorl/store/security.h"
#include "support/document_helpers.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// Each book is stored under its own ID, the key a textBookRef is looked up by. The non-empty title
// tells a book from this collection apart from a placeholder, whose title is empty.
std::shared_ptr<TextBooks> SampleTextBooks() {
  auto books = std::make_shared<TextBooks>();
  for (const char* id : {"TB1", "TB2"}) {
    auto book = std::make_shared<TextBook>();
    book->ID = id;
    book->Title = std::string("Title of ") + id;
    books->Items()->Add(book, book->ID);
  }
  return books;
}

// Takes the ID field of each course in collection order, so one comparison checks membership and
// order together. Entries are dereferenced without a check, so the collection must not hold a null
// course.
std::vector<std::string> Ids(const Courses& courses) {
  std::vector<std::string> ids;
  for (const auto& c : *courses.Items()) ids.push_back(c->ID);
  return ids;
}

// The three names differ in letter case on purpose: creation by name has to ignore case. Adding a
// course shows that an object made this way starts with a working collection and a counter at 0.
TEST(CoursesTest, EveryClassIsCreatableByProgId) {
  EXPECT_TRUE(CreateObjectAs<CourseSection>("QuorlLorvix.CourseSection"));
  EXPECT_TRUE(CreateObjectAs<Course>("quorllorvix.course"));
  auto courses = CreateObjectAs<Courses>("QUORLLORVIX.COURSES");
  ASSERT_TRUE(courses);
  EXPECT_EQ(courses->AddCourse("Fresh"), "0");
}

TEST(CoursesTest, AddCourseAndAddSectionNumberFromZero) {
  Courses courses;
  // AddCourse returns its number as text, while AddSection below returns it as an integer.
  EXPECT_EQ(courses.AddCourse("Word"), "0");
  EXPECT_EQ(courses.AddCourse("Excel"), "1");
  EXPECT_EQ(courses.AddCourse("Access"), "2");
  // A text argument to Item is a key and a number is a position counted from 1, so "1" here means
  // the second course added.
  auto course = courses.Items()->Item("1");
  EXPECT_EQ(course->Name, "Excel");
  EXPECT_EQ(course->Sections()->Count(), 0);
  EXPECT_FALSE(course->TextBook());
  EXPECT_EQ(course->NewSectionID, 0);

  EXPECT_EQ(course->AddSection("Morning"), 0);
  EXPECT_EQ(course->AddSection(int16_t{7}), 1);  // a number is stored as its text
  EXPECT_EQ(course->AddSection(2.5), 2);
  EXPECT_EQ(course->Sections()->Item("1")->Name, "7");
  EXPECT_EQ(course->Sections()->Item("2")->Name, "2.5");

  // The returned names sit at positions from 1 while section ids start at 0, so the section with
  // id 1 is found at position 2.
  auto names = course->GetSections();
  ASSERT_EQ(names->Count(), 3);
  EXPECT_EQ(names->Item(1), "Morning");
  EXPECT_EQ(names->Item(2), "7");
  EXPECT_EQ(names->Item(3), "2.5");
  EXPECT_EQ(names->KeyAt(1), "");  // names only, without keys
}

// The next number is one more than the largest numeric id loaded, whatever the order: 3 then 10
// and 10 then 3 both lead to 11. An id of -4 would give -3, which is below the starting counter,
// so the counter stays at 0.
TEST(CoursesTest, LoadingRaisesCountersPastNumbersInUse) {
  struct Case {
    const char* xml;
    const char* next_course;
    int32_t next_section;  // of the first course
  };
  // For the fractional ids, 4.5 becomes 5.5 and rounds to 6, while 1.5 becomes 2.5 and rounds to
  // 2. Section ids that are not numbers, such as "A" or an empty one, are accepted and leave the
  // counter alone.
  const Case cases[] = {
      {"<classes><class><id>3</id></class><class><id>10</id></class></classes>", "11", 0},
      {"<classes><class><id>10</id></class><class><id>3</id></class></classes>", "11", 0},
      {"<classes><class><id>-4</id></class></classes>", "0", 0},
      // x + 1 taken to the nearest whole number, halves to even.
      {"<classes><class><id>4.5</id></class></classes>", "6", 0},
      {"<classes><class><id>1.5</id></class></classes>", "2", 0},
      {"<classes><class><id>0</id><sectionList><section><id>2</id></section>"
       "<section><id>A</id></section></sectionList></class></classes>",
       "1", 3},
      {"<classes><class><id>0</id><sectionList><section><id>9</id></section>"
       "<section><id>4</id></section><section><id></id></section></sectionList></class></classes>",
       "1", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    Courses courses;
    EXPECT_TRUE(LoadXml(courses, c.xml, Variant::Null()));
    // The course is fetched by position because its id differs from case to case.
    EXPECT_EQ(courses.Items()->Item(1)->NewSectionID, c.next_section);
    EXPECT_EQ(courses.AddCourse("New"), c.next_course);
  }
}

TEST(CoursesTest, AddSectionAfterLoadContinuesPastLoadedSections) {
  Courses courses;
  LoadXml(courses,
          "<classes><class><id>0</id><sectionList><section><id>2</id></section>"
          "<section><id>A</id></section></sectionList></class></classes>",
          Variant::Null());
  auto course = courses.Items()->Item("0");
  // The loaded ids are 2 and A. Only the 2 counts, so the counter stands at 3 and the new section
  // gets 3 as both its number and its key.
  EXPECT_EQ(course->AddSection("Evening"), 3);
  EXPECT_EQ(course->Sections()->Item("3")->Name, "Evening");
}

// Loading id 2147483646 puts both counters at 2147483647, the largest int32_t. Taking that number
// would require a counter one higher, which the type cannot hold, so both add calls raise an
// overflow.
TEST(CoursesTest, CounterAtLargestValueOverflowsAndAddsNothing) {
  Courses courses;
  LoadXml(courses,
          "<classes><class><id>2147483646</id><sectionList><section><id>2147483646</id></section>"
          "</sectionList></class></classes>",
          Variant::Null());
  auto course = courses.Items()->Item(1);
  EXPECT_EQ(course->NewSectionID, std::numeric_limits<int32_t>::max());
  EXPECT_QUORL_ERROR(courses.AddCourse("Too many"), errc::kOverflow, "", "");
  EXPECT_QUORL_ERROR(course->AddSection("Too many"), errc::kOverflow, "", "");
  // The unchanged counts show that the error comes before anything is put into the collection.
  EXPECT_EQ(courses.Items()->Count(), 1);
  EXPECT_EQ(course->Sections()->Count(), 1);
}

// Each document holds course 1, then the faulty class, then course 5. A count of 1 afterwards
// means that course 1 stays and the load stops before reaching 5.
TEST(CoursesTest, LoadErrorsEndTheLoadAndKeepEarlierCourses) {
  struct Case {
    const char* second_class;
    int32_t number;
    long kept;  // courses in the collection afterwards
  };
  // Unlike a section, a course must have a numeric id: a missing, empty or textual one is a type
  // mismatch. In the last case the course id 2 is fine but its sections A and a clash, and the
  // whole course is left out because it joins the collection after its sections are read.
  const Case cases[] = {
      {"<class><className>No id</className></class>", errc::kTypeMismatch, 1},
      {"<class><id></id></class>", errc::kTypeMismatch, 1},
      {"<class><id>abc</id></class>", errc::kTypeMismatch, 1},
      {"<class><id>1</id></class>", errc::kDuplicateKey, 1},
      {"<class><id>2</id><sectionList><section><id>A</id></section><section><id>a</id></section>"
       "</sectionList></class>",
       errc::kDuplicateKey, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second_class);
    Courses courses;
    std::string doc = std::string("<classes><class><id>1</id></class>") + c.second_class +
                      "<class><id>5</id></class></classes>";
    EXPECT_QUORL_ERROR(LoadXml(courses, doc, Variant::Null()), c.number, "", "");
    EXPECT_EQ(courses.Items()->Count(), c.kept);
  }
}

// One reference is spelled tb2 and the other TB2, and both must find the same book. The
// comparisons are between pointers, so a copy with equal fields would fail.
TEST(CoursesTest, TextBookReferenceResolvesToTheSharedObject) {
  auto books = SampleTextBooks();
  Courses courses;
  ASSERT_TRUE(LoadXml(courses,
                      "<classes><class><id>0</id><textBookRef>tb2</textBookRef></class>"
                      "<class><id>1</id><textBookRef>TB2</textBookRef></class></classes>",
                      books));
  auto expected = books->Items()->Item("TB2");
  EXPECT_EQ(courses.Items()->Item("0")->TextBook(), expected);
  EXPECT_EQ(courses.Items()->Item("1")->TextBook(), expected);

  // SetTextBookID changes the shared record for every holder.
  courses.Items()->Item("0")->SetTextBookID("TB9");
  EXPECT_EQ(expected->ID, "TB9");
  EXPECT_EQ(courses.Items()->Item("1")->TextBook()->ID, "TB9");
}

// A Null argument means that no lookup takes place. Every reference gets its own new textbook
// carrying just the ID, so two courses citing TB1 hold different objects.
TEST(CoursesTest, NullTextBooksMakesPlaceholders) {
  Courses courses;
  ASSERT_TRUE(LoadXml(courses,
                      "<classes><class><id>0</id><textBookRef>TB1</textBookRef></class>"
                      "<class><id>1</id><textBookRef>TB1</textBookRef></class></classes>",
                      Variant::Null()));
  auto a = courses.Items()->Item("0")->TextBook();
  auto b = courses.Items()->Item("1")->TextBook();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->ID, "TB1");
  EXPECT_EQ(a->Title, "");
}

TEST(CoursesTest, UnresolvableTextBookRaisesPlain641) {
  auto books = SampleTextBooks();
  const Variant arguments[] = {books, Variant(), Variant("TB1"), Variant(std::make_shared<Courses>()),
                               Variant(nullptr)};
  for (const auto& textBooks : arguments) {
    // The real collection contains TB1, so it needs an identifier it lacks. The other arguments
    // cannot resolve any identifier, and TB1 serves for them.
    const char* ref = textBooks.As<TextBooks>() ? "TB7" : "TB1";
    SCOPED_TRACE(ref);
    Courses courses;
    std::string doc = std::string("<classes><class><id>0</id></class><class><id>1</id><textBookRef>") + ref +
                      "</textBookRef></class></classes>";
    EXPECT_QUORL_ERROR(LoadXml(courses, doc, textBooks), 641, "Course:LoadFromXMLNode",
                       "Invalid textbook reference");
    EXPECT_EQ(Ids(courses), std::vector<std::string>{"0"});  // the course being read is not added
  }
}

// The root's name is not checked, but its children are filtered by name, so the course element
// with id 7 is skipped. Within a class, className may come before id.
TEST(CoursesTest, ReadsOnlyClassAndSectionElementsUnderAnyRoot) {
  Courses courses;
  ASSERT_TRUE(LoadXml(courses,
                      "<anything><!-- note --><course><id>7</id></course>"
                      "<class><className>Only</className><id>2</id>"
                      "<sectionList><group><id>9</id></group><section><sectionName>S</sectionName>"
                      "<id>B</id></section></sectionList></class></anything>",
                      Variant::Null()));
  ASSERT_EQ(Ids(courses), std::vector<std::string>{"2"});
  auto course = courses.Items()->Item(1);
  EXPECT_EQ(course->Name, "Only");
  ASSERT_EQ(course->Sections()->Count(), 1);
  EXPECT_EQ(course->Sections()->Item("b")->Name, "S");
  // The group element is skipped as well; had its id 9 been read, the counter would be 10. The
  // section id B is not a number and leaves it at 0.
  EXPECT_EQ(course->NewSectionID, 0);
}

// A load adds to the collection and does not clear it first. The second pass therefore fails on
// its first class, whose id 0 is already a key, and the two earlier courses remain.
TEST(CoursesTest, LoadsAddAndSecondPassMeetsDuplicateKey) {
  const char* doc = "<classes><class><id>0</id></class><class><id>1</id></class></classes>";
  Courses courses;
  ASSERT_TRUE(LoadXml(courses, doc, Variant::Null()));
  EXPECT_QUORL_ERROR(LoadXml(courses, doc, Variant::Null()), errc::kDuplicateKey, "", "");
  EXPECT_EQ(Ids(courses), (std::vector<std::string>{"0", "1"}));
}

// The expected text fixes the order id, className, sectionList, textBookRef. A course without
// sections or textbook omits those last two elements, whereas an empty section name is still
// written as an empty element.
TEST(CoursesTest, WritesElementsInDocumentOrder) {
  Courses courses;
  courses.AddCourse("Plain");  // no sections, no textbook
  std::string id = courses.AddCourse("Full");
  auto full = courses.Items()->Item(id);
  full->AddSection("Morning");
  full->AddSection("");
  auto book = std::make_shared<TextBook>();
  book->ID = "TB1";
  EXPECT_TRUE(full->SetTextBook(book));
  EXPECT_EQ(SavedXml(courses, "classes"),
            "<classes>"
            "<class><id>0</id><className>Plain</className></class>"
            "<class><id>1</id><className>Full</className>"
            "<sectionList><section><id>0</id><sectionName>Morning</sectionName></section>"
            "<section><id>1</id><sectionName/></section></sectionList>"
            "<textBookRef>TB1</textBookRef></class>"
            "</classes>");
  Courses empty;
  EXPECT_EQ(SavedXml(empty, "classes"), "<classes/>");
}

TEST(CoursesTest, LocalRoundTripKeepsEveryField) {
  TempDir dir;
  auto books = SampleTextBooks();
  Courses courses;
  // Items returns a handle to the live collection, so courses added later are visible through it.
  auto a = courses.Items();
  courses.AddCourse("Word basics");
  auto word = a->Item("0");
  word->AddSection("Monday");
  word->AddSection("Thursday");
  word->SetTextBook(books->Items()->Item("TB1"));
  // The ampersand and angle brackets must be escaped on saving and restored on loading for the
  // round trip to match.
  courses.AddCourse("Excel & charts <advanced>");
  std::string file = dir.File("courses.xml");
  ASSERT_TRUE(courses.Save(file));

  pugi::xml_document doc;
  ASSERT_TRUE(xml::ParseFile(doc, file));
  EXPECT_STREQ(doc.document_element().name(), "classes");

  Courses loaded;
  ASSERT_TRUE(loaded.Load(file, books));
  EXPECT_EQ(SavedXml(loaded, "classes"), SavedXml(courses, "classes"));
  // These checks cover what equal XML cannot show. The textbook is the very object from the
  // collection, and the counters, which are not written to the file, are rebuilt from the ids:
  // sections 0 and 1 give 2.
  EXPECT_EQ(loaded.Items()->Item("0")->TextBook(), books->Items()->Item("TB1"));
  EXPECT_EQ(loaded.Items()->Item("0")->NewSectionID, 2);
  EXPECT_EQ(loaded.AddCourse("Next"), "2");
}

TEST(CoursesTest, LoadOfMissingOrMalformedDocumentIsFalseAndChangesNothing) {
  TempDir dir;
  Courses courses;
  courses.AddCourse("Kept");
  EXPECT_FALSE(courses.Load(dir.File("missing.xml"), Variant::Null()));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Load opens it. The class in it is complete but the root is not closed, so the
  // document fails to parse and course 4 is not added.
  std::ofstream(dir.File("bad.xml")) << "<classes><class><id>4</id>";
  EXPECT_FALSE(courses.Load(dir.File("bad.xml"), Variant::Null()));
  EXPECT_EQ(Ids(courses), std::vector<std::string>{"0"});
  // The counter is untouched too: after course 0 the next number is still 1, not 5.
  EXPECT_EQ(courses.AddCourse("Next"), "1");
}

// Text is matched against keys as written, so "2.0" is found but "2" is not. Numbers are positions
// from 1, so with two courses 2 exists while 0 and 3 do not. Values that are neither give false
// instead of an error.
TEST(CoursesTest, ExistsIgnoresCaseAndNeverRaises) {
  Courses courses;
  EXPECT_FALSE(courses.Exists("0"));
  LoadXml(courses, "<classes><class><id>1</id></class><class><id>2.0</id></class></classes>",
          Variant::Null());
  struct Case {
    Variant id;
    bool expected;
  };
  const Case cases[] = {
      {Variant("1"), true},         {Variant("2.0"), true},      {Variant("2"), false},
      {Variant(""), false},         {Variant(int16_t{2}), true},  // a number is a position
      {Variant(int32_t{3}), false}, {Variant(0.0), false},       {Variant::Null(), false},
      {Variant(), false},           {Variant(nullptr), false},   {Variant(Date(2.0)), true},
      {Variant(Date(3.0)), false},  // a date is a number, so a position
      {Variant(true), false},       // -1: no such position
  };
  for (const auto& c : cases) {
    // Null and object values get fixed labels, so ToText is called just for the remaining kinds.
    SCOPED_TRACE(c.id.IsNull() ? "null" : c.id.IsObject() ? "nothing" : c.id.ToText());
    EXPECT_EQ(courses.Exists(c.id), c.expected);
  }
}

TEST(CoursesTest, ANothingCourseOrSectionRaisesAndLeavesTheNodeUntouched) {
  Courses courses;
  courses.AddCourse("Word");
  // Course 1 is valid and comes first, yet the root must stay empty. This holds only if all
  // courses are checked before the first element is written.
  courses.Items()->Add(nullptr);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("classes");
  EXPECT_QUORL_ERROR(courses.SaveToXMLNode(root), errc::kObjectNotSet, "Courses.SaveToXMLNode",
                     "Object variable or With block variable not set: course 2 is nothing");
  EXPECT_FALSE(root.first_child());

  Course course;
  course.AddSection("Morning");
  // The error names the position, 2, and not the key "x".
  course.Sections()->Add(nullptr, "x");
  pugi::xml_node element = root.append_child("class");
  EXPECT_QUORL_ERROR(course.SaveToXMLNode(element), errc::kObjectNotSet, "Course.SaveToXMLNode",
                     "Object variable or With block variable not set: section 2 is nothing");
  EXPECT_FALSE(element.first_child());
  // Collecting the names applies the same check as saving, with its own method name as the error
  // source.
  EXPECT_QUORL_ERROR(course.GetSections(), errc::kObjectNotSet, "Course.GetSections",
                     "Object variable or With block variable not set: section 2 is nothing");
}

TEST(CoursesTest, ExistsFindsKeyInAnyLetterCase) {
  Courses courses;
  auto course = std::make_shared<Course>();
  course->ID = "Abc";
  courses.Items()->Add(course, course->ID);
  EXPECT_TRUE(courses.Exists("aBC"));
  EXPECT_TRUE(courses.Exists("ABC"));
}

TEST(CoursesTest, SetTextBookIdCreatesTextBookWhenNone) {
  Course course;
  // With no textbook present, setting the ID creates one, and the number is stored as its text.
  course.SetTextBookID(int16_t{12});
  ASSERT_TRUE(course.TextBook());
  EXPECT_EQ(course.TextBook()->ID, "12");
}

TEST(CoursesTest, ClassInitializeResetsFieldsButKeepsSections) {
  Course course;
  course.ID = "4";
  course.Name = "Old";
  course.AddSection("Kept");
  course.SetTextBookID("TB1");
  // The reset covers the ID, the name, the counter and the textbook. The counter returns to 0 even
  // though the section numbered 0 stays in the collection.
  course.Class_Initialize();
  EXPECT_EQ(course.ID, "");
  EXPECT_EQ(course.Name, "");
  EXPECT_EQ(course.NewSectionID, 0);
  EXPECT_FALSE(course.TextBook());
  EXPECT_EQ(course.Sections()->Count(), 1);
}

// Setting a collection to null does not leave the object unusable: a new one is created when it is
// next needed, and adding goes on as usual.
TEST(CoursesTest, CollectionsSetToNullAreCreatedAgain) {
  Courses courses;
  courses.SetItems(nullptr);
  EXPECT_EQ(courses.AddCourse("x"), "0");
  EXPECT_EQ(courses.Items()->Count(), 1);
  Course course;
  course.SetSections(nullptr);
  EXPECT_EQ(course.AddSection("s"), 0);
  EXPECT_EQ(course.GetSections()->Count(), 1);
}

class CoursesServerTest : public LoopbackServerTest {
 protected:
  // Gives an empty string when no request has arrived, so a missing request shows up as a failed
  // comparison and not as an access to an empty list.
  std::string LastTarget() {
    auto r = server().Requests();
    return r.empty() ? "" : r.back().target;
  }
};

TEST_F(CoursesServerTest, RequestsUseTheShortFormWithoutQueryPart) {
  Courses courses;
  courses.AddCourse("Word");
  // The text from the question mark up to the slash must not reach the server; only courses.xml is
  // kept as the FileName.
  std::string url = Url("?term=2/courses.xml");
  ASSERT_TRUE(courses.Save(url));
  EXPECT_EQ(LastTarget(), "/SaveLorvixObject.asp?ObjName=Courses&FileName=courses.xml&");
  EXPECT_NE(server().Requests().back().body.find("<className>Word</className>"), std::string::npos);

  Courses loaded;
  ASSERT_TRUE(loaded.Load(url, Variant::Null()));
  EXPECT_EQ(LastTarget(), "/LoadLorvixObject.asp?ObjName=Courses&FileName=courses.xml&");
  EXPECT_EQ(Ids(loaded), std::vector<std::string>{"0"});

  // The validation string is not an argument of Save or Load. Once set, it is appended after the
  // closing ampersand of both kinds of request.
  SetCurrentValidationString("LoginKey=k1&LoginValue=v1");
  ASSERT_TRUE(loaded.Save(url));
  EXPECT_EQ(LastTarget(),
            "/SaveLorvixObject.asp?ObjName=Courses&FileName=courses.xml&LoginKey=k1&LoginValue=v1");
  Courses again;
  ASSERT_TRUE(again.Load(url, Variant::Null()));
  EXPECT_EQ(LastTarget(),
            "/LoadLorvixObject.asp?ObjName=Courses&FileName=courses.xml&LoginKey=k1&LoginValue=v1");
}

// Any text sent back by the server to a save counts as a refusal: Save returns false and shows
// that text to the user.
TEST_F(CoursesServerTest, SaveIsFalseWhenTheServerReplies) {
  MessageRecorder messages;
  Courses courses;
  courses.AddCourse("Word");
  server().ScriptReply("Courses are locked");
  EXPECT_FALSE(courses.Save(Url("courses.xml")));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "Courses are locked");
  EXPECT_EQ(messages.messages()[0].title, "Quorl");
  // The scripted reply serves a single request, so this second save succeeds and adds no message.
  EXPECT_TRUE(courses.Save(Url("courses.xml")));
  EXPECT_EQ(messages.messages().size(), 1u);
}

TEST_F(CoursesServerTest, LoadOfUnparsableReplyIsFalse) {
  Courses courses;
  EXPECT_FALSE(courses.Load(Url("missing.xml"), Variant::Null()));
  // The html element is never closed, so the reply cannot be parsed and nothing is added.
  server().ScriptReply("<html>error page");
  EXPECT_FALSE(courses.Load(Url("courses.xml"), Variant::Null()));
  EXPECT_EQ(courses.Items()->Count(), 0);
}

}  // namespace
}  // namespace quorl

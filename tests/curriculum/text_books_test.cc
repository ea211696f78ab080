/*
 * Tests the textbook catalogue: creating its classes by ProgID, reading and writing the list as
 * XML, looking books up by key or position, and saving through files or an object server. Most
 * tests load the same two-book document and compare IDs, saved text or the error raised. Loading
 * adds to the collection and keys ignore case, so repeated IDs raise an error, while a document
 * that is missing or malformed only gives false.
 */
#include "quorl/curriculum/text_books.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/reference.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/class_table.h"
#include "support/document_helpers.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// Reads the IDs from the books in collection order, so the tests check order along with content.
std::vector<std::string> Ids(const TextBooks& books) {
  std::vector<std::string> ids;
  for (const auto& b : *books.Items()) ids.push_back(b->ID);
  return ids;
}

// The second record departs from the first on purpose: another element name, the author before the
// ID, no title and an unknown `note`. Several tests rely on these differences.
constexpr const char* kTwoBooks =
    "<textBookList>"
    "<textBook><id>W1</id><title>Word Basics</title><author>A. Writer</author></textBook>"
    "<book><author>B. Author</author><id>X2</id><note>ignored</note></book>"
    "</textBookList>";

// ProgIDs are matched ignoring case, as the lower-case and upper-case entries show, while
// ClassName returns the one fixed spelling.
TEST(TextBooksTest, EveryCatalogueClassIsCreatableByProgId) {
  struct Case {
    const char* prog_id;
    const char* class_name;
  };
  const Case cases[] = {
      {"QuorlLorvix.TextBook", "TextBook"},     {"quorllorvix.textbooks", "TextBooks"},
      {"QUORLLORVIX.REFERENCE", "Reference"},   {"QuorlLorvix.Objective", "Objective"},
      {"QuorlLorvix.Objectives", "Objectives"}, {"QuorlLorvix.Task", "Task"},
      {"QuorlLorvix.TaskPool", "TaskPool"},     {"QuorlLorvix.Preferences", "Preferences"},
  };
  for (const Case& c : cases) {
    ObjectPtr object = CreateObject(c.prog_id);
    ASSERT_TRUE(object) << c.prog_id;
    EXPECT_STREQ(object->ClassName(), c.class_name);
  }
  EXPECT_TRUE(CreateObjectAs<TaskPool>("QuorlLorvix.TaskPool"));
  // A newly created object already has its collection, so callers can use Items() without a load.
  EXPECT_TRUE(CreateObjectAs<TextBooks>("QuorlLorvix.TextBooks")->Items());
}

// Neither the root's name nor the name of a child is checked; a child counts as a book because of
// where it stands.
TEST(TextBooksTest, ReadsEveryChildOfAnyRootWithFieldsInAnyOrder) {
  TextBooks books;
  EXPECT_TRUE(LoadXml(books, kTwoBooks));
  EXPECT_EQ(Ids(books), (std::vector<std::string>{"W1", "X2"}));
  auto second = books.Items()->Item("X2");
  EXPECT_EQ(second->Title, "");  // absent: stays empty
  EXPECT_EQ(second->Author, "B. Author");
  EXPECT_EQ(books.Items()->Item(1)->Title, "Word Basics");
}

TEST(TextBooksTest, EmptyListLoadsAsTrueAndAddsNothing) {
  TextBooks books;
  EXPECT_TRUE(LoadXml(books, "<anything/>"));
  EXPECT_EQ(books.Items()->Count(), 0);
}

// Loading overwrites only the fields whose elements are present, so an object used again keeps old
// values for the rest: the ID stays "keep" while the title changes. Class_Initialize is what
// clears all three.
TEST(TextBookTest, MissingElementsLeaveFieldsAndClassInitializeEmpties) {
  TextBook book;
  book.ID = "keep";
  book.Title = "old";
  pugi::xml_document doc;
  ASSERT_TRUE(xml::Parse(doc, "<textBook><title>new</title></textBook>"));
  EXPECT_TRUE(book.LoadFromXMLNode(doc.document_element()));
  EXPECT_EQ(book.ID, "keep");
  EXPECT_EQ(book.Title, "new");
  book.Class_Initialize();
  EXPECT_EQ(book.ID + book.Title + book.Author, "");
}

// Saving normalises the document: the `book` element becomes `textBook`, the missing title is
// written as an empty element, and `note` is gone.
TEST(TextBooksTest, SavesAllThreeElementsEvenWhenEmpty) {
  TextBooks books;
  EXPECT_TRUE(LoadXml(books, kTwoBooks));
  EXPECT_EQ(SavedXml(books, "textBookList"),
            "<textBookList>"
            "<textBook><id>W1</id><title>Word Basics</title><author>A. Writer</author></textBook>"
            "<textBook><id>X2</id><title/><author>B. Author</author></textBook>"
            "</textBookList>");
  TextBooks empty;
  EXPECT_EQ(SavedXml(empty, "textBookList"), "<textBookList/>");
}

// The error ends the load at the repeated record, and the books before it stay. In the second case
// the third record repeats "1", so "1" and "2" are kept and "3" is never reached.
TEST(TextBooksTest, KeysIgnoreCaseSoDuplicatesEndTheLoad) {
  struct Case {
    const char* name;
    const char* xml;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"ab and AB", "<l><b><id>ab</id></b><b><id>AB</id></b></l>", {"ab"}},
      {"later records are not read",
       "<l><b><id>1</id></b><b><id>2</id></b><b><id>1</id></b><b><id>3</id></b></l>",
       {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBooks books;
    EXPECT_QUORL_ERROR(LoadXml(books, c.xml), errc::kDuplicateKey, "", "");
    EXPECT_EQ(Ids(books), c.kept);
  }
}

// W1 is already held when the second load begins, so it stops there and nothing is added twice.
TEST(TextBooksTest, LoadsAddSoTheSameDocumentTwiceFailsOnItsFirstRecord) {
  TempDir dir;
  platform::WriteFileAtomic(dir.File("books.xml"), kTwoBooks);
  TextBooks books;
  EXPECT_TRUE(books.Load(dir.File("books.xml")));
  EXPECT_QUORL_ERROR(books.Load(dir.File("books.xml")), errc::kDuplicateKey, "", "");
  EXPECT_EQ(Ids(books), (std::vector<std::string>{"W1", "X2"}));
}

// Text is looked up as a key, a number as a position counted from 1. With two books, 2 exists and
// 3 does not. Null, empty and nothing values give false instead of an error.
TEST(TextBooksTest, ExistsIgnoresCaseAndNeverRaises) {
  TextBooks books;
  EXPECT_TRUE(LoadXml(books, kTwoBooks));
  struct Case {
    Variant key;
    bool expected;
  };
  const Case cases[] = {
      {"W1", true},        {"w1", true},
      {"x2", true},        {"W3", false},
      {"", false},         {Variant::Null(), false},
      {Variant(), false},  {Variant(nullptr), false},
      {int16_t{2}, true},  // a number is a position
      {int32_t{3}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(books.Exists(c.key), c.expected) << c.key.ToText();
}

TEST(TextBooksTest, LocalSaveAndLoadRoundTrip) {
  TempDir dir;
  TextBooks books;
  EXPECT_TRUE(LoadXml(books, kTwoBooks));
  EXPECT_TRUE(books.Save(dir.File("out.xml")));
  TextBooks copy;
  EXPECT_TRUE(copy.Load(dir.File("out.xml")));
  EXPECT_EQ(SavedXml(copy, "textBookList"), SavedXml(books, "textBookList"));
}

// Both failures are reported by the return value alone, and the two books already held must
// survive them.
TEST(TextBooksTest, LoadOfMissingOrMalformedDocumentIsFalseAndLeavesTheCollection) {
  TempDir dir;
  platform::WriteFileAtomic(dir.File("bad.xml"), "<textBookList><textBook>");
  TextBooks books;
  EXPECT_TRUE(LoadXml(books, kTwoBooks));
  EXPECT_FALSE(books.Load(dir.File("none.xml")));
  EXPECT_FALSE(books.Load(dir.File("bad.xml")));
  EXPECT_EQ(books.Items()->Count(), 2);
}

// The items are checked before any is written: the first two books are fine, yet the root must
// stay empty. The message gives the position counted from 1, as an item without a book has no ID
// to name.
TEST(TextBooksTest, ANothingItemRaisesAndLeavesTheNodeUntouched) {
  TextBooks books;
  EXPECT_TRUE(LoadXml(books, kTwoBooks));
  books.Items()->Add(nullptr);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("textBookList");
  EXPECT_QUORL_ERROR(books.SaveToXMLNode(root), errc::kObjectNotSet, "TextBooks.SaveToXMLNode",
                     "Object variable or With block variable not set: textbook 3 is nothing");
  EXPECT_FALSE(root.first_child());
}

TEST(TextBooksTest, SettingTheCollectionToNothingGivesAFreshOne) {
  TextBooks books;
  EXPECT_TRUE(LoadXml(books, kTwoBooks));
  books.SetItems(nullptr);
  ASSERT_TRUE(books.Items());
  EXPECT_EQ(books.Items()->Count(), 0);
  // The same document loads again because the old keys went with the old collection; had they
  // remained, W1 would raise a duplicate error.
  EXPECT_TRUE(LoadXml(books, kTwoBooks));
}

class TextBooksServerTest : public LoopbackServerTest {};

// The URL's file name and the class name travel in the query, first to the save page and then to
// the load page.
TEST_F(TextBooksServerTest, SaveAndLoadThroughTheObjectServer) {
  TextBooks books;
  EXPECT_TRUE(LoadXml(books, kTwoBooks));
  EXPECT_TRUE(books.Save(Url("books.xml")));
  TextBooks copy;
  EXPECT_TRUE(copy.Load(Url("books.xml")));
  EXPECT_EQ(SavedXml(copy, "textBookList"), SavedXml(books, "textBookList"));
  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/SaveLorvixObject.asp?ObjName=TextBooks&FileName=books.xml");
  EXPECT_EQ(requests[1].target, "/LoadLorvixObject.asp?ObjName=TextBooks&FileName=books.xml");
}

// The reply's text reaches the user as a message, and Save still returns true, so the return value
// alone does not tell a caller about it. An empty catalogue is enough here, since only the reply
// matters.
TEST_F(TextBooksServerTest, ReplyToSaveIsShownAndSaveStaysTrue) {
  MessageRecorder messages;
  server().ScriptReply("Disk full");
  TextBooks books;
  EXPECT_TRUE(books.Save(Url("books.xml")));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "Disk full");
}

}  // namespace
}  // namespace quorl

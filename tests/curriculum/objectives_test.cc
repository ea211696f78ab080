/*
 * Checks how a list of objectives, each with references into a textbook collection, is read from
 * XML, looked up, changed and saved. Most tests load the shared kCatalogue document and differ in
 * the textbook argument, which decides whether references share a book, get placeholders or raise
 * an error. That document contains a reference without a textbook, which loads but cannot be
 * saved, so tests that save the catalogue remove it first unless they expect the error. The last
 * test sends the same operations through a loopback server.
 */
#include "quorl/curriculum/objectives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/curriculum/text_books.h"
#include "support/document_helpers.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

constexpr const char* kRefSource = "Reference Class - LoadFromXMLNode";
constexpr const char* kRefNotFound = "Textbook ID not found in Textbooks collection";

// The keys equal the given ids, and the title marks a book as coming from this collection, since
// placeholders have an empty one.
std::shared_ptr<TextBooks> Books(std::initializer_list<const char*> ids) {
  auto books = std::make_shared<TextBooks>();
  for (const char* id : ids) {
    auto book = std::make_shared<TextBook>();
    book->ID = id;
    book->Title = std::string("Title ") + id;
    books->Items()->Add(book, book->ID);
  }
  return books;
}

std::vector<std::string> Ids(const Objectives& objectives) {
  std::vector<std::string> ids;
  for (const auto& o : *objectives.Items()) ids.push_back(o->ID);
  return ids;
}

// Two objectives, both citing TB1 (once in another letter case).
constexpr const char* kCatalogue =
    "<objectiveList>"
    "<objective><id>O1</id><module>Word</module><skillSet>Editing</skillSet><objectiveLabel>1.1</"
    "objectiveLabel>"
    "<referenceList><reference><textBookRef>TB1</textBookRef><referenceText>ch. 1</referenceText></reference>"
    "<note>not a reference</note>"
    "<reference><referenceText>no book</referenceText></reference></referenceList></objective>"
    "<goal><module>Excel</module><id>O2</id>"
    "<referenceList><reference><textBookRef>tb1</textBookRef></reference></referenceList></goal>"
    "</objectiveList>";

// The goal element becomes an objective like any other child of the root. Inside referenceList the
// name does matter: the note is skipped, leaving two references for O1.
TEST(ObjectivesTest, ReadsEveryRootChildAndOnlyReferenceChildrenOfTheList) {
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, kCatalogue, Books({"TB1"})));
  EXPECT_EQ(Ids(objectives), (std::vector<std::string>{"O1", "O2"}));
  auto o1 = objectives.Items()->Item("o1");
  EXPECT_EQ(o1->Module, "Word");
  EXPECT_EQ(o1->SkillSet, "Editing");
  EXPECT_EQ(o1->Label, "1.1");
  ASSERT_EQ(o1->References()->Count(), 2);
  EXPECT_EQ(o1->References()->Item(1)->RefText, "ch. 1");
  EXPECT_FALSE(o1->References()->Item(2)->TextBook());  // no textBookRef: nothing
  EXPECT_EQ(o1->References()->Item(2)->RefText, "no book");
}

// Pointers are compared here, so both objectives must hold the collection's own book and not equal
// copies.
TEST(ObjectivesTest, ResolvedReferencesShareTheTextBookObject) {
  auto books = Books({"TB1"});
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, kCatalogue, books));
  auto first = objectives.Items()->Item("O1")->References()->Item(1)->TextBook();
  auto second = objectives.Items()->Item("O2")->References()->Item(1)->TextBook();
  EXPECT_EQ(first, books->Items()->Item("TB1"));
  EXPECT_EQ(first, second);  // "tb1" resolved ignoring case
  EXPECT_EQ(first->Title, "Title TB1");
}

TEST(ObjectivesTest, NullValueMakesADistinctPlaceholderPerReference) {
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, kCatalogue, Variant::Null()));
  auto first = objectives.Items()->Item("O1")->References()->Item(1)->TextBook();
  auto second = objectives.Items()->Item("O2")->References()->Item(1)->TextBook();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->ID, "TB1");
  // A placeholder keeps the identifier exactly as the document spells it, since there is no book
  // to take the stored form from.
  EXPECT_EQ(second->ID, "tb1");
  EXPECT_EQ(first->Title, "");
}

// In each case A loads because it has no references, B raises while its reference is read, and C
// is not reached. So A alone remains, and the objective being read is not added.
TEST(ObjectivesTest, UnresolvableTextBookRaises601AndKeepsWhatWasAdded) {
  struct Case {
    const char* name;
    Variant textBooks;
  };
  const Case cases[] = {
      {"identifier not in the collection", Books({"TB9"})},
      {"nothing", Variant(nullptr)},
      {"empty", Variant()},
      {"a number", int16_t{1}},
      {"an object that is not TextBooks", std::make_shared<Objectives>()},
  };
  const char* xml =
      "<objectiveList><objective><id>A</id></objective>"
      "<objective><id>B</id><referenceList><reference><textBookRef>TB1</textBookRef></reference>"
      "</referenceList></objective><objective><id>C</id></objective></objectiveList>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Objectives objectives;
    EXPECT_QUORL_ERROR(LoadXml(objectives, xml, c.textBooks), kObjectError + 601, kRefSource, kRefNotFound);
    EXPECT_EQ(Ids(objectives), std::vector<std::string>{"A"});
  }
  // 601 is 0x259, so the sum shows that kObjectError is the base 0x80040000.
  EXPECT_EQ(static_cast<uint32_t>(kObjectError + 601), 0x80040259u);
}

// The textbook argument is examined when a textBookRef is met, not at the start of the load. With
// an empty referenceList, even a number passes.
TEST(ObjectivesTest, AnyTextBooksValueWorksWhenNoReferenceNeedsIt) {
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, "<l><o><id>A</id><referenceList/></o></l>", int16_t{5}));
  EXPECT_EQ(objectives.Items()->Item("A")->References()->Count(), 0);
}

// The ids x and X are the same key, so the second objective ends the load and the first stays.
TEST(ObjectivesTest, DuplicateIdsIgnoringCaseEndTheLoad) {
  Objectives objectives;
  EXPECT_QUORL_ERROR(LoadXml(objectives, "<l><o><id>x</id></o><o><id>X</id></o></l>", Variant::Null()),
                     errc::kDuplicateKey, "", "");
  EXPECT_EQ(Ids(objectives), std::vector<std::string>{"x"});
}

TEST(ObjectivesTest, SavesElementsInOrderUnderTheirConditions) {
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, kCatalogue, Books({"TB1"})));
  // Saving would raise an error while this reference is present.
  objectives.Items()->Item("O1")->References()->Remove(2);  // the one without a textbook
  auto bare = std::make_shared<Objective>();                // empty ID, no references
  // The key "bare" is separate from the empty ID field and does not appear in the saved text.
  objectives.Items()->Add(bare, "bare");
  // The module and referenceText elements are written even when empty, while an empty id,
  // skillSet, objectiveLabel or referenceList is left out. The goal element comes back as an
  // objective, and its reference tb1 is saved as TB1 because the ID is taken from the shared book.
  EXPECT_EQ(
      SavedXml(objectives, "objectiveList"),
      "<objectiveList>"
      "<objective><id>O1</id><module>Word</module><skillSet>Editing</skillSet>"
      "<objectiveLabel>1.1</objectiveLabel><referenceList>"
      "<reference><textBookRef>TB1</textBookRef><referenceText>ch. 1</referenceText></reference>"
      "</referenceList></objective>"
      "<objective><id>O2</id><module>Excel</module><referenceList>"
      "<reference><textBookRef>TB1</textBookRef><referenceText/></reference></referenceList></objective>"
      "<objective><module/></objective>"
      "</objectiveList>");
}

TEST(ObjectivesTest, RoundTripThroughALocalFile) {
  TempDir dir;
  auto books = Books({"TB1"});
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, kCatalogue, books));
  objectives.Items()->Item("O1")->References()->Remove(2);  // the one without a textbook
  EXPECT_TRUE(objectives.Save(dir.File("obj.xml")));
  Objectives copy;
  EXPECT_TRUE(copy.Load(dir.File("obj.xml"), books));
  // Comparing the saved texts covers the fields and references of both objectives at once.
  EXPECT_EQ(SavedXml(copy, "objectiveList"), SavedXml(objectives, "objectiveList"));
  EXPECT_FALSE(copy.Load(dir.File("missing.xml"), books));
}

TEST(ObjectivesTest, SavingAReferenceWithoutTextBookRaisesAndWritesNothing) {
  TempDir dir;
  const std::string file = dir.File("obj.xml");
  // The file gets known content beforehand, so the test can tell that the failed save neither
  // truncated nor replaced it.
  platform::WriteFileAtomic(file, "<objectiveList/>");
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, kCatalogue, Books({"TB1"})));  // O1's second reference has no textbook
  const char* message =
      "Object variable or With block variable not set: objective 'O1', reference 2 has no textbook";
  EXPECT_QUORL_ERROR(objectives.Save(file), errc::kObjectNotSet, "Objective.SaveToXMLNode", message);
  EXPECT_EQ(platform::ReadFile(file).value_or(""), "<objectiveList/>");

  // The same holds when writing straight into a node. O1's first reference is valid, so an empty
  // root shows that the check runs before any element is added.
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("objectiveList");
  EXPECT_QUORL_ERROR(objectives.SaveToXMLNode(root), errc::kObjectNotSet, "Objective.SaveToXMLNode", message);
  EXPECT_FALSE(root.first_child());
}

TEST(ObjectivesTest, ExistsIgnoresCase) {
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, kCatalogue, Variant::Null()));
  EXPECT_TRUE(objectives.Exists("o2"));
  EXPECT_FALSE(objectives.Exists("O3"));
  EXPECT_FALSE(objectives.Exists(Variant::Null()));
}

// Changing the ID through one reference edits the book that O2's reference also holds. The
// collection keeps its old key, so the book is still found under TB1 although its ID is now
// TB1-new.
TEST(ReferenceTest, SetTextBookIdChangesTheSharedObjectButNotItsKey) {
  auto books = Books({"TB1"});
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, kCatalogue, books));
  auto reference = objectives.Items()->Item("O1")->References()->Item(1);
  reference->SetTextBookID("TB1-new");
  EXPECT_EQ(books->Items()->Item("TB1")->ID, "TB1-new");
  EXPECT_EQ(objectives.Items()->Item("O2")->References()->Item(1)->TextBook()->ID, "TB1-new");

  Reference fresh;
  fresh.SetTextBookID(int16_t{7});
  ASSERT_TRUE(fresh.TextBook());
  EXPECT_EQ(fresh.TextBook()->ID, "7");
  fresh.RefText = "x";
  // Resetting a reference clears its text but keeps its textbook, whereas resetting a course drops
  // the textbook.
  fresh.Class_Initialize();
  EXPECT_EQ(fresh.RefText, "");
  EXPECT_TRUE(fresh.TextBook());
}

TEST(ObjectiveTest, ClassInitializeEmptiesTextsAndKeepsReferences) {
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, kCatalogue, Variant::Null()));
  auto o = objectives.Items()->Item("O1");
  o->Class_Initialize();
  // The joined string is empty only if all four fields are, so one comparison covers them.
  EXPECT_EQ(o->ID + o->Module + o->SkillSet + o->Label, "");
  EXPECT_EQ(o->References()->Count(), 2);
}

class ObjectivesServerTest : public LoopbackServerTest {};

TEST_F(ObjectivesServerTest, RoundTripAndAReplyThatMakesSaveFalse) {
  Objectives objectives;
  EXPECT_TRUE(LoadXml(objectives, "<l><o><id>O1</id><module>M</module></o></l>", Variant::Null()));
  EXPECT_TRUE(objectives.Save(Url("obj.xml")));
  Objectives copy;
  EXPECT_TRUE(copy.Load(Url("obj.xml"), Variant::Null()));
  EXPECT_EQ(SavedXml(copy, "objectiveList"), SavedXml(objectives, "objectiveList"));
  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Unlike the requests for courses, the target has no ampersand at its end when no validation
  // string is set.
  EXPECT_EQ(requests[0].target, "/SaveLorvixObject.asp?ObjName=Objectives&FileName=obj.xml");
  EXPECT_EQ(requests[1].target, "/LoadLorvixObject.asp?ObjName=Objectives&FileName=obj.xml");

  // The recorder is created before the refused save so that it catches the message, which carries
  // the server's reply as its text.
  MessageRecorder messages;
  server().ScriptReply("Not saved");
  EXPECT_FALSE(objectives.Save(Url("obj.xml")));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "Not saved");
}

}  // namespace
}  // namespace quorl

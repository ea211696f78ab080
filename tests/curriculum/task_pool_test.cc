/*
 * Tests how a TaskPool reads, indexes and writes tasks, and how Task shares its objective and
 * references. Small builders make the objectives, textbooks and task XML; most tests load them
 * into a pool and compare IDs in order, object identity, saved text or the error raised.
 * Objectives and textbooks go in as load arguments, because a task's XML names them by ID alone.
 * Loads add to the pool, so a test that needs a clean start makes its own. Later tests take the
 * same pool through a local file and through an object server on the loopback interface.
 */
#include "quorl/curriculum/task_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curriculum/task_pool_document.h"
#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/text_books.h"
#include "support/document_helpers.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "support/xml_texts.h"

namespace quorl {
namespace {

// Source expected on errors the pool raises itself. Errors from a reference or from saving a task
// carry their own source, so those tests spell it out.
constexpr const char* kPoolSource = "TaskPool.LoadFromXMLNode";

// Keeps the collection's order, so comparing the result checks the order of tasks as well as which
// are present.
std::vector<std::string> Ids(const TaskCollection& tasks) {
  std::vector<std::string> ids;
  for (const auto& t : tasks) ids.push_back(t->ID);
  return ids;
}

// Keeps the order and the spelling of the entries; the tests depend on both, since a module is
// listed in the form first met.
std::vector<std::string> Texts(const ModuleCollection& modules) {
  std::vector<std::string> texts;
  for (const std::string& m : modules) texts.push_back(m);
  return texts;
}

// One book with an ID but neither title nor author. The key is passed to Add separately from the
// ID, and lookups go by that key, so the two must be given the same text here.
std::shared_ptr<TextBooks> SampleBooks() {
  auto books = std::make_shared<TextBooks>();
  auto book = std::make_shared<TextBook>();
  book->ID = "TB1";
  books->Items()->Add(book, "TB1");
  return books;
}

// Objectives O1 (Alpha), O2 (ALPHA), O3 (Beta).
std::shared_ptr<Objectives> SampleObjectives() {
  auto objectives = std::make_shared<Objectives>();
  pugi::xml_document doc;
  xml::Parse(doc,
             "<objectiveList><objective><id>O1</id><module>Alpha</module></objective>"
             "<objective><id>O2</id><module>ALPHA</module></objective>"
             "<objective><id>O3</id><module>Beta</module></objective></objectiveList>");
  objectives->LoadFromXMLNode(doc.document_element(), Variant::Null());
  return objectives;
}

// Builds one task element. The arguments are joined in without escaping, so they must already be
// valid XML; that is also what lets `extra` bring in whole elements, such as a reference list.
// TaskXml("T1", "O3") gives a task named "Name T1" that refers to objective O3.
std::string TaskXml(const std::string& id, const std::string& objective, const std::string& extra = "") {
  return "<task><id>" + id + "</id><taskName>Name " + id + "</taskName><objectiveRef>" + objective +
         "</objectiveRef><baseHREF>http://m/" + id + "/</baseHREF>" + extra + "</task>";
}

// T1 and T4 serve O3 (Beta), T2 serves O1 (Alpha), T3 serves O2 (ALPHA).
const std::string kPool = "<taskPool>" + TaskXml("T1", "O3") + TaskXml("T2", "o1") + TaskXml("T3", "O2") +
                          TaskXml("T4", "O3") + "</taskPool>";

// The module list follows the tasks: T1 brings Beta, T2 brings Alpha, T3's ALPHA matches Alpha
// when case is ignored and is dropped, and T4 repeats Beta. The result is Beta, Alpha, which is
// task order and not the order of the objectives.
TEST(TaskPoolTest, ResolvedTasksShareTheObjectiveAndModulesAreListedOnceInFirstSeenForm) {
  auto objectives = SampleObjectives();
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool, kPool, objectives));
  EXPECT_EQ(Ids(*pool.Tasks()), (std::vector<std::string>{"T1", "T2", "T3", "T4"}));
  // These comparisons are of object identity: a resolved task holds the very objective of the
  // collection, so T1 and T4 share one object.
  EXPECT_EQ(pool.Tasks()->Item("t1")->Objective(), objectives->Items()->Item("O3"));
  EXPECT_EQ(pool.Tasks()->Item("T1")->Objective(), pool.Tasks()->Item("T4")->Objective());
  EXPECT_EQ(pool.Tasks()->Item("T2")->Objective(), objectives->Items()->Item("O1"));  // "o1" ignoring case
  EXPECT_EQ(pool.Tasks()->Item("T2")->Name, "Name T2");
  EXPECT_EQ(pool.Tasks()->Item("T2")->BaseHREF, "http://m/T2/");
  EXPECT_EQ(Texts(*pool.GetModules()), (std::vector<std::string>{"Beta", "Alpha"}));
}

// With Null objectives nothing is looked up: a task gets a new objective that carries just the ID
// from its XML. The module stays empty, so the four tasks together yield a single empty entry in
// the module list.
TEST(TaskPoolTest, NullObjectivesGiveADistinctPlaceholderPerTask) {
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool, kPool, Variant::Null()));
  auto t1 = pool.Tasks()->Item("T1")->Objective();
  auto t4 = pool.Tasks()->Item("T4")->Objective();
  ASSERT_TRUE(t1 && t4);
  // Both tasks name O3, yet they hold separate objects, unlike in a resolved load.
  EXPECT_NE(t1, t4);
  EXPECT_EQ(t1->ID, "O3");
  EXPECT_EQ(t1->Module, "");
  EXPECT_EQ(Texts(*pool.GetModules()), std::vector<std::string>{""});
}

// The lookup by module respects case although the module list merges entries ignoring it. Of the
// listed Beta and Alpha, asking for "Alpha" finds T2 alone; T3 is found only under "ALPHA", which
// the list doesn't show. An unknown module gives an empty collection, not an error.
TEST(TaskPoolTest, GetTasksByModuleComparesExactlyAndReturnsSharingClones) {
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool, kPool, SampleObjectives()));
  struct Case {
    const char* module;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"Alpha", {"T2"}}, {"ALPHA", {"T3"}}, {"Beta", {"T1", "T4"}}, {"beta", {}}, {"Gamma", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ids(*pool.GetTasksByModule(c.module)), c.ids) << c.module;

  auto clones = pool.GetTasksByModule("Beta");
  auto clone = clones->Item("T4");
  auto original = pool.Tasks()->Item("T4");
  EXPECT_NE(clone, original);
  EXPECT_EQ(clone->Objective(), original->Objective());
  // The pool was loaded without textbooks, so T4 starts with no references. Adding one through the
  // clone raises the original's count from 0 to 1.
  clone->References()->Add(std::make_shared<Reference>());
  EXPECT_EQ(original->References()->Count(), 1);  // the collection itself is shared
}

// A task without an `objectiveRef` element loads with a null objective. The module lookup must
// pass over it without dereferencing it, and it adds no entry to the module list, not even an
// empty one.
TEST(TaskPoolTest, GetTasksByModuleSkipsTasksWithoutObjective) {
  TaskPool pool;
  EXPECT_TRUE(LoadXml(
      pool, "<taskPool><task><id>A</id><taskName/><baseHREF/></task>" + TaskXml("B", "O1") + "</taskPool>",
      SampleObjectives()));
  EXPECT_FALSE(pool.Tasks()->Item("A")->Objective());
  EXPECT_EQ(Ids(*pool.GetTasksByModule("Alpha")), std::vector<std::string>{"B"});
  EXPECT_EQ(Texts(*pool.GetModules()), std::vector<std::string>{"Alpha"});
}

// GetTasksByModule looks at the tasks as they are now, while GetModules returns what loading has
// gathered. A task added straight to the collection is therefore found under Gamma, but Gamma is
// not listed.
TEST(TaskPoolTest, ModuleListGrowsOnlyWhileLoading) {
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool, "<p>" + TaskXml("T1", "O1") + "</p>", SampleObjectives()));
  auto added = std::make_shared<Task>();
  added->ID = "X";
  auto objective = std::make_shared<Objective>();
  objective->Module = "Gamma";
  added->SetObjective(objective);
  pool.Tasks()->Add(added, "X");
  EXPECT_EQ(Ids(*pool.GetTasksByModule("Gamma")), std::vector<std::string>{"X"});
  EXPECT_EQ(Texts(*pool.GetModules()), std::vector<std::string>{"Alpha"});
}

// A load that raises is not rolled back: tasks read before the bad one stay, and the bad one is
// not added. Positions in the messages count from 1 over the root's child nodes, so a leading
// comment is reported as task 1.
TEST(TaskPoolTest, LoadErrorsCarryTheirNumbersAndKeepTheTasksBefore) {
  struct Case {
    const char* name;
    std::string xml;
    Variant objectives;
    int32_t number;
    std::string description;
    // IDs left in the pool after the error, in order.
    std::vector<std::string> kept;
  };
  auto objectives = SampleObjectives();
  const Case cases[] = {
      {"objective not in the collection",
       "<p>" + TaskXml("T1", "O1") + TaskXml("T2", "O9") + "</p>",
       objectives,
       kObjectError + 621,
       "TaskPool.LoadFromXMLNode: Invalid Objective ID",
       {"T1"}},
      {"objectives argument is nothing",
       "<p>" + TaskXml("T1", "O1") + "</p>",
       Variant(nullptr),
       kObjectError + 621,
       "TaskPool.LoadFromXMLNode: Invalid Objective ID",
       {}},
      {"objectives argument is a number",
       "<p>" + TaskXml("T1", "O1") + "</p>",
       int32_t{3},
       kObjectError + 621,
       "TaskPool.LoadFromXMLNode: Invalid Objective ID",
       {}},
      {"duplicate ID ignoring case",
       "<p>" + TaskXml("Dup", "O1") + TaskXml("DUP", "O1") + "</p>",
       objectives,
       kObjectError + 622,
       "TaskPool.LoadFromXMLNode: Duplicate task ID 'DUP'",
       {"Dup"}},
      {"missing id",
       "<p>" + TaskXml("T1", "O1") + "<task><taskName/><baseHREF/></task></p>",
       objectives,
       kObjectError + 623,
       "TaskPool.LoadFromXMLNode: Task 2 has no 'id' element",
       {"T1"}},
      {"missing taskName",
       "<p><task><id>A</id><baseHREF/></task></p>",
       objectives,
       kObjectError + 623,
       "TaskPool.LoadFromXMLNode: Task 1 has no 'taskName' element",
       {}},
      {"missing baseHREF",
       "<p>" + TaskXml("T1", "O1") + "<task><id>B</id><taskName/></task></p>",
       Variant::Null(),
       kObjectError + 623,
       "TaskPool.LoadFromXMLNode: Task 2 has no 'baseHREF' element",
       {"T1"}},
      {"every child node is a task, a comment too",
       "<p><!-- c -->" + TaskXml("T1", "O1") + "</p>",
       Variant::Null(),
       kObjectError + 623,
       "TaskPool.LoadFromXMLNode: Task 1 has no 'id' element",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pool for each case, so that `kept` reflects this load alone and no ID clashes with an
    // earlier case.
    TaskPool pool;
    EXPECT_QUORL_ERROR(LoadXml(pool, c.xml, c.objectives), c.number, kPoolSource, c.description);
    EXPECT_EQ(Ids(*pool.Tasks()), c.kept);
  }
  // Pins the numbers as unsigned HRESULT values: 621 is 0x26D, added to a base of 0x80040000. The
  // cast is needed because the signed 32-bit value is negative.
  EXPECT_EQ(static_cast<uint32_t>(kObjectError + 621), 0x8004026Du);
  EXPECT_EQ(static_cast<uint32_t>(kObjectError + 622), 0x8004026Eu);
}

// Tasks and modules both accumulate over loads. The duplicate check covers tasks from earlier
// loads and ignores case, so "t1" clashes with the held T1; the message quotes the ID as the new
// document spells it.
TEST(TaskPoolTest, LoadsAddAndADuplicateAcrossLoadsRaises622) {
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool, "<p>" + TaskXml("T1", "O1") + "</p>", SampleObjectives()));
  EXPECT_TRUE(LoadXml(pool, "<p>" + TaskXml("T2", "O3") + "</p>", SampleObjectives()));
  EXPECT_EQ(Ids(*pool.Tasks()), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(Texts(*pool.GetModules()), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_QUORL_ERROR(LoadXml(pool, "<p>" + TaskXml("t1", "O1") + "</p>", SampleObjectives()),
                     kObjectError + 622, kPoolSource, "TaskPool.LoadFromXMLNode: Duplicate task ID 't1'");
}

// The lower-case "tb1" has to find the book keyed TB1, and the `other` element has to be skipped,
// so one reference results.
const std::string kReferences =
    "<referenceList><reference><textBookRef>tb1</textBookRef><referenceText>p. 4</referenceText></reference>"
    "<other/></referenceList>";

// Passing no textbooks differs from passing an empty collection. Without the argument the
// reference list is not read at all; with a collection, each reference must find its book, and an
// unknown one raises even when the objectives are Null.
TEST(TaskPoolTest, ReferencesAreReadOnlyWithTextBooksAndAlwaysResolved) {
  const std::string xml = "<p>" + TaskXml("T1", "O1", kReferences) + "</p>";
  auto books = SampleBooks();
  TaskPool with_books;
  EXPECT_TRUE(LoadXml(with_books, xml, SampleObjectives(), books));
  auto refs = with_books.Tasks()->Item("T1")->References();
  ASSERT_EQ(refs->Count(), 1);
  EXPECT_EQ(refs->Item(1)->TextBook(), books->Items()->Item("TB1"));
  EXPECT_EQ(refs->Item(1)->RefText, "p. 4");

  TaskPool without_books;
  EXPECT_TRUE(LoadXml(without_books, xml, SampleObjectives()));
  EXPECT_EQ(without_books.Tasks()->Item("T1")->References()->Count(), 0);
  // References skipped on loading are absent from the saved text too, so loading without textbooks
  // and saving again drops them from the document.
  EXPECT_EQ(SavedXml(without_books, "taskPool").find("referenceList"), std::string::npos);

  TaskPool unknown_book;
  auto other_books = std::make_shared<TextBooks>();
  EXPECT_QUORL_ERROR(LoadXml(unknown_book, xml, Variant::Null(), other_books), kObjectError + 601,
                     "Reference Class - LoadFromXMLNode", "Textbook ID not found in Textbooks collection");
  // The reference fails before its task is added, so the pool stays empty.
  EXPECT_EQ(unknown_book.Tasks()->Count(), 0);
}

// Reading accepts the fields in any order, while saving writes a fixed one. The unknown
// `completed` element is not kept, and the book is written with its own ID, so "tb1" comes back as
// "TB1".
TEST(TaskPoolTest, SavesTheDocumentInTableOrder) {
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool,
                      "<p><task><baseHREF/><objectiveRef>O1</objectiveRef><taskName>N</taskName><id>T1</id>"
                      "<completed>ignored</completed>" +
                          kReferences + "</task></p>",
                      SampleObjectives(), SampleBooks()));
  EXPECT_EQ(SavedXml(pool, "taskPool"),
            "<taskPool><task><id>T1</id><taskName>N</taskName><objectiveRef>O1</objectiveRef><baseHREF/>"
            "<referenceList><reference><textBookRef>TB1</textBookRef><referenceText>p. 4</referenceText>"
            "</reference></referenceList></task></taskPool>");
}

TEST(TaskPoolTest, RoundTripThroughALocalFile) {
  TempDir dir;
  auto objectives = SampleObjectives();
  auto books = SampleBooks();
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool, "<p>" + TaskXml("T1", "O1", kReferences) + TaskXml("T2", "O3") + "</p>",
                      objectives, books));
  EXPECT_TRUE(pool.Save(dir.File("pool.xml")));
  TaskPool copy;
  // The file holds IDs only, so the copy needs the same objectives and textbooks to resolve them
  // again.
  EXPECT_TRUE(copy.Load(dir.File("pool.xml"), objectives, books));
  EXPECT_EQ(SavedXml(copy, "taskPool"), SavedXml(pool, "taskPool"));
  // A file that can't be found gives false, whereas bad content in a well-formed document raises.
  EXPECT_FALSE(copy.Load(dir.File("missing.xml"), objectives, books));
}

// The whole pool has to be checked before anything is written. T1 could be saved, but T2 has no
// objective, so neither the file nor the node may receive even T1.
TEST(TaskPoolTest, SavingATaskWithoutObjectiveRaisesNamingItAndWritesNothing) {
  TempDir dir;
  const std::string file = dir.File("pool.xml");
  // Existing content shows whether the failed save touched the file; a removed file would read as
  // empty text and fail the comparison as well.
  platform::WriteFileAtomic(file, "<taskPool/>");
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool,
                      "<p>" + TaskXml("T1", "O1") + "<task><id>T2</id><taskName/><baseHREF/></task></p>",
                      SampleObjectives()));
  const char* message = "Object variable or With block variable not set: task 'T2' has no objective";
  EXPECT_QUORL_ERROR(pool.Save(file), errc::kObjectNotSet, "Task.SaveToXMLNode", message);
  EXPECT_EQ(platform::ReadFile(file).value_or(""), "<taskPool/>");

  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("taskPool");
  EXPECT_QUORL_ERROR(pool.SaveToXMLNode(root), errc::kObjectNotSet, "Task.SaveToXMLNode", message);
  EXPECT_FALSE(root.first_child());

  // SetObjectiveID supplies the missing objective, so the check now gets past it to the
  // references. The new reference has no textbook and is reported by its position, counted from 1.
  pool.Tasks()->Item("T2")->SetObjectiveID("O1");
  pool.Tasks()->Item("T2")->References()->Add(std::make_shared<Reference>());
  EXPECT_QUORL_ERROR(
      pool.SaveToXMLNode(root), errc::kObjectNotSet, "Task.SaveToXMLNode",
      "Object variable or With block variable not set: task 'T2', reference 1 has no textbook");
}

TEST(TaskPoolTest, SavedTextEqualsTheSerializedDomForAnyText) {
  // Save writes the document text straight from the tasks; it must be the
  // very text the serializer makes of SaveToXMLNode's DOM, in both forms.
  const std::string texts[] = {"",      "plain",       "a&b<c>d\"e'f", "tab\tline\ncr\r",       "   ",
                               " lead", "caf\xc3\xa9", "]]>",          EveryStorableCharacter()};
  auto books = SampleBooks();
  TaskPool pool;
  int n = 0;
  for (const std::string& text : texts) {
    auto task = std::make_shared<Task>();
    task->ID = "T" + std::to_string(++n);
    task->Name = text;
    task->BaseHREF = text;
    task->SetObjectiveID(text);
    // The nine texts make T1 to T9, and the even ones get references. The same reference is added
    // twice, so the writer also meets a list with more than one entry.
    if (n % 2 == 0) {
      auto reference = std::make_shared<Reference>();
      reference->SetTextBook(books->Items()->Item(1));
      reference->RefText = text;
      task->References()->Add(reference);
      task->References()->Add(reference);
    }
    pool.Tasks()->Add(task, task->ID);
  }
  for (bool indent : {true, false}) {
    pugi::xml_document doc;
    xml::StartDocument(doc);
    EXPECT_TRUE(pool.SaveToXMLNode(doc.append_child("taskPool")));
    EXPECT_EQ(curriculum::TaskPoolDocumentText(pool, indent), xml::Serialize(doc, indent)) << indent;
  }
  // An empty pool is checked separately, since its root element has no children to indent or close
  // around.
  TaskPool empty;
  pugi::xml_document doc;
  xml::StartDocument(doc);
  doc.append_child("taskPool");
  for (bool indent : {true, false})
    EXPECT_EQ(curriculum::TaskPoolDocumentText(empty, indent), xml::Serialize(doc, indent));
}

// Clone is shallow: text and date are copied, but the objective and the reference collection are
// the same objects. Changing either through the clone changes the original.
TEST(TaskTest, CloneCopiesFieldsAndSharesObjectiveAndReferences) {
  Task task;
  task.ID = "T";
  task.Name = "N";
  task.BaseHREF = "B";
  task.CompletionDate = Date::FromParts(2026, 1, 5);
  task.SetObjectiveID("O");
  auto clone = task.Clone();
  EXPECT_EQ(clone->ID, "T");
  EXPECT_EQ(clone->Name, "N");
  EXPECT_EQ(clone->BaseHREF, "B");
  EXPECT_EQ(clone->CompletionDate, task.CompletionDate);
  EXPECT_EQ(clone->Objective(), task.Objective());
  EXPECT_EQ(clone->References(), task.References());
}

// The new ID is written into the objective the task already holds. As T1, T4 and the collection
// share that object, all of them see it. The collection's key was fixed when the objective was
// added and does not follow.
TEST(TaskTest, SetObjectiveIdChangesTheSharedObjectiveButNotItsKey) {
  auto objectives = SampleObjectives();
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool, kPool, objectives));
  pool.Tasks()->Item("T1")->SetObjectiveID("O3-renamed");
  EXPECT_EQ(pool.Tasks()->Item("T4")->Objective()->ID, "O3-renamed");
  EXPECT_EQ(objectives->Items()->Item("O3")->ID, "O3-renamed");  // still under its old key
}

class TaskPoolServerTest : public LoopbackServerTest {};

// Given a URL, Save and Load go through the server's script pages, with the class name and the
// file name in the query. The requests are counted before the second save, so exactly two are
// expected: the save, then the load.
TEST_F(TaskPoolServerTest, RoundTripAndAReplyThatLeavesSaveTrue) {
  auto objectives = SampleObjectives();
  TaskPool pool;
  EXPECT_TRUE(LoadXml(pool, kPool, objectives));
  EXPECT_TRUE(pool.Save(Url("pool.xml")));
  TaskPool copy;
  EXPECT_TRUE(copy.Load(Url("pool.xml"), objectives));
  EXPECT_EQ(SavedXml(copy, "taskPool"), SavedXml(pool, "taskPool"));
  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/SaveLorvixObject.asp?ObjName=TaskPool&FileName=pool.xml");
  EXPECT_EQ(requests[1].target, "/LoadLorvixObject.asp?ObjName=TaskPool&FileName=pool.xml");

  // The recorder must exist before the save so that it catches the message. Text in the server's
  // reply is shown to the user but does not turn the result of Save into false.
  MessageRecorder messages;
  server().ScriptReply("Saved with warnings");
  EXPECT_TRUE(pool.Save(Url("pool.xml")));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "Saved with warnings");
}

}  // namespace
}  // namespace quorl

/*
 * Checks a question pool from both ends: XML is loaded and the resulting questions, modules and
 * errors are compared, or questions are built by hand and the saved text is compared exactly.
 * Loads are given objectives and tasks as Variants: catalogue objects make references resolve to
 * shared entries, while a null Variant makes placeholders. Loading adds to what a pool already
 * holds, so tests start from a fresh pool unless they check that very rule. Later tests save and
 * reload through temporary files and through a loopback server, where the written text must equal
 * the serialized DOM.
 */
#include "quorl/assessment/question_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/error.h"
#include "support/document_helpers.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "support/xml_texts.h"

namespace quorl {
namespace {

// A small catalogue: objectives O1 (Alpha), O2 (Beta), O3 (ALPHA) and tasks
// T1, T2, built directly so these tests do not depend on the catalogue loaders.
struct Catalogue {
  // Shared pointers, because a load is handed the catalogue inside a Variant and the tests go on
  // using it to compare objects.
  std::shared_ptr<Objectives> objectives = std::make_shared<Objectives>();
  std::shared_ptr<TaskPool> tasks = std::make_shared<TaskPool>();

  // The modules of O1 and O3 differ only in case. This separates the module list, which folds the
  // two into one, from GetQuestionsByModule, which keeps them apart.
  Catalogue() {
    AddObjective("O1", "Alpha");
    AddObjective("O2", "Beta");
    AddObjective("O3", "ALPHA");
    AddTask("T1");
    AddTask("T2");
  }
  void AddObjective(const std::string& id, const std::string& module) {
    auto o = std::make_shared<Objective>();
    o->ID = id;
    o->Module = module;
    // The key is the ID, and lookups by key ignore case: a document that says o1 finds O1.
    objectives->Items()->Add(o, id);
  }
  void AddTask(const std::string& id) {
    auto t = std::make_shared<Task>();
    t->ID = id;
    tasks->Tasks()->Add(t, id);
  }
  // Returns the catalogue's own pointer, so comparing it with a question's objective tests for the
  // same object and not just for an equal ID.
  std::shared_ptr<Objective> objective(const std::string& id) const { return objectives->Items()->Item(id); }
  std::shared_ptr<Task> task(const std::string& id) const { return tasks->Tasks()->Item(id); }
};

// Copies a collection in its order into a vector, which EXPECT_EQ can compare and print as a
// whole.
std::vector<std::string> Texts(const Collection<std::string>& c) {
  std::vector<std::string> out;
  for (const std::string& s : c) out.push_back(s);
  return out;
}

// Builds the expected description of a runtime error with a detail: the general text for the
// number, a colon and a space, then the detail.
std::string RuntimeText(int32_t number, const std::string& detail) {
  return RuntimeErrorDescription(number) + ": " + detail;
}

// Every validation error of the load, with its exact number, source and
// description. Each document starts with a good question Q0, which stays in
// the pool (and its empty module in the module list) when the load fails.
TEST(QuestionPoolTest, LoadRaisesEachValidationErrorAndKeepsEarlierQuestions) {
  // kResolved passes both catalogues. The other two values replace just one argument and leave the
  // other a real catalogue.
  enum Args { kResolved, kObjectivesNothing, kTasksNumber };
  struct Case {
    const char* name;
    std::string questions;
    Args args;
    int32_t number;
    std::string source;
    std::string description;
    // How many questions the pool holds after the failure: Q0 alone, or two where the first of a
    // duplicated pair was already added.
    long kept;
  };
  // The expected source has two spellings. The two reference errors, 641 and 642, use the colon
  // form and a description without a prefix; the other pool errors use the dot form, and those
  // numbered from 643 repeat it at the start of the description.
  const std::string src = "QuestionPool.LoadFromXMLNode";
  const std::string colon = "QuestionPool:LoadFromXMLNode";
  const std::string pre = "QuestionPool.LoadFromXMLNode: ";
  // Puts the body after a valid id and text, so that the body is what makes the question fail.
  auto q1 = [](const std::string& body) {
    return "<question><id>Q1</id><text>t</text>" + body + "</question>";
  };
  // Some cases fix the order of the checks. A question with both an unknown objective and an image
  // without step expects 641 and not 643, so the objective is checked first. A dialogBox lacking
  // both attributes expects 647, the step error, and not 645, the index error.
  const std::vector<Case> cases = {
      {"objective not in Objectives", q1("<objectiveRef>O9</objectiveRef>"), kResolved, kObjectError + 641,
       colon, "Invalid Objective ID", 1},
      {"Objectives argument is nothing", q1("<objectiveRef>O1</objectiveRef>"), kObjectivesNothing,
       kObjectError + 641, colon, "Invalid Objective ID", 1},
      {"objective checked before the images",
       q1("<objectiveRef>O9</objectiveRef><backgroundImageList><image>x</image></backgroundImageList>"),
       kResolved, kObjectError + 641, colon, "Invalid Objective ID", 1},
      {"task not in TaskPool", q1("<taskRef>T9</taskRef>"), kResolved, kObjectError + 642, colon,
       "Invalid Task ID T9 in question ID Q1", 1},
      {"TaskPool argument is a number", q1("<taskRef>T1</taskRef>"), kTasksNumber, kObjectError + 642, colon,
       "Invalid Task ID T1 in question ID Q1", 1},
      {"background image without step",
       q1("<backgroundImageList><image step='1'>a</image><image>b</image></backgroundImageList>"), kResolved,
       kObjectError + 643, src, pre + "Step attribute required for image in backgroundImageList", 1},
      {"correct image without step", q1("<correctImageList><image>b</image></correctImageList>"), kResolved,
       kObjectError + 644, src, pre + "Step attribute required for image in correctImageList", 1},
      {"dialog box without index", q1("<dialogBoxList><dialogBox step='1'>Save</dialogBox></dialogBoxList>"),
       kResolved, kObjectError + 645, src, pre + "index attribute required for dialogBox", 1},
      {"div without step", q1("<divIDList><divID>d</divID></divIDList>"), kResolved, kObjectError + 646, src,
       pre + "step attribute required for divID for question ID Q1", 1},
      {"dialog box without step or index", q1("<dialogBoxList><dialogBox>Save</dialogBox></dialogBoxList>"),
       kResolved, kObjectError + 647, src, pre + "step attribute required for dialogBox for question ID Q1",
       1},
      {"dialog box step repeated",
       q1("<dialogBoxList><dialogBox step='2' index='1'>a</dialogBox>"
          "<dialogBox step='2' index='2'>b</dialogBox></dialogBoxList>"),
       kResolved, kObjectError + 648, src,
       pre + "duplicate dialogBoxList step attribute '2' for question ID Q1", 1},
      {"div step repeated", q1("<divIDList><divID step='a'>x</divID><divID step='a'>y</divID></divIDList>"),
       kResolved, kObjectError + 649, src, pre + "duplicate divID step attribute 'a' for question ID Q1", 1},
      {"background step repeated",
       q1("<backgroundImageList><image step='1'>a</image><image step='1'>b</image></backgroundImageList>"),
       kResolved, kObjectError + 651, src,
       pre + "duplicate backgroundImageList step attribute '1' for question ID Q1", 1},
      {"correct step repeated",
       q1("<correctImageList><image step='01'>a</image><image step='01'>b</image></correctImageList>"),
       kResolved, kObjectError + 652, src,
       pre + "duplicate correctImageList step attribute '01' for question ID Q1", 1},
      {"question ID repeated ignoring case", q1("") + "<question><id>q1</id><text>t</text></question>",
       kResolved, kObjectError + 653, src, pre + "found duplication question id 'q1'", 2},
      {"question without id", "<question><text>t</text></question>", kResolved, errc::kObjectNotSet, src,
       RuntimeText(errc::kObjectNotSet, "the question at position 2 has no id element"), 1},
      {"a comment is read as a question too", "<!-- note -->", kResolved, errc::kObjectNotSet, src,
       RuntimeText(errc::kObjectNotSet, "the question at position 2 has no id element"), 1},
      {"question without text", "<question><id>Q1</id></question>", kResolved, errc::kObjectNotSet, src,
       RuntimeText(errc::kObjectNotSet, "question ID Q1 has no text element"), 1},
      {"dialog index not a number",
       q1("<dialogBoxList><dialogBox step='1' index='x'>a</dialogBox></dialogBoxList>"), kResolved,
       errc::kTypeMismatch, "", "", 1},
      {"dialog index outside 16 bits",
       q1("<dialogBoxList><dialogBox step='1' index='40000'>a</dialogBox></dialogBoxList>"), kResolved,
       errc::kOverflow, "", "", 1},
  };
  // A new catalogue and pool for each case keep one failed load from affecting the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Catalogue cat;
    // An object Variant that holds nothing is not the same as Variant::Null(). Here the reference
    // is still looked up and fails with 641, whereas a null Variant skips the lookup and makes a
    // placeholder.
    Variant objectives = c.args == kObjectivesNothing ? Variant(nullptr) : Variant(cat.objectives);
    // A value of the wrong type is reported as an invalid task ID, 642, and not as a type
    // mismatch.
    Variant tasks = c.args == kTasksNumber ? Variant(int32_t{5}) : Variant(cat.tasks);
    QuestionPool pool;
    // Q0 takes the first place, which is why the errors that name a position speak of position 2.
    const std::string doc =
        "<questionPool><question><id>Q0</id><text>ok</text></question>" + c.questions + "</questionPool>";
    EXPECT_QUORL_ERROR(LoadXml(pool, doc, objectives, tasks), c.number, c.source, c.description);
    // The failing question itself is not added, while the ones before it stay: a failed load is
    // not rolled back.
    EXPECT_EQ(pool.Questions()->Count(), c.kept);
    EXPECT_TRUE(pool.Questions()->Exists("Q0"));
    // Q0 has no objective, so its module is empty and gives the single entry. The case that keeps
    // two questions adds a second empty module, which is not listed again.
    EXPECT_EQ(Texts(*pool.GetModules()), (std::vector<std::string>{""}));
  }
}

// Loads one question that uses the known child elements in an order unlike the one Save writes.
// The document also holds things to be passed over: an unknown element among the answers, a
// picture among the images and a second id. The root's name plays no part, and both references are
// written in lower case to show that lookup ignores case.
TEST(QuestionPoolTest, LoadReadsEveryElementOfAQuestion) {
  Catalogue cat;
  QuestionPool pool;
  ASSERT_TRUE(LoadXml(pool, R"(<anyRoot><question>
      <hint>Use the menu</hint>
      <id>Q1</id>
      <answers inorder="1"><answer>File</answer><answer>Save</answer><answer>File</answer><other>x</other></answers>
      <tarvel>tv 1</tarvel><sorvane>sv 2</sorvane><halcrest>hc 3</halcrest>
      <alttext1>one</alttext1><alttext2>two</alttext2><alttext3>three</alttext3>
      <text>Click <b>File</b>, then Save</text>
      <objectiveRef>o1</objectiveRef>
      <taskRef>t1</taskRef>
      <backgroundImageList><image step="1">bg1.png</image><image step="01">bg01.png</image><picture step="2">x</picture></backgroundImageList>
      <correctImageList><image step="1">ok1.png</image></correctImageList>
      <dialogBoxList><dialogBox index="3" step="1">Save</dialogBox><dialogBox step="2" index="2.5">Open</dialogBox></dialogBoxList>
      <taskPaneList><taskPane>pane A</taskPane><taskPane>pane B</taskPane></taskPaneList>
      <divIDList><divID step="1">div-a</divID></divIDList>
      <questionSetup><questionSetupFunction>SetUp</questionSetupFunction><questionSetupParam>42</questionSetupParam></questionSetup>
      <questionImageList><image step="9">extra.png</image></questionImageList>
      <id>ignored second id</id>
    </question></anyRoot>)",
                      cat.objectives, cat.tasks));
  ASSERT_EQ(pool.Questions()->Count(), 1);
  const Question& q = *pool.Questions()->Item("q1");
  EXPECT_EQ(q.ID, "Q1");
  EXPECT_EQ(q.Text, "Click <b>File</b>, then Save");
  // Answers keep their order and repeats, so File appears twice; the element named other is not
  // taken.
  EXPECT_EQ(Texts(*q.Answers()), (std::vector<std::string>{"File", "Save", "File"}));
  EXPECT_TRUE(q.AnswerInOrder);
  EXPECT_EQ(q.Tarvel, "tv 1");
  EXPECT_EQ(q.Sorvane, "sv 2");
  EXPECT_EQ(q.Halcrest, "hc 3");
  EXPECT_EQ(q.AltText1, "one");
  EXPECT_EQ(q.AltText2, "two");
  EXPECT_EQ(q.AltText3, "three");
  EXPECT_EQ(q.Hint, "Use the menu");
  // The question holds the catalogue's own objective, and its module on the next line comes from
  // there, since the document has no module element.
  EXPECT_EQ(q.Objective(), cat.objective("O1"));
  EXPECT_EQ(q.Module, "Alpha");
  EXPECT_EQ(q.Task(), cat.task("T1"));
  // Step keys are the attribute texts: "1" and "01" are different steps.
  EXPECT_EQ(q.BGImages()->Keys(), (std::vector<std::string>{"1", "01"}));
  // Were the steps read as numbers, the second image would collide with the first and raise the
  // duplicate error 651.
  EXPECT_EQ(q.BGImages()->Item("01"), "bg01.png");
  EXPECT_EQ(q.CorrectBGImages()->Item("1"), "ok1.png");
  // ASSERT stops the test here if a box is missing, before the lines below dereference it.
  ASSERT_EQ(q.DialogBoxes()->Count(), 2);
  EXPECT_EQ(q.DialogBoxes()->Item("1")->Index, 3);
  EXPECT_EQ(q.DialogBoxes()->Item("1")->Answer, "Save");
  EXPECT_EQ(q.DialogBoxes()->Item("2")->Index, 2);  // halves go to the even neighbour
  EXPECT_EQ(Texts(*q.TaskPaneList()), (std::vector<std::string>{"pane A", "pane B"}));
  EXPECT_EQ(q.DivIDs()->Item("1"), "div-a");
  EXPECT_EQ(q.QuestionSetupFunction, "SetUp");
  EXPECT_EQ(q.QuestionSetupParam, "42");
  // Question images form a plain list, so the step attribute given here is not used as a key.
  EXPECT_EQ(Texts(*q.QuestionImages()), (std::vector<std::string>{"extra.png"}));
  // Never in a pool document: left at their defaults.
  EXPECT_EQ(q.Points, 1);
  EXPECT_EQ(q.Correct, 0);
}

// The match is exact: TRUE in capitals and -1 both read as false, and so does a missing attribute,
// without raising an error.
TEST(QuestionPoolTest, InorderIsTrueOnlyForTrueOrOne) {
  struct Case {
    const char* answers;
    bool expected;
  };
  const Case cases[] = {
      {"<answers inorder='true'/>", true},  {"<answers inorder='1'/>", true},
      {"<answers inorder='TRUE'/>", false}, {"<answers inorder='yes'/>", false},
      {"<answers inorder='-1'/>", false},   {"<answers><answer>a</answer></answers>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    QuestionPool pool;
    ASSERT_TRUE(LoadXml(pool, std::string("<p><question><id>Q</id><text/>") + c.answers + "</question></p>",
                        Variant::Null(), Variant::Null()));
    // An integer passed to Item is a position counted from one, while a string is a key.
    EXPECT_EQ(pool.Questions()->Item(1)->AnswerInOrder, c.expected);
  }
}

// The index text is converted as a number and then rounded, with spaces around it allowed. A half
// goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Both ends of the 16-bit range are
// accepted; beyond them the load raises an overflow, as the 40000 case above shows.
TEST(QuestionPoolTest, DialogBoxIndexReadsAsA16BitInteger) {
  const std::pair<const char*, int16_t> cases[] = {
      {"3", 3},   {"-2", -2}, {"0007", 7},      {" 4 ", 4},
      {"2.5", 2}, {"3.5", 4}, {"32767", 32767}, {"-32768", -32768},
  };
  for (const auto& [index, expected] : cases) {
    SCOPED_TRACE(index);
    QuestionPool pool;
    ASSERT_TRUE(
        LoadXml(pool,
                std::string("<p><question><id>Q</id><text/><dialogBoxList><dialogBox step='1' index='") +
                    index + "'>Save</dialogBox></dialogBoxList></question></p>",
                Variant::Null(), Variant::Null()));
    EXPECT_EQ(pool.Questions()->Item(1)->DialogBoxes()->Item("1")->Index, expected);
  }
}

// The question text is the `text` element's inner markup. For an ordinary
// element it equals the outer XML without the six-character start tag and
// the seven-character end tag.
TEST(QuestionPoolTest, TextIsTheElementsInnerMarkup) {
  struct Case {
    const char* element;
    const char* expected;
    // False where the fixed cut does not fit: an attribute makes the start tag longer than six
    // characters, and an empty element is serialized in its short form of seven characters, with
    // no end tag. For that form the size less 13 would wrap around.
    bool ordinary;  // the tag cut applies
  };
  // Markup is written anew from the parsed nodes and not copied from the source. Attribute values
  // in single quotes come back in double quotes, and an escaped greater-than sign inside a value
  // comes back plain, while in element text it stays escaped.
  const Case cases[] = {
      {"<text>Plain words</text>", "Plain words", true},
      {"<text>Click <b>Save</b> now</text>", "Click <b>Save</b> now", true},
      {"<text>Fish &amp; chips</text>", "Fish &amp; chips", true},
      {"<text>1 &lt; 2 &gt; 0</text>", "1 &lt; 2 &gt; 0", true},
      {"<text>say \"hi\" and 'bye'</text>", "say \"hi\" and 'bye'", true},
      {"<text>line one<br/>line two</text>", "line one<br/>line two", true},
      {"<text><![CDATA[a < b]]></text>", "<![CDATA[a < b]]>", true},
      {"<text>tab\there</text>", "tab\there", true},
      {"<text/>", "", false},
      {"<text></text>", "", false},
      {"<text lang=\"en\">Hello <i>you</i></text>", "Hello <i>you</i>", false},
      {"<text>Press <key name='a&amp;b' note=\"&lt;&quot;&gt;\">A</key><sep/></text>",
       "Press <key name=\"a&amp;b\" note=\"&lt;&quot;>\">A</key><sep/>", true},
      {"<text>one<!-- note -->two</text>", "one<!-- note -->two", true},
      {"<text><p><b><i>deep</i></b></p></text>", "<p><b><i>deep</i></b></p>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    QuestionPool pool;
    ASSERT_TRUE(LoadXml(pool, std::string("<p><question><id>Q</id>") + c.element + "</question></p>",
                        Variant::Null(), Variant::Null()));
    const std::string& text = pool.Questions()->Item(1)->Text;
    EXPECT_EQ(text, c.expected);
    pugi::xml_document doc;
    ASSERT_TRUE(xml::Parse(doc, c.element));
    // Parses the element on its own, so the pool's text is checked against the shared helper as
    // well as against the literal.
    EXPECT_EQ(text, xml::InnerXml(doc.document_element()));
    if (c.ordinary) {
      std::string outer = xml::OuterXml(doc.document_element());
      // Skips the 6 characters of the start tag and drops 13 in total, 6 in front and 7 behind.
      // For the first case the outer text has 24 characters, and 24 less 13 leaves the 11 of
      // "Plain words".
      EXPECT_EQ(text, outer.substr(6, outer.size() - 13));
    }
  }
}

// The objectives give the modules Beta, Alpha, Beta, ALPHA and, for Q5, an empty one. The list
// keeps the first spelling of each, compared without case, which leaves Beta, Alpha and the empty
// module.
TEST(QuestionPoolTest, ResolvedLoadSharesCatalogueObjectsAndListsModulesOnceInFirstSeenOrder) {
  Catalogue cat;
  QuestionPool pool;
  ASSERT_TRUE(LoadXml(pool, R"(<questionPool>
      <question><id>Q1</id><text>a</text><objectiveRef>O2</objectiveRef><taskRef>T1</taskRef></question>
      <question><id>Q2</id><text>b</text><objectiveRef>O1</objectiveRef><taskRef>T1</taskRef></question>
      <question><id>Q3</id><text>c</text><objectiveRef>o2</objectiveRef></question>
      <question><id>Q4</id><text>d</text><objectiveRef>O3</objectiveRef></question>
      <question><id>Q5</id><text>e</text></question>
    </questionPool>)",
                      cat.objectives, cat.tasks));
  auto questions = pool.Questions();
  // Q3 writes the reference as o2 and still gets the very object Q1 holds, so a change to that
  // objective would show through both questions.
  EXPECT_EQ(questions->Item("Q1")->Objective(), questions->Item("Q3")->Objective());
  EXPECT_EQ(questions->Item("Q1")->Objective(), cat.objective("O2"));
  EXPECT_EQ(questions->Item("Q1")->Task(), questions->Item("Q2")->Task());
  // The question keeps the exact module of its objective, although the list shows this module only
  // as Alpha.
  EXPECT_EQ(questions->Item("Q4")->Module, "ALPHA");
  EXPECT_EQ(questions->Item("Q5")->Objective(), nullptr);
  // Alpha and ALPHA collapse to the first-seen form; the empty module of Q5
  // is listed like any other.
  auto modules = pool.GetModules();
  EXPECT_EQ(Texts(*modules), (std::vector<std::string>{"Beta", "Alpha", ""}));
  EXPECT_TRUE(modules->Exists("beta"));
  EXPECT_NE(pool.GetModules(), modules);  // a new collection on every call
}

// With null arguments there is nothing to check a reference against, so an ID is accepted as it is
// and wrapped in a new object. Two questions naming O1 therefore hold separate objects, unlike in
// a resolved load.
TEST(QuestionPoolTest, NullArgumentsMakeDistinctPlaceholdersWithoutModules) {
  QuestionPool pool;
  ASSERT_TRUE(LoadXml(pool, R"(<questionPool>
      <question><id>Q1</id><text>a</text><objectiveRef>O1</objectiveRef><taskRef>T1</taskRef></question>
      <question><id>Q2</id><text>b</text><objectiveRef>O1</objectiveRef><taskRef>T1</taskRef></question>
    </questionPool>)",
                      Variant::Null(), Variant::Null()));
  const Question& q1 = *pool.Questions()->Item("Q1");
  const Question& q2 = *pool.Questions()->Item("Q2");
  // These two must hold before the pointers are dereferenced below, hence ASSERT.
  ASSERT_NE(q1.Objective(), nullptr);
  ASSERT_NE(q1.Task(), nullptr);
  EXPECT_EQ(q1.Objective()->ID, "O1");
  EXPECT_EQ(q1.Objective()->Module, "");
  EXPECT_EQ(q1.Task()->ID, "T1");
  EXPECT_NE(q1.Objective(), q2.Objective());
  EXPECT_NE(q1.Task(), q2.Task());
  // A placeholder carries only the ID, so the question gets no module and the pool lists just the
  // empty one.
  EXPECT_EQ(q1.Module, "");
  EXPECT_EQ(Texts(*pool.GetModules()), (std::vector<std::string>{""}));
}

// Callers get copies of the questions, but the copies are partial. The text is copied and the
// objective is shared with the original, while the answers are not carried over: Q1 has one answer
// in the pool and its clone has none.
TEST(QuestionPoolTest, GetQuestionsByModuleClonesMatchingQuestionsCaseSensitively) {
  Catalogue cat;
  QuestionPool pool;
  ASSERT_TRUE(LoadXml(pool, R"(<questionPool>
      <question><id>Q1</id><text>a</text><answers><answer>x</answer></answers><objectiveRef>O1</objectiveRef></question>
      <question><id>Q2</id><text>b</text><objectiveRef>O3</objectiveRef></question>
      <question><id>Q3</id><text>c</text><objectiveRef>O1</objectiveRef></question>
    </questionPool>)",
                      cat.objectives, cat.tasks));
  // Q2 belongs to ALPHA and is left out, since modules are compared with case here, unlike in the
  // module list.
  auto alpha = pool.GetQuestionsByModule("Alpha");
  ASSERT_EQ(alpha->Count(), 2);
  EXPECT_EQ(alpha->Item(1)->ID, "Q1");
  EXPECT_EQ(alpha->Item(2)->ID, "Q3");
  // The result is keyed by question ID in pool order, so Q3 moves up to the second position.
  EXPECT_EQ(alpha->KeyAt(1), "Q1");
  const QuestionPtr& original = pool.Questions()->Item("Q1");
  EXPECT_NE(alpha->Item("q1"), original);
  EXPECT_EQ(alpha->Item("Q1")->Text, "a");
  EXPECT_EQ(alpha->Item("Q1")->Objective(), original->Objective());
  EXPECT_EQ(alpha->Item("Q1")->Answers()->Count(), 0);
  EXPECT_EQ(pool.GetQuestionsByModule("ALPHA")->Count(), 1);
  // A module that no question has gives an empty collection and not an error.
  EXPECT_EQ(pool.GetQuestionsByModule("Gamma")->Count(), 0);
}

TEST(QuestionPoolTest, GetQuestionsByModuleRaises650ForIDsDifferingOnlyInCase) {
  QuestionPool pool;
  // The second text of each pair is the key in the pool. Distinct keys let the pool hold Q1 and q1
  // together, which keys taken from the IDs would not allow, as they ignore case.
  const char* ids[][2] = {{"Q1", "first"}, {"q1", "second"}};
  for (const auto& [id, key] : ids) {
    auto q = std::make_shared<Question>();
    q->ID = id;
    q->Module = "Alpha";
    pool.Questions()->Add(q, key);
  }
  // The result is keyed by ID, so adding q1 after Q1 collides there, and the description names the
  // second ID as written.
  EXPECT_QUORL_ERROR(pool.GetQuestionsByModule("Alpha"), kObjectError + 650,
                     "QuestionPool.GetQuestionsByModule",
                     "QuestionPool.GetQuestionsByModule: duplicate question 'q1' in module Alpha");
}

// Builds questions by hand, so that Save is tested without a loader. The expected text fixes the
// order of the child elements, which does not follow the order of the assignments here.
TEST(QuestionPoolTest, SaveWritesTheChildrenInDocumentOrderAndSkipsWhatPoolsDoNotHold) {
  Catalogue cat;
  QuestionPool pool;
  auto q = std::make_shared<Question>();
  q->ID = "Q1";
  // Save treats the text as plain characters, so the markup and the ampersand come out escaped.
  q->Text = "a <b>bold</b> & more";
  q->Answers()->Add("x");
  q->Answers()->Add("x");
  q->Tarvel = "tv";
  q->AltText2 = "two";
  q->Hint = "hint";
  q->SetObjective(cat.objective("O1"));
  q->SetTask(cat.task("T2"));
  // Step 2 is added before step 1 and is written first as well: images follow the order in which
  // they were added, not their step.
  q->BGImages()->Add("2", "bg2");
  q->BGImages()->Add("1", "bg1");
  q->CorrectBGImages()->Add("1", "ok1");
  auto box = std::make_shared<DialogBox>();
  box->SetValues(4, "Print");
  // The key is the step and the box holds the index and the answer, so this one is written with
  // index 4 and step 3.
  q->DialogBoxes()->Add("3", box);
  q->TaskPaneList()->Add("pane");
  q->DivIDs()->Add("1", "d1");
  // Held by the question but never written to a pool document.
  q->Skill = "skill";
  q->Module = "Alpha";
  q->Correct = 1;
  q->Attempts = 2;
  q->Points = 5;
  q->Remediation = "again";
  q->QuestionSetupFunction = "f";
  q->QuestionSetupParam = "p";
  q->QuestionImages()->Add("img");
  pool.Questions()->Add(q, q->ID);
  // A question with an objective whose ID is empty, and nothing else.
  auto bare = std::make_shared<Question>();
  bare->ID = "Q2";
  // An objective that is present but has no ID still gives an empty objectiveRef, while the
  // missing task gives no element.
  bare->SetObjective(std::make_shared<Objective>());
  pool.Questions()->Add(bare, bare->ID);

  // Empty optional texts and empty lists leave no element: sorvane and alttext1 are absent in Q1,
  // and Q2 has no answers. An empty text is still written, which a reload needs, because a
  // question without a text element raises.
  EXPECT_EQ(
      SavedXml(pool, "questionPool"),
      "<questionPool>"
      "<question><id>Q1</id><text>a &lt;b&gt;bold&lt;/b&gt; &amp; more</text>"
      "<answers inorder=\"false\"><answer>x</answer><answer>x</answer></answers>"
      "<tarvel>tv</tarvel><alttext2>two</alttext2><objectiveRef>O1</objectiveRef><taskRef>T2</taskRef>"
      "<hint>hint</hint>"
      "<backgroundImageList><image step=\"2\">bg2</image><image step=\"1\">bg1</image></backgroundImageList>"
      "<correctImageList><image step=\"1\">ok1</image></correctImageList>"
      "<dialogBoxList><dialogBox index=\"4\" step=\"3\">Print</dialogBox></dialogBoxList>"
      "<taskPaneList><taskPane>pane</taskPane></taskPaneList>"
      "<divIDList><divID step=\"1\">d1</divID></divIDList>"
      "</question>"
      "<question><id>Q2</id><text/><objectiveRef/></question>"
      "</questionPool>");
}

// A null box has no index or answer to write, so Save raises. The target file must not exist
// afterwards, which means the failure comes before the file is put in place.
TEST(QuestionPoolTest, SaveRaisesForAMissingDialogBoxAndWritesNothing) {
  TempDir dir;
  QuestionPool pool;
  auto q = std::make_shared<Question>();
  q->ID = "Q1";
  q->DialogBoxes()->Add("1", nullptr);
  pool.Questions()->Add(q, "Q1");
  EXPECT_QUORL_ERROR(pool.Save(dir.File("pool.xml")), errc::kObjectNotSet, "QuestionPool.SaveToXMLNode", "");
  EXPECT_FALSE(platform::FileExists(dir.File("pool.xml")));
}

// Used by the file and the server round trip. It holds a questionSetup and a questionImageList,
// which Save leaves out, so a reloaded pool lacks them although the saved texts of both pools
// agree.
constexpr const char* kPoolDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<questionPool>
  <question>
    <id>Q1</id>
    <text>Open the File menu</text>
    <answers inorder="true"><answer>File</answer><answer>Open</answer></answers>
    <tarvel>T-1</tarvel><sorvane>S-1</sorvane><halcrest>H-1</halcrest>
    <alttext1>A1</alttext1><alttext2>A2</alttext2><alttext3>A3</alttext3>
    <objectiveRef>O1</objectiveRef><taskRef>T1</taskRef>
    <hint>Top left</hint>
    <backgroundImageList><image step="1">bg1.png</image><image step="2">bg2.png</image></backgroundImageList>
    <correctImageList><image step="1">ok1.png</image></correctImageList>
    <dialogBoxList><dialogBox index="1" step="2">Open</dialogBox></dialogBoxList>
    <taskPaneList><taskPane>Getting started</taskPane></taskPaneList>
    <divIDList><divID step="1">menu</divID><divID step="2">dialog</divID></divIDList>
    <questionSetup><questionSetupFunction>Prepare</questionSetupFunction></questionSetup>
    <questionImageList><image>extra.png</image></questionImageList>
  </question>
  <question>
    <id>Q2</id>
    <text>Save and close</text>
    <objectiveRef>O2</objectiveRef>
  </question>
</questionPool>
)";

// Goes from source to pool, file and second pool. Comparing the saved text of both pools covers
// what a pool document can hold; the checks after it look at object identity and at the parts that
// are lost.
TEST(QuestionPoolTest, SavedDocumentLoadsBackToTheSamePool) {
  TempDir dir;
  ASSERT_NO_THROW(platform::WriteFileAtomic(dir.File("source.xml"), kPoolDocument));
  Catalogue cat;
  QuestionPool first;
  ASSERT_TRUE(first.Load(dir.File("source.xml"), cat.objectives, cat.tasks));
  ASSERT_TRUE(first.Save(dir.File("saved.xml")));

  QuestionPool second;
  ASSERT_TRUE(second.Load(dir.File("saved.xml"), cat.objectives, cat.tasks));
  EXPECT_EQ(SavedXml(second, "questionPool"), SavedXml(first, "questionPool"));
  const Question& q1 = *second.Questions()->Item("Q1");
  EXPECT_EQ(q1.Objective(), cat.objective("O1"));
  EXPECT_EQ(q1.DialogBoxes()->Item("2")->Answer, "Open");
  // The setup texts and question images stay out of pool documents.
  EXPECT_EQ(first.Questions()->Item("Q1")->QuestionSetupFunction, "Prepare");
  EXPECT_EQ(q1.QuestionSetupFunction, "");
  EXPECT_EQ(q1.QuestionImages()->Count(), 0);
  // The document does not store modules. They come back because the second load resolves the
  // references against the catalogue again.
  EXPECT_EQ(Texts(*second.GetModules()), (std::vector<std::string>{"Alpha", "Beta"}));

  // Loads add: the same document again stops at its first question.
  EXPECT_QUORL_ERROR(second.Load(dir.File("saved.xml"), cat.objectives, cat.tasks), kObjectError + 653,
                     "QuestionPool.LoadFromXMLNode",
                     "QuestionPool.LoadFromXMLNode: found duplication question id 'Q1'");
  // The failed load adds nothing, since its first question is already the duplicate.
  EXPECT_EQ(second.Questions()->Count(), 2);
}

// Load takes the inner markup as it stands, but Save writes the text as characters, so one round
// trip adds a level of escaping. The b tags return as entities, and the ampersand entity returns
// with its own ampersand escaped.
TEST(QuestionPoolTest, TextMarkupIsWrittenAsTextAndReadsBackEscaped) {
  TempDir dir;
  QuestionPool first;
  ASSERT_TRUE(LoadXml(first,
                      "<p><question><id>Q1</id><text>Open <b>File</b> &amp; save</text></question></p>",
                      Variant::Null(), Variant::Null()));
  EXPECT_EQ(first.Questions()->Item(1)->Text, "Open <b>File</b> &amp; save");
  ASSERT_TRUE(first.Save(dir.File("pool.xml")));
  QuestionPool second;
  ASSERT_TRUE(second.Load(dir.File("pool.xml"), Variant::Null(), Variant::Null()));
  EXPECT_EQ(second.Questions()->Item(1)->Text, "Open &lt;b&gt;File&lt;/b&gt; &amp;amp; save");
}

TEST(QuestionPoolTest, LoadedAssetsAreTheQuestionsOwnCollectionsAndSaveSeesChanges) {
  QuestionPool pool;
  // Gives the question one entry in each of five collections, so that the changes below can be
  // told apart from what was loaded.
  ASSERT_TRUE(LoadXml(pool, R"(<p><question><id>Q1</id><text>t</text>
      <answers><answer>a</answer></answers>
      <backgroundImageList><image step="1">bg1</image></backgroundImageList>
      <correctImageList><image step="1">ok1</image></correctImageList>
      <dialogBoxList><dialogBox index="1" step="1">Save</dialogBox></dialogBoxList>
      <divIDList><divID step="1">d1</divID></divIDList>
    </question></p>)",
                      Variant::Null(), Variant::Null()));
  const QuestionPtr& q = pool.Questions()->Item(1);
  auto images = q->BGImages();
  EXPECT_EQ(q->BGImages(), images);  // the same collection on every get
  // Adding through the pointer taken earlier reaches the question itself, since the getter hands
  // out the collection and not a copy.
  images->Add("2", "bg2");
  q->DialogBoxes()->Item("1")->Answer = "Save As";
  q->Answers()->Add("b");
  // After a null is set, the getter still returns a usable, empty collection, so the next line may
  // dereference it. Save then writes no correctImageList.
  q->SetCorrectBGImages(nullptr);  // the loaded images go with the old collection
  EXPECT_EQ(q->CorrectBGImages()->Count(), 0);

  EXPECT_EQ(
      SavedXml(pool, "questionPool"),
      "<questionPool><question><id>Q1</id><text>t</text>"
      "<answers inorder=\"false\"><answer>a</answer><answer>b</answer></answers>"
      "<backgroundImageList><image step=\"1\">bg1</image><image step=\"2\">bg2</image></backgroundImageList>"
      "<dialogBoxList><dialogBox index=\"1\" step=\"1\">Save As</dialogBox></dialogBoxList>"
      "<divIDList><divID step=\"1\">d1</divID></divIDList>"
      "</question></questionPool>");
}

// Save writes the document text directly; it must be exactly what pugixml
// writes for the DOM that SaveToXMLNode builds, indented for a local file
// and raw for the object server, whatever characters the values hold.
TEST(QuestionPoolTest, SavedTextEqualsTheSerializedDomForEveryCharacter) {
  // The same string is used as text, as an answer and as a step key, because element text and
  // attribute values are escaped by different rules.
  const std::string every = EveryStorableCharacter();
  auto q = std::make_shared<Question>();
  q->ID = "Q1";
  q->Text = every;
  // A single space is not empty, so the hint must be written and kept through serialization.
  q->Hint = " ";
  q->Answers()->Add(every);
  // An empty answer is still an entry in the list and must be written the same way by both
  // writers.
  q->Answers()->Add("");
  q->BGImages()->Add(every, every);
  auto box = std::make_shared<DialogBox>();
  box->SetValues(-7, every);
  q->DialogBoxes()->Add("say \"1\" & <2>", box);
  q->TaskPaneList()->Add("pane");
  // A task without an ID covers the empty reference element.
  q->SetTask(std::make_shared<Task>());
  QuestionPool pool;
  pool.Questions()->Add(q, "Q1");
  // A question with nothing but an ID checks that both writers leave out the same elements.
  auto empty = std::make_shared<Question>();
  empty->ID = "Q2";
  pool.Questions()->Add(empty, "Q2");

  pugi::xml_document dom;
  xml::StartDocument(dom);
  // The DOM is built from the same pool before the file is saved, and serves as the expected value
  // below.
  ASSERT_TRUE(pool.SaveToXMLNode(dom.append_child("questionPool")));
  // The DOM holds every value exactly.
  pugi::xml_node question = dom.document_element().first_child();
  // These checks show that the DOM itself is right. Without them, both writers could lose the same
  // character and the comparison would still pass.
  EXPECT_EQ(xml::Text(question.child("text")), every);
  EXPECT_EQ(xml::Text(question.child("hint")), " ");
  EXPECT_EQ(std::string(question.child("dialogBoxList").first_child().attribute("step").value()),
            "say \"1\" & <2>");

  TempDir dir;
  ASSERT_TRUE(pool.Save(dir.File("pool.xml")));
  // A file that cannot be read counts as empty text, so the comparison fails instead of
  // dereferencing a missing value.
  EXPECT_EQ(platform::ReadFile(dir.File("pool.xml")).value_or(""), xml::Serialize(dom, /*indent=*/true));
}

// Both kinds of failure are reported by the return value and not by an error, unlike a well-formed
// document with an invalid question.
TEST(QuestionPoolTest, LoadOfAMissingOrMalformedDocumentYieldsFalseAndChangesNothing) {
  TempDir dir;
  ASSERT_NO_THROW(platform::WriteFileAtomic(dir.File("bad.xml"), "<questionPool><question>"));
  QuestionPool pool;
  // Q0 is loaded first, so that the count at the end can show whether a failed load cleared the
  // pool or added to it.
  ASSERT_TRUE(
      LoadXml(pool, "<p><question><id>Q0</id><text/></question></p>", Variant::Null(), Variant::Null()));
  EXPECT_FALSE(pool.Load(dir.File("missing.xml"), Variant::Null(), Variant::Null()));
  EXPECT_FALSE(pool.Load(dir.File("bad.xml"), Variant::Null(), Variant::Null()));
  EXPECT_EQ(pool.Questions()->Count(), 1);
}

using QuestionPoolServerTest = LoopbackServerTest;

// The same Save and Load are used as for files; given a URL, they send requests. A save is a POST
// with the document as its body, and the file name and the object name travel in the query.
TEST_F(QuestionPoolServerTest, SaveAndLoadThroughTheObjectServer) {
  Catalogue cat;
  QuestionPool pool;
  ASSERT_TRUE(LoadXml(pool, kPoolDocument, cat.objectives, cat.tasks));

  ASSERT_TRUE(pool.Save(Url("pool.xml")));
  QuestionPool loaded;
  ASSERT_TRUE(loaded.Load(Url("pool.xml"), cat.objectives, cat.tasks));
  EXPECT_EQ(SavedXml(loaded, "questionPool"), SavedXml(pool, "questionPool"));

  auto requests = server().Requests();
  // One save and one load make exactly two requests. ASSERT guards the indexing that follows.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].url, Url("SaveLorvixObject.asp?ObjName=QuestionPool&FileName=pool.xml"));
  {
    pugi::xml_document dom;
    xml::StartDocument(dom);
    pool.SaveToXMLNode(dom.append_child("questionPool"));
    // The body is compared with the serialization without indentation, whereas a local file is
    // written with it.
    EXPECT_EQ(requests[0].body, xml::Serialize(dom, /*indent=*/false));
  }
  EXPECT_EQ(requests[1].url, Url("LoadLorvixObject.asp?ObjName=QuestionPool&FileName=pool.xml"));

  // A reply to a save is shown, and the save still succeeds.
  MessageRecorder messages;
  // Sets the reply text before the save that is to receive it.
  server().ScriptReply("Stored with a warning");
  EXPECT_TRUE(pool.Save(Url("pool.xml")));
  // The recorder was created after the first save, so the single message belongs to this one. The
  // reply text is shown unchanged under the program's title.
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "Stored with a warning");
  EXPECT_EQ(messages.messages()[0].title, "Quorl");
}

}  // namespace
}  // namespace quorl

// QuestionPool.Load reads the pool straight from the conforming parser's
// events; LoadFromXMLNode reads a DOM. Both ways must give the same pool
// (questions, assets, references and modules) and the same error, over every
// fuzz seed and the cases below, with the references resolved and
// unresolved, into an empty pool and into one that holds questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "assessment/question_pool_document.h"
#include "platform/xml.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/error.h"
#include "support/reading_outcome.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// What a load gave; its state: the questions the pool holds, written back, with their references and modules.
using Outcome = ReadingOutcome;

// Turns a pool into one text, so that two pools can be compared with a single string check. The
// written document carries only the IDs of an objective and a task and leaves the module out. The
// lines added after it show more: a placeholder objective, made when no catalogue is given, has no
// module and prints nothing after the slash.
std::string StateOf(QuestionPool& pool) {
  std::string out = assessment::QuestionPoolDocumentText(pool, false);
  const auto questions = pool.Questions();
  for (const auto& q : *questions) {
    out += "\n" + q->ID + " module=" + q->Module;
    if (auto o = q->Objective()) out += " objective=" + o->ID + "/" + o->Module;
    if (auto t = q->Task()) out += " task=" + t->ID;
  }
  out += "\nmodules:";
  const auto modules = pool.GetModules();
  // The brackets keep an empty module visible as a bare pair, and the order of the list counts in
  // the comparison.
  for (const std::string& m : *modules) out += " [" + m + "]";
  return out;
}

// The pool a load starts from: empty, or holding the seed's questions.
void Prepare(QuestionPool& pool, bool filled) {
  if (!filled) return;
  pugi::xml_document doc;
  // ASSERT_TRUE needs a function that returns void, which this helper is. On failure it leaves
  // only Prepare, and the caller goes on with an empty pool.
  ASSERT_TRUE(xml::Parse(doc,
                         "<questionPool><question><id>Q1</id><text>held</text></question>"
                         "<question><id>H2</id><text>held <b>too</b></text></question></questionPool>"));
  // Both sides are filled through the DOM, so their pools start alike. Holding Q1 makes a document
  // with its own Q1 raise the duplicate error, while the same document can load into an empty
  // pool.
  pool.LoadFromXMLNode(doc.document_element(), Variant::Null(), Variant::Null());
}

// The side to compare against. Parsing and loading are two steps here, so a malformed document
// gives loaded false, no error and the pool as prepared, since LoadFromXMLNode is not reached.
Outcome ThroughTheDom(const std::string& text, const Variant& objectives, const Variant& tasks, bool filled) {
  Outcome o;
  QuestionPool pool;
  Prepare(pool, filled);
  pugi::xml_document doc;
  o.loaded = xml::Parse(doc, text);
  try {
    if (o.loaded) pool.LoadFromXMLNode(doc.document_element(), objectives, tasks);
  } catch (const Error& e) {
    // loaded stays true after a raise, because it was set before the try block.
    o.error = DescribeError(e);
  }
  // Taken after the catch, so that questions added before an error are compared too.
  o.state = StateOf(pool);
  return o;
}

// Load takes a path and not a text, so the document goes through a file in dir. One file name
// serves for successive calls, since opening the stream truncates what the last call wrote.
Outcome ThroughEvents(const std::string& text, const Variant& objectives, const Variant& tasks, bool filled,
                      const TempDir& dir) {
  const std::string file = dir.File("pool.xml");
  // Binary mode keeps the bytes as they are, which the windows-1252 case with its raw E9 byte
  // needs. The stream is a temporary: it is closed at the end of this statement, so the file is
  // complete before Load opens it.
  std::ofstream(file, std::ios::binary) << text;
  Outcome o;
  QuestionPool pool;
  Prepare(pool, filled);
  // Taken after Prepare, so that it includes the held questions when the pool is filled.
  const std::string before = StateOf(pool);
  try {
    o.loaded = pool.Load(file, objectives, tasks);
  } catch (const Error& e) {
    // A Load that raises returns no value. The DOM side reports true in that case, because its
    // parse succeeded before the raise, so true is set here to match.
    o.loaded = true;
    o.error = DescribeError(e);
  }
  o.state = StateOf(pool);
  // A document that is not well-formed leaves the pool as it was.
  if (!o.loaded) {
    // Events arrive before the end of the document is known, so questions read ahead of the broken
    // place must not stay in the pool. An ASSERT macro cannot stand here, because the function
    // returns a value.
    EXPECT_EQ(o.state, before);
  }
  return o;
}

// A case states no expected result: the DOM side supplies it, and it can differ between the four
// runs of one text. A document with a single Q1 loads into the empty pool but is a duplicate in
// the filled one. Likewise an unknown objectiveRef can raise only when a catalogue is passed;
// without one it becomes a placeholder.
const char* const kCases[] = {
    // Markup in the text: attributes, empty elements, escapes, CDATA,
    // comments and instructions kept; entities and references resolved.
    "<questionPool><question><id>Q9</id><text a=\"1&amp;&quot;\tx\">A <b>b</b><br/>&lt;c&gt; &amp; "
    "d</text></question>"
    "</questionPool>",
    "<questionPool><question><id>Q9</id><text/></question><question><id>Q8</id><text></text></question></"
    "questionPool>",
    "<questionPool><question><id>Q9</id><text>a<![CDATA[<x>]]>b<!--c--><?pi d?>e<i><![CDATA[]]></i></text>"
    "</question></questionPool>",
    "<!DOCTYPE questionPool [<!ENTITY e "
    "\"<b>E</b>\">]><questionPool><question><id>Q&#57;</id><text>&e;&#32;x</text>"
    "<hint>&e;</hint></question></questionPool>",
    "<?xml version=\"1.0\" "
    "encoding=\"windows-1252\"?><questionPool><question><id>Q\xe9</id><text>R\xe9</text>"
    "</question></questionPool>",
    // Text in pieces, first elements only, nested elements' text.
    "<questionPool><question><id>Q<!--c-->9</id><id>X</id><hint>h<b>i</b>nt</hint><text>t</text><text>u</"
    "text>"
    "<answers inorder=\"true\"><answer>a<b>1</b></answer><other>o</other>text<answer/></answers>"
    "<answers><answer>second</answer></answers>"
    "<questionSetup><questionSetupParam>p<x>q</x></questionSetupParam><questionSetupParam>r</"
    "questionSetupParam>"
    "</questionSetup></question></questionPool>",
    "<questionPool><question><extra><id>X</id></extra><id>Q9</id><text>t</text>"
    "<dialogBoxList><dialogBox step=\"1\" index=\"-12\">a</dialogBox><dialogBox step=\"2\" "
    "index=\"x1\">b</dialogBox>"
    "</dialogBoxList></question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><backgroundImageList><image step=\"1\">a</image>"
    "<image step=\"2\"><![CDATA[b]]></image></backgroundImageList><divIDList><divID "
    "step=\"s\">d</divID></divIDList>"
    "<taskPaneList><taskPane>p</taskPane><taskPane/></taskPaneList><questionImageList><image>i</image>"
    "</questionImageList></question></questionPool>",
    // An instruction named like an element is no element; a comment or
    // text among the questions is a question without `id`.
    "<questionPool><question><?id Q7?><id>Q9</id><?text x?><text>t</text></question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text></question><!-- note --></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text></question>stray</questionPool>",
    "<questionPool><?question x?></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text></question><![CDATA[]]></questionPool>",
    // References that resolve, and their modules.
    "<questionPool><question><id>Q9</id><text>t</text><objectiveRef>O1</objectiveRef><taskRef>T1</taskRef>"
    "</question><question><id>Q8</id><text>t</text><objectiveRef>o<!--c-->1</objectiveRef><taskRef>t2</"
    "taskRef>"
    "</question><question><id>Q7</id><text>t</text><objectiveRef>B</objectiveRef></question></questionPool>",
    // Errors, each after a question that reads.
    "<questionPool><question><id>Q9</id><text>t</text></question><question><text>t</text></question></"
    "questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text></question><question><id>Q8</id></question></"
    "questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text></question><question><id>q9</id><text>t</text></"
    "question>"
    "</questionPool>",
    "<questionPool><question><id>Q1</id><text>t</text></question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><objectiveRef>NONE</objectiveRef></question></"
    "questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><taskRef>NONE</taskRef></question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><backgroundImageList><image>a</image></"
    "backgroundImageList>"
    "</question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><correctImageList><image step=\"1\">a</image>"
    "<image step=\"1\">b</image></correctImageList></question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><dialogBoxList><dialogBox index=\"1\">a</dialogBox>"
    "</dialogBoxList></question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><dialogBoxList><dialogBox step=\"1\">a</dialogBox>"
    "</dialogBoxList></question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><dialogBoxList><dialogBox step=\"1\" index=\"99999\">a"
    "</dialogBox></dialogBoxList></question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><divIDList><divID step=\"1\">a</divID><divID "
    "step=\"1\">b"
    "</divID></divIDList></question></questionPool>",
    "<questionPool><question><id>Q9</id><text>t</text><divIDList><divID>a</divID></divIDList></question></"
    "questionPool>",
    // Not well-formed, after a question that raises: false, no error.
    "<questionPool><question><id>Q9</id></question><question>",
    "<questionPool/><questionPool/>",
    "<questionPool/>",
    "<anyName><question><id>Q9</id><text>t</text></question></anyName>",
};

TEST(QuestionPoolReadingTest, EventsAndTheDomGiveTheSamePool) {
  TempDir dir;
  std::vector<std::string> documents(std::begin(kCases), std::end(kCases));
  // Takes the entries directly inside the corpus directory, in no fixed order. That includes the
  // objectives and task pool files used below, which are thus read as question pools as well.
  for (const auto& seed : std::filesystem::directory_iterator(QUORL_FUZZ_CORPUS_DIR))
    documents.push_back(ReadWholeFile(seed.path()));

  const std::filesystem::path corpus(QUORL_FUZZ_CORPUS_DIR);
  // The catalogues are built once and shared by the resolved runs of both sides, so the two loads
  // resolve against the same objects.
  auto objectives = std::make_shared<Objectives>();
  pugi::xml_document objective_doc;
  ASSERT_TRUE(xml::Parse(objective_doc, ReadWholeFile(corpus / "objectives.xml")));
  objectives->LoadFromXMLNode(objective_doc.document_element(), Variant::Null());
  auto tasks = std::make_shared<TaskPool>();
  pugi::xml_document task_doc;
  ASSERT_TRUE(xml::Parse(task_doc, ReadWholeFile(corpus / "taskpool.xml")));
  tasks->LoadFromXMLNode(task_doc.document_element(), Variant::Null());

  for (const std::string& text : documents) {
    for (bool resolved : {false, true}) {
      for (bool filled : {false, true}) {
        // The trace carries the whole document, since neither a position in the list nor a file
        // name would be shown on failure.
        SCOPED_TRACE(text + (resolved ? " (resolved" : " (unresolved") + (filled ? ", filled)" : ", empty)"));
        const Variant o = resolved ? Variant(objectives) : Variant::Null();
        const Variant t = resolved ? Variant(tasks) : Variant::Null();
        const Outcome dom = ThroughTheDom(text, o, t, filled);
        const Outcome events = ThroughEvents(text, o, t, filled, dir);
        // EXPECT and not ASSERT, so that one differing document does not hide the others, and its
        // error and state are reported along with loaded.
        EXPECT_EQ(events.loaded, dom.loaded);
        EXPECT_EQ(events.error, dom.error);
        EXPECT_EQ(events.state, dom.state);
      }
    }
  }
}

}  // namespace
}  // namespace quorl

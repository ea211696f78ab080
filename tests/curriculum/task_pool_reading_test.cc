// TaskPool.Load reads the pool straight from the conforming parser's events;
// LoadFromXMLNode reads a DOM. Both ways must give the same pool (tasks,
// objectives, references and modules) and the same error, over every fuzz
// seed and the cases below, with the references resolved and unresolved,
// into an empty pool and into one that holds tasks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/xml.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/reference.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/curriculum/text_book.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/error.h"
#include "support/reading_outcome.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// What a load gave; its state: the tasks the pool holds, with their references, and its modules.
using Outcome = ReadingOutcome;

std::string StateOf(TaskPool& pool) {
  std::string out;
  const auto tasks = pool.Tasks();
  for (const auto& t : *tasks) {
    out += "task [" + t->ID + "] [" + t->Name + "] [" + t->BaseHREF + "]";
    if (auto o = t->Objective()) out += " objective [" + o->ID + "/" + o->Module + "]";
    const auto references = t->References();
    for (const auto& r : *references) {
      out += " reference [" + r->RefText + "]";
      if (auto b = r->TextBook()) out += " book [" + b->ID + "/" + b->Title + "]";
    }
    out += "\n";
  }
  out += "modules:";
  const auto modules = pool.GetModules();
  for (const std::string& m : *modules) out += " [" + m + "]";
  return out;
}

// The pool a load starts from: empty, or holding tasks.
void Prepare(TaskPool& pool, bool filled) {
  if (!filled) return;
  pugi::xml_document doc;
  ASSERT_TRUE(xml::Parse(doc,
                         "<taskPool><task><id>T1</id><taskName>held</taskName><baseHREF/>"
                         "<objectiveRef>x</objectiveRef></task></taskPool>"));
  pool.LoadFromXMLNode(doc.document_element(), Variant::Null());
}

Outcome ThroughTheDom(const std::string& text, const Variant& objectives,
                      const std::shared_ptr<TextBooks>& books, bool filled) {
  Outcome o;
  TaskPool pool;
  Prepare(pool, filled);
  pugi::xml_document doc;
  o.loaded = xml::Parse(doc, text);
  try {
    if (o.loaded) pool.LoadFromXMLNode(doc.document_element(), objectives, books);
  } catch (const Error& e) {
    o.error = DescribeError(e);
  }
  o.state = StateOf(pool);
  return o;
}

Outcome ThroughEvents(const std::string& text, const Variant& objectives,
                      const std::shared_ptr<TextBooks>& books, bool filled, const TempDir& dir) {
  const std::string file = dir.File("pool.xml");
  std::ofstream(file, std::ios::binary) << text;
  Outcome o;
  TaskPool pool;
  Prepare(pool, filled);
  const std::string before = StateOf(pool);
  try {
    o.loaded = pool.Load(file, objectives, books);
  } catch (const Error& e) {
    o.loaded = true;
    o.error = DescribeError(e);
  }
  o.state = StateOf(pool);
  // A document that is not well-formed leaves the pool as it was.
  if (!o.loaded) {
    EXPECT_EQ(o.state, before);
  }
  return o;
}

const char* const kCases[] = {
    // Objectives resolved by exact text and ignoring case; modules in
    // first-seen order; references with and without their parts.
    "<taskPool><task><id>T9</id><taskName>n</taskName><baseHREF>b</baseHREF><objectiveRef>O1</objectiveRef>"
    "<referenceList><reference><textBookRef>W1</textBookRef><referenceText>p 1</referenceText></reference>"
    "<other/><reference/><reference><referenceText>r<b>2</b></referenceText><referenceText>x</referenceText>"
    "</reference></referenceList><referenceList><reference><referenceText>second</referenceText></reference>"
    "</referenceList></task><task><id>T8</id><taskName/><baseHREF/><objectiveRef>o1</objectiveRef></task>"
    "<task><id>T7</id><taskName/><baseHREF/><objectiveRef>B</objectiveRef></task>"
    "<task><id>T6</id><taskName/><baseHREF/><objectiveRef>O<!--c-->1</objectiveRef></task></taskPool>",
    // Text in pieces, first elements only, entities, references, CDATA.
    "<!DOCTYPE taskPool [<!ENTITY e "
    "\"E\">]><taskPool><task><id>T&#57;</id><id>X</id><extra><id>Y</id></extra>"
    "<taskName>&e;<![CDATA[<n>]]></taskName><baseHREF>a<i>b</i>c</baseHREF></task></taskPool>",
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?><taskPool><task><id>T\xe9</id><taskName/><baseHREF/>"
    "</task></taskPool>",
    // An instruction named like an element is no element; a comment or
    // text among the tasks is a task without `id`.
    "<taskPool><task><?id X?><id>T9</id><taskName/><baseHREF/></task></taskPool>",
    "<taskPool><task><id>T9</id><taskName/><baseHREF/></task><!-- note --></taskPool>",
    "<taskPool><task><id>T9</id><taskName/><baseHREF/></task>stray</taskPool>",
    "<taskPool><?task x?></taskPool>",
    "<taskPool><task><id>T9</id><taskName/><baseHREF/></task><![CDATA[]]></taskPool>",
    // Errors, each after a task that reads.
    "<taskPool><task><id>T9</id><taskName/><baseHREF/></task><task><taskName/><baseHREF/></task></taskPool>",
    "<taskPool><task><id>T9</id><taskName/><baseHREF/></task><task><id>T8</id><baseHREF/></task></taskPool>",
    "<taskPool><task><id>T9</id><taskName/><baseHREF/></task><task><id>T8</id><taskName/></task></taskPool>",
    "<taskPool><task><id>T9</id><taskName/><baseHREF/></task><task><id>t9</id><taskName/><baseHREF/></task>"
    "</taskPool>",
    "<taskPool><task><id>T1</id><taskName/><baseHREF/></task></taskPool>",
    "<taskPool><task><id>T9</id><taskName/><baseHREF/><objectiveRef>O1</objectiveRef></task><task><id>T8</id>"
    "<taskName/><baseHREF/><objectiveRef>NONE</objectiveRef></task></taskPool>",
    "<taskPool><task><id>T9</id><taskName/><baseHREF/><objectiveRef/></task></taskPool>",
    "<taskPool><task><id>T9</id><taskName/><baseHREF/><referenceList><reference><textBookRef>NONE</"
    "textBookRef>"
    "</reference></referenceList></task></taskPool>",
    // Not well-formed, after a task that raises: false, no error.
    "<taskPool><task><id>T9</id></task><task>",
    "<taskPool/><taskPool/>",
    "<taskPool/>",
    "<anyName><task><id>T9</id><taskName/><baseHREF/></task></anyName>",
};

TEST(TaskPoolReadingTest, EventsAndTheDomGiveTheSamePool) {
  TempDir dir;
  std::vector<std::string> documents(std::begin(kCases), std::end(kCases));
  for (const auto& seed : std::filesystem::directory_iterator(QUORL_FUZZ_CORPUS_DIR))
    documents.push_back(ReadWholeFile(seed.path()));

  const std::filesystem::path corpus(QUORL_FUZZ_CORPUS_DIR);
  auto objectives = std::make_shared<Objectives>();
  pugi::xml_document objective_doc;
  ASSERT_TRUE(xml::Parse(objective_doc, ReadWholeFile(corpus / "objectives.xml")));
  objectives->LoadFromXMLNode(objective_doc.document_element(), Variant::Null());
  auto books = std::make_shared<TextBooks>();
  pugi::xml_document book_doc;
  ASSERT_TRUE(xml::Parse(book_doc, ReadWholeFile(corpus / "textbooks.xml")));
  books->LoadFromXMLNode(book_doc.document_element());

  for (const std::string& text : documents) {
    for (int resolution = 0; resolution < 3; ++resolution) {
      for (bool filled : {false, true}) {
        // No resolution and no references; no textbook to find; everything resolved.
        const Variant o = resolution == 2 ? Variant(objectives) : Variant::Null();
        std::shared_ptr<TextBooks> b;
        if (resolution == 1) b = std::make_shared<TextBooks>();
        if (resolution == 2) b = books;
        SCOPED_TRACE(text + " (resolution " + std::to_string(resolution) +
                     (filled ? ", filled)" : ", empty)"));
        const Outcome dom = ThroughTheDom(text, o, b, filled);
        const Outcome events = ThroughEvents(text, o, b, filled, dir);
        EXPECT_EQ(events.loaded, dom.loaded);
        EXPECT_EQ(events.error, dom.error);
        EXPECT_EQ(events.state, dom.state);
      }
    }
  }
}

}  // namespace
}  // namespace quorl

// TextBooks.Load, Objectives.Load and Courses.Load read straight from the
// conforming parser's events; their LoadFromXMLNode reads a DOM. Both ways
// must give the same collection and the same error, over every fuzz seed and
// the cases below, with the textbooks of objectives and courses resolved, unresolved
// and resolved by something that is no TextBooks, into empty collections
// and into ones that hold a record already.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/xml.h"
#include "quorl/curriculum/course.h"
#include "quorl/curriculum/course_section.h"
#include "quorl/curriculum/courses.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/reference.h"
#include "quorl/curriculum/text_book.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/error.h"
#include "support/reading_outcome.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

using Outcome = ReadingOutcome;

// The comparison sees only what these overloads write out, so a field that a loader starts to fill
// must be added here or a difference in it goes unnoticed. The brackets make empty values and
// stray blanks visible.
std::string StateOf(TextBooks& books) {
  std::string out;
  for (const auto& b : *books.Items()) out += "book [" + b->ID + "] [" + b->Title + "] [" + b->Author + "]\n";
  return out;
}

std::string StateOf(Objectives& objectives) {
  std::string out;
  for (const auto& o : *objectives.Items()) {
    out += "objective [" + o->ID + "] [" + o->Module + "] [" + o->SkillSet + "] [" + o->Label + "]";
    for (const auto& r : *o->References()) {
      out += " reference [" + r->RefText + "]";
      // A reference without a textbook prints no book part, so a textbook resolved on one side
      // only makes the two texts differ.
      if (auto b = r->TextBook()) out += " book [" + b->ID + "/" + b->Title + "]";
    }
    out += "\n";
  }
  return out;
}

std::string StateOf(Courses& courses) {
  std::string out;
  for (const auto& c : *courses.Items()) {
    // The section counter is written out as well, since two courses could list the same sections
    // and still number the next one differently.
    out += "course [" + c->ID + "] [" + c->Name + "] next section " + std::to_string(c->NewSectionID);
    for (const auto& s : *c->Sections()) out += " section [" + s->ID + "] [" + s->Name + "]";
    if (auto b = c->TextBook()) out += " book [" + b->ID + "/" + b->Title + "]";
    out += "\n";
  }
  return out;
}

// What a load leaves that its state does not show: the number the next
// course gets.
std::string AfterTheLoad(TextBooks&) { return ""; }
std::string AfterTheLoad(Objectives&) { return ""; }
// Adding the probe changes the collection, so this may run only once the state has been taken.
std::string AfterTheLoad(Courses& courses) { return "next course " + courses.AddCourse("probe"); }

// Loads `text` both ways into fresh objects that `prepare` filled, and
// compares what they hold afterwards.
template <class Catalogue>
void ExpectTheSame(const std::string& text, const TempDir& dir,
                   const std::function<void(Catalogue&)>& prepare,
                   const std::function<void(Catalogue&, pugi::xml_node)>& from_dom,
                   const std::function<bool(Catalogue&, const std::string&)>& load) {
  // Each side gets its own block and its own collection, so nothing from the DOM run can reach the
  // event run.
  Outcome dom, events;
  {
    Catalogue c;
    // The callback runs once for each side and has to fill both alike. It should make new records
    // every time, because a record held by both collections would carry changes from one run into
    // the other.
    prepare(c);
    pugi::xml_document doc;
    dom.loaded = xml::Parse(doc, text);
    try {
      // Text that doesn't parse never reaches the loader, so the expected state is then just what
      // the callback put in.
      if (dom.loaded) from_dom(c, doc.document_element());
    } catch (const Error& e) {
      dom.error = DescribeError(e);
    }
    // Taken after an error too: records read before the failing one must match on both sides, not
    // just the error.
    dom.state = StateOf(c);
    dom.state += AfterTheLoad(c);
  }
  {
    const std::string file = dir.File("catalogue.xml");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded. Binary mode keeps the bytes exactly as the DOM side parsed them. Each call
    // overwrites the same file.
    std::ofstream(file, std::ios::binary) << text;
    Catalogue c;
    prepare(c);
    const std::string before = StateOf(c);
    try {
      events.loaded = load(c, file);
    } catch (const Error& e) {
      // A throw leaves no return value. It counts as loaded because on the DOM side an error can
      // be recorded only after the parse succeeded, so an error for malformed text would make the
      // two sides differ.
      events.loaded = true;
      events.error = DescribeError(e);
    }
    events.state = StateOf(c);
    // A document that is not well-formed leaves the collection as it was.
    if (!events.loaded) {
      EXPECT_EQ(events.state, before);
    }
    // Appended only after the comparison with the earlier state, which has no such line and would
    // otherwise never match for courses.
    events.state += AfterTheLoad(c);
  }
  EXPECT_EQ(events.loaded, dom.loaded);
  EXPECT_EQ(events.error, dom.error);
  EXPECT_EQ(events.state, dom.state);
}

// Every document goes to all three loaders, so each also meets roots and records meant for the
// others. Adjacent literals join into one document and only a comma starts the next. Some IDs are
// picked to clash with the records that the filled runs hold, such as "held" for textbooks and
// "O2" for objectives.
const char* const kCases[] = {
    // First elements only, text in pieces, entities, CDATA, nested names.
    "<textBookList><textBook><id>B1</id><title>a<b>b</b><![CDATA[<c>]]></title><title>no</title><author>A"
    "</author><x><id>no</id></x></textBook><textBook><id>B2</id></textBook></textBookList>",
    "<!DOCTYPE x [<!ENTITY e \"E\">]><objectiveList><objective><id>O&#49;</id><module>&e;</module><skillSet>s"
    "</skillSet><objectiveLabel>1.<!--c-->1</objectiveLabel><referenceList><reference><textBookRef>W1"
    "</textBookRef><referenceText>p 1</referenceText><referenceText>no</referenceText></reference><other/>"
    "<reference/><reference><referenceText>r</referenceText></reference></referenceList><referenceList>"
    "<reference><referenceText>second</referenceText></reference></referenceList></objective>"
    "<objective><id>O2</id><module>M</module></objective></objectiveList>",
    // Text, comments and instructions among the records are records.
    "<objectiveList><objective><id>O1</id></objective><!-- note --></objectiveList>",
    "<objectiveList>stray<objective><id>O1</id></objective></objectiveList>",
    "<textBookList><?textBook x?></textBookList>",
    "<textBookList><textBook><?id X?><id>B1</id></textBook></textBookList>",
    // Duplicates and unknown textbooks, after a record that reads.
    "<textBookList><textBook><id>B1</id></textBook><textBook><id>b1</id></textBook></textBookList>",
    "<textBookList><textBook><id>held</id></textBook></textBookList>",
    "<objectiveList><objective><id>O1</id></objective><objective><id>O2</id><referenceList><reference>"
    "<referenceText>kept</referenceText></reference><reference><textBookRef>NONE</textBookRef>"
    "</reference></referenceList></objective></objectiveList>",
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?><objectiveList><objective><id>\xe9</id></objective>"
    "</objectiveList>",
    // Courses: `class` elements only, numeric and other section IDs, a
    // repeated section, an unknown textbook, a course ID that is no number.
    "<classes><class><id>3</id><className>A<b>1</b></className><className>no</"
    "className><sectionList><section>"
    "<id>7</id><sectionName>S</sectionName></section><x/><section><id>x</id></section><section/></"
    "sectionList>"
    "<sectionList><section><id>9</id></section></sectionList><textBookRef>W1</textBookRef></"
    "class><other><id>9"
    "</id></other>text<!--c--><class><id>1.5</id></class></classes>",
    "<classes><class><id>1</id></class><class><id>2</id><sectionList><section><id>1</id></section><section>"
    "<id>1</id></section></sectionList></class></classes>",
    "<classes><class><id>1</id><textBookRef>NONE</textBookRef></class></classes>",
    "<classes><class><id>1</id></class><class><id>one</id></class><class><id>2</id></class></classes>",
    "<classes><class><className>no id</className></class></classes>",
    "<classes><class><id>5</id></class></classes>",
    // Not well-formed.
    "<objectiveList><objective><id>O1</id></objective>",
    "<textBookList/><textBookList/>",
    "<textBookList/>",
};

TEST(CatalogueReadingTest, EventsAndTheDomGiveTheSameTextBooks) {
  TempDir dir;
  for (const std::string& text : CasesAndFuzzSeeds(kCases)) {
    for (bool filled : {false, true}) {
      SCOPED_TRACE(text + (filled ? " (filled)" : " (empty)"));
      // The type has to be spelled out, since it can't be deduced from lambdas passed as
      // std::function.
      ExpectTheSame<TextBooks>(
          text, dir,
          [&](TextBooks& books) {
            if (!filled) return;
            auto book = std::make_shared<TextBook>();
            // One of the cases brings a textbook with this same ID, so the filled run meets a
            // duplicate that the empty run doesn't.
            book->ID = "held";
            books.Items()->Add(book, book->ID);
          },
          [](TextBooks& books, pugi::xml_node root) { books.LoadFromXMLNode(root); },
          [](TextBooks& books, const std::string& file) { return books.Load(file); });
    }
  }
}

TEST(CatalogueReadingTest, EventsAndTheDomGiveTheSameObjectives) {
  TempDir dir;
  // Loaded once and then used by every run below, on both sides, so resolved textbooks come from
  // the same catalogue.
  auto books = std::make_shared<TextBooks>();
  pugi::xml_document book_doc;
  ASSERT_TRUE(
      xml::Parse(book_doc, ReadWholeFile(std::filesystem::path(QUORL_FUZZ_CORPUS_DIR) / "textbooks.xml")));
  books->LoadFromXMLNode(book_doc.document_element());
  for (const std::string& text : CasesAndFuzzSeeds(kCases)) {
    // The three values are a real catalogue, null, and a string that is no catalogue. They live as
    // long as the loop, and the lambdas that capture the current one by reference are done before
    // the next pass.
    for (const Variant& b : {Variant(books), Variant::Null(), Variant(std::string("books"))}) {
      for (bool filled : {false, true}) {
        SCOPED_TRACE(text + (b.IsNull() ? " (unresolved" : " (resolved") +
                     (filled ? ", filled)" : ", empty)"));
        ExpectTheSame<Objectives>(
            text, dir,
            [&](Objectives& objectives) {
              if (!filled) return;
              auto objective = std::make_shared<Objective>();
              // Two of the cases list O2 after O1, so a clash can come partway through a document,
              // when a record has already been read.
              objective->ID = "O2";
              objectives.Items()->Add(objective, objective->ID);
            },
            [&](Objectives& objectives, pugi::xml_node root) { objectives.LoadFromXMLNode(root, b); },
            [&](Objectives& objectives, const std::string& file) { return objectives.Load(file, b); });
      }
    }
  }
}

TEST(CatalogueReadingTest, EventsAndTheDomGiveTheSameCourses) {
  TempDir dir;
  auto books = std::make_shared<TextBooks>();
  pugi::xml_document book_doc;
  ASSERT_TRUE(
      xml::Parse(book_doc, ReadWholeFile(std::filesystem::path(QUORL_FUZZ_CORPUS_DIR) / "textbooks.xml")));
  books->LoadFromXMLNode(book_doc.document_element());
  for (const std::string& text : CasesAndFuzzSeeds(kCases)) {
    for (const Variant& b : {Variant(books), Variant::Null(), Variant(std::string("books"))}) {
      for (bool filled : {false, true}) {
        SCOPED_TRACE(text + (b.IsNull() ? " (unresolved" : " (resolved") +
                     (filled ? ", filled)" : ", empty)"));
        ExpectTheSame<Courses>(
            text, dir,
            [&](Courses& courses) {
              // The collection picks this course's ID itself, unlike the records set up in the
              // other tests. The filled run thus starts with the numbering already advanced, and
              // the probe afterwards shows whether both ways of loading leave it at the same
              // number.
              if (filled) courses.AddCourse("held");
            },
            [&](Courses& courses, pugi::xml_node root) { courses.LoadFromXMLNode(root, b); },
            [&](Courses& courses, const std::string& file) { return courses.Load(file, b); });
      }
    }
  }
}

}  // namespace
}  // namespace quorl

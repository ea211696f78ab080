// Students.Load reads the roster straight from the conforming parser's
// events; LoadFromXMLNode reads a DOM. Both ways must give the same roster,
// the same counter and the same error, over every fuzz seed and the cases
// below, with the references checked against courses and unchecked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/xml.h"
#include "quorl/curriculum/courses.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/roster/students.h"
#include "roster/students_document.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

struct Outcome {
  bool loaded = false;
  std::string error;    // number and description of what was raised
  std::string counter;  // the counter the roster holds afterwards
  std::string saved;    // the students it holds, written back
};

std::string Students_(Students& s) {
  pugi::xml_document doc;
  s.SaveToXMLNode(doc.append_child("students"), Variant::Null());
  return xml::Serialize(doc, false);
}

std::string Describe(const Error& e) { return std::to_string(e.Number()) + " " + e.Description(); }

// The counter a roster's document text carries.
std::string CounterOf(const Students& s) {
  pugi::xml_document doc;
  xml::Parse(doc, roster::StudentsDocumentText(s, Variant::Null(), false));
  return doc.document_element().attribute("autoStudentID").value();
}

Outcome ThroughTheDom(const std::string& text, const Variant& courses) {
  Outcome o;
  Students s;
  pugi::xml_document doc;
  if (!xml::Parse(doc, text)) return o;
  o.loaded = true;
  o.counter = "0";
  try {
    pugi::xml_attribute a = doc.document_element().attribute("autoStudentID");
    if (a) o.counter = IntText(ToInteger(a.value()));
    s.LoadFromXMLNode(doc.document_element(), courses);
  } catch (const Error& e) {
    o.error = Describe(e);
  }
  o.saved = Students_(s);
  return o;
}

Outcome ThroughEvents(const std::string& text, const Variant& courses, const TempDir& dir) {
  const std::string file = dir.File("roster.xml");
  std::ofstream(file, std::ios::binary) << text;
  Outcome o;
  Students s;
  try {
    o.loaded = s.Load(file, courses);
  } catch (const Error& e) {
    o.loaded = true;
    o.error = Describe(e);
  }
  if (!o.loaded) return o;
  o.counter = CounterOf(s);
  o.saved = Students_(s);
  return o;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const kCases[] = {
    "<students autoStudentID=\"7\"><student><id>S1</id><name><first>Ann</first><last>Lee</last></name>"
    "<classRef>3</classRef><sectionRef>2</sectionRef><username>ann</username><password>p</password></student>"
    "</students>",
    // A comment or text among the students is a student without `id`.
    "<students><student><id>S1</id><name/></student><!-- note "
    "--><student><id>S2</id><name/></student></students>",
    "<students><student><id>S1</id><name/></student>text</students>",
    "<students><student><id>S1</id><name/></student><![CDATA[]]></students>",
    "<students><?student x?></students>",
    // An instruction named like an element is no element.
    "<students><student><?id S9?><id>S1</id><name><?first X?><first>Ann</first></name></student></students>",
    // Text in pieces: around comments, in nested markup, in CDATA, through
    // entities, character references and a windows-1252 byte.
    "<students><student><id>S<!--c-->1</id><name><first>A<b>n</b>n</first></name></student></students>",
    "<students><student><id><![CDATA[S&1]]></id><name><last><![CDATA[ ]]></last></name></student></students>",
    "<!DOCTYPE students [<!ENTITY n \"Ann\">]><students><student><id>S&#49;</id><name><first>&n;</first>"
    "<middle>&#32;</middle></name></student></students>",
    "<?xml version=\"1.0\" "
    "encoding=\"windows-1252\"?><students><student><id>S1</id><name><first>Ren\xe9</first>"
    "</name></student></students>",
    // The first element of a name counts; nested ones do not.
    "<students><student><extra><id>X</id></extra><id>S1</id><id>S2</id><name><first>A</first></name>"
    "<name><first>B</first><last>C</last></name></student></students>",
    "<students><student><id>S1</id><name><x><first>A</first></x><first>  "
    "</first></name></student></students>",
    "<students><other><id>S1</id><name/></other></students>",
    // Errors: a missing element, a bad counter, a duplicate, a bad reference.
    "<students><student><id>S1</id><name/></student><student><id>S2</id></student></students>",
    "<students autoStudentID=\"x\"><student><id>S1</id><name/></student></students>",
    "<students><student><id>S1</id><name/></student><student><id>s1</id><name/></student></students>",
    "<students><student><id>S1</id><name/><username>u</username></student>"
    "<student><id>S2</id><name/><username>U</username></student></students>",
    "<students><student><id>S1</id><name/><classRef>99</classRef></student></students>",
    "<students><student><id>S1</id><name/><sectionRef>2</sectionRef></student></students>",
    "<students><student><id>S1</id><name/><classRef>3</classRef><sectionRef>9</sectionRef></student></"
    "students>",
    // Not well-formed, after a student that raises: false, no error.
    "<students><student><id>S1</id></student><student>",
    "<students></students><students/>",
    "<students/>",
};

TEST(StudentsReadingTest, EventsAndTheDomGiveTheSameRoster) {
  TempDir dir;
  std::vector<std::string> documents(std::begin(kCases), std::end(kCases));
  for (const auto& seed : std::filesystem::directory_iterator(QUORL_FUZZ_CORPUS_DIR))
    documents.push_back(ReadFile(seed.path()));

  auto courses = std::make_shared<Courses>();
  pugi::xml_document catalogue;
  ASSERT_TRUE(xml::Parse(catalogue, ReadFile(std::filesystem::path(QUORL_FUZZ_CORPUS_DIR) / "courses.xml")));
  courses->LoadFromXMLNode(catalogue.document_element(), Variant::Null());

  for (const std::string& text : documents) {
    for (const Variant& c : {Variant::Null(), Variant(courses)}) {
      SCOPED_TRACE(text + (c.IsNull() ? " (unchecked)" : " (checked)"));
      const Outcome dom = ThroughTheDom(text, c);
      const Outcome events = ThroughEvents(text, c, dir);
      EXPECT_EQ(events.loaded, dom.loaded);
      EXPECT_EQ(events.error, dom.error);
      EXPECT_EQ(events.counter, dom.counter);
      EXPECT_EQ(events.saved, dom.saved);
    }
  }
}

// A document that proves not to be well-formed leaves the roster empty, as
// Load leaves it before reading, even after students were read from it.
TEST(StudentsReadingTest, ALateFaultLeavesNoStudents) {
  TempDir dir;
  const std::string file = dir.File("roster.xml");
  std::ofstream(file, std::ios::binary)
      << "<students autoStudentID=\"9\"><student><id>S1</id><name/></student><student><id>S2</id><name/>"
         "</student><oops></students>";
  Students s;
  const auto items = s.Items();
  EXPECT_FALSE(s.Load(file, Variant::Null()));
  EXPECT_EQ(items->Count(), 0);
  EXPECT_EQ(s.Items(), items);
  EXPECT_EQ(CounterOf(s), "0");
}

}  // namespace
}  // namespace quorl

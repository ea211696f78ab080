// One libFuzzer target over every document loader: the input is parsed as
// XML and, when it parses, its document element is handed to each class's
// LoadFromXMLNode in a fresh object, then that object is written back with
// SaveToXMLNode into a fresh document. quorl::Error is the expected outcome
// of bad input; anything else (a crash, a sanitizer report, another
// exception escaping, a hang) is a finding.
//
// The reading path is held to its own rules too: a refused input leaves the
// document empty, and when the input takes the direct way (expat checks,
// pugixml builds) the event way must accept it and build the same DOM. The
// object-URL text functions get the input as a file name, and a roster
// counter in the input is read as a roster load reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml.h"
#include "platform/xml_reader.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/courses.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/frame/error.h"
#include "quorl/frame/variant.h"
#include "quorl/platform/messages.h"
#include "quorl/prefs/preferences.h"
#include "quorl/roster/students.h"
#include "quorl/store/object_url.h"

namespace {

using namespace quorl;

pugi::xml_node Root(pugi::xml_document& doc, std::string_view text) {
  if (!xml::Parse(doc, text)) __builtin_trap();  // the fixtures below are well-formed
  return doc.document_element();
}

// Small loaded objects for the loaders that resolve references.
struct Fixtures {
  std::shared_ptr<TextBooks> books = std::make_shared<TextBooks>();
  std::shared_ptr<Objectives> objectives = std::make_shared<Objectives>();
  std::shared_ptr<TaskPool> tasks = std::make_shared<TaskPool>();
  std::shared_ptr<QuestionPool> pool = std::make_shared<QuestionPool>();
  std::shared_ptr<Courses> courses = std::make_shared<Courses>();

  Fixtures() {
    pugi::xml_document d1, d2, d3, d4, d5;
    books->LoadFromXMLNode(Root(
        d1,
        "<textBookList><textBook><id>TB1</id><title>Word Basics</title><author>A. Writer</author></textBook>"
        "<textBook><id>TB2</id><title>More</title></textBook></textBookList>"));
    objectives->LoadFromXMLNode(
        Root(d2,
             "<objectiveList><objective><id>O1</id><module>Word</module><skillSet>Editing</skillSet>"
             "<objectiveLabel>1.1</objectiveLabel><referenceList><reference><textBookRef>TB1</textBookRef>"
             "<referenceText>ch 1</referenceText></reference></referenceList></objective>"
             "<objective><id>O2</id><module>Excel</module></objective></objectiveList>"),
        Variant(books));
    tasks->LoadFromXMLNode(
        Root(d3,
             "<taskPool><task><id>T1</id><taskName>N1</taskName><objectiveRef>O1</objectiveRef>"
             "<baseHREF>a.htm</baseHREF></task><task><id>T2</id><taskName>N2</taskName>"
             "<objectiveRef>O2</objectiveRef><baseHREF/></task></taskPool>"),
        Variant(objectives), books);
    pool->LoadFromXMLNode(
        Root(d4,
             "<questionPool><question><id>Q1</id><text>a</text><answers><answer>x</answer></answers>"
             "<objectiveRef>O1</objectiveRef><taskRef>T1</taskRef></question>"
             "<question><id>Q2</id><text>b</text><objectiveRef>O2</objectiveRef></question></questionPool>"),
        Variant(objectives), Variant(tasks));
    courses->LoadFromXMLNode(
        Root(d5,
             "<classes><class><id>10</id><className>C</className><sectionList><section><id>a</id>"
             "<sectionName>S</sectionName></section></sectionList></class><class><id>20</id></class></"
             "classes>"),
        Variant(books));
  }
};

// Runs one load into a fresh object and writes the object back. Errors the
// library raises for bad input are expected and end this step only.
template <class T, class Load, class Save>
void Step(Load load, Save save) {
  auto object = std::make_shared<T>();
  try {
    if (!load(*object)) return;
  } catch (const Error&) {
    // A load that raised may leave a partly filled object; writing it back
    // must still be safe.
  }
  try {
    pugi::xml_document out;
    save(*object, out.append_child("root"), out);
  } catch (const Error&) {
  }
}

// Whether two subtrees hold the same nodes, names, values and attributes, in
// order. Walks both without recursion.
bool SameTree(pugi::xml_node a, pugi::xml_node b) {
  std::vector<std::pair<pugi::xml_node, pugi::xml_node>> todo = {{a, b}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (x.type() != y.type() || std::strcmp(x.name(), y.name()) != 0 ||
        std::strcmp(x.value(), y.value()) != 0)
      return false;
    pugi::xml_attribute p = x.first_attribute(), q = y.first_attribute();
    for (; p && q; p = p.next_attribute(), q = q.next_attribute())
      if (std::strcmp(p.name(), q.name()) != 0 || std::strcmp(p.value(), q.value()) != 0) return false;
    if (p || q) return false;
    pugi::xml_node c = x.first_child(), d = y.first_child();
    for (; c && d; c = c.next_sibling(), d = d.next_sibling()) todo.emplace_back(c, d);
    if (c || d) return false;
  }
  return true;
}

void ObjectUrlTexts(std::string_view text) {
  (void)IsURL(text);
  (void)ServerBaseOf(text);
  (void)FileNameOf(text);
  (void)WithTrailingSlash(text);
  (void)UrlEncode(text);
  std::string request = "http://127.0.0.1/Load.asp?ObjName=x";
  AppendParam(request, text);
  try {
    (void)QueryPartOf(text);
  } catch (const Error&) {
  }
}

// A roster whose root carries a counter goes through a local roster load,
// which reads the counter before the students.
void RosterCounter(pugi::xml_node root, std::string_view text) {
  if (!root.attribute("autoStudentID")) return;
  static const std::string path = [] {
    char name[] = "/tmp/quorl-fuzz-roster-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) __builtin_trap();
    close(fd);
    return std::string(name);
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  Students students;
  try {
    students.Load(path, Variant::Null());
  } catch (const Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixtures* fixtures = [] {
    quorl::SetMessageHandler([](const std::string&, const std::string&) {});
    return new Fixtures();
  }();
  const Fixtures& f = *fixtures;

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ObjectUrlTexts(text);

  pugi::xml_document doc;
  const bool parsed = xml::Parse(doc, text);
  if (xml::TakesTheDirectWay(text)) {
    pugi::xml_document events;
    const bool parsed_by_events = xml::ParseThroughEvents(events, text, nullptr);
    if (parsed != parsed_by_events) __builtin_trap();
    if (parsed && !SameTree(doc, events)) __builtin_trap();
  }
  if (!parsed) {
    if (doc.first_child()) __builtin_trap();  // a refused text leaves nothing behind
    return 0;
  }
  pugi::xml_node root = doc.document_element();
  ObjectUrlTexts(xml::Text(root));
  RosterCounter(root, text);
  const Variant null = Variant::Null();

  Step<Preferences>([&](Preferences& p) { return p.LoadFromXMLNode(root); },
                    [](Preferences& p, pugi::xml_node n, pugi::xml_document&) { p.SaveToXMLNode(n); });

  Step<TextBooks>([&](TextBooks& b) { return b.LoadFromXMLNode(root); },
                  [](TextBooks& b, pugi::xml_node n, pugi::xml_document&) { b.SaveToXMLNode(n); });

  for (const Variant& books : {null, Variant(f.books)}) {
    Step<Objectives>([&](Objectives& o) { return o.LoadFromXMLNode(root, books); },
                     [](Objectives& o, pugi::xml_node n, pugi::xml_document&) { o.SaveToXMLNode(n); });
    Step<Courses>([&](Courses& c) { return c.LoadFromXMLNode(root, books); },
                  [](Courses& c, pugi::xml_node n, pugi::xml_document&) { c.SaveToXMLNode(n); });
  }

  Step<TaskPool>([&](TaskPool& t) { return t.LoadFromXMLNode(root, null); },
                 [](TaskPool& t, pugi::xml_node n, pugi::xml_document&) { t.SaveToXMLNode(n); });
  Step<TaskPool>([&](TaskPool& t) { return t.LoadFromXMLNode(root, Variant(f.objectives), f.books); },
                 [](TaskPool& t, pugi::xml_node n, pugi::xml_document&) { t.SaveToXMLNode(n); });

  Step<QuestionPool>([&](QuestionPool& q) { return q.LoadFromXMLNode(root, null, null); },
                     [](QuestionPool& q, pugi::xml_node n, pugi::xml_document&) { q.SaveToXMLNode(n); });
  Step<QuestionPool>(
      [&](QuestionPool& q) { return q.LoadFromXMLNode(root, Variant(f.objectives), Variant(f.tasks)); },
      [](QuestionPool& q, pugi::xml_node n, pugi::xml_document&) { q.SaveToXMLNode(n); });

  for (const Variant& pool : {null, Variant(f.pool)}) {
    Step<Exam>([&](Exam& e) { return e.LoadFromXMLNode(root, pool, "exam.xml"); },
               [](Exam& e, pugi::xml_node n, pugi::xml_document&) { e.SaveToXMLNode(n); });
  }

  for (const Variant& courses : {null, Variant(f.courses)}) {
    Step<Students>([&](Students& s) { return s.LoadFromXMLNode(root, courses); },
                   [&](Students& s, pugi::xml_node n, pugi::xml_document&) { s.SaveToXMLNode(n, courses); });
  }

  // Text extraction and markup serialization over the whole input, raw: an
  // indented serialization grows with the square of the nesting depth.
  (void)xml::OuterXml(root);
  (void)xml::Serialize(doc, false);
  return 0;
}

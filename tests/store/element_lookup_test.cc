// Every loader finds the children it reads among elements only: a processing
// instruction named like an element (which pugixml's lookups by name would
// also find) changes nothing that is loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/xml.h"
#include "quorl/quorl.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// Binary mode keeps the bytes exactly as given. The stream closes on return, so a loader that
// opens the path next finds the whole content.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened gives an empty string here, not an error, so a wrong path shows up
// later, when the case is loaded or parsed.
std::string CorpusDocument(const char* name) {
  const std::filesystem::path corpus = std::filesystem::path(QUORL_FUZZ_CORPUS_DIR) / name;
  std::ifstream in(corpus, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `save` run on a fresh element, as raw XML.
std::string Saved(const std::function<void(pugi::xml_node)>& save) {
  // `doc` owns the tree and `node` is a handle into it, so the text is taken before the function
  // returns.
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("saved");
  save(node);
  return xml::OuterXml(node);
}

// The document made by `save` on the element at `path` (created, the last
// one handed to `save`).
std::string Document(std::initializer_list<const char*> path,
                     const std::function<void(pugi::xml_node)>& save) {
  pugi::xml_document doc;
  xml::StartDocument(doc);
  pugi::xml_node node = doc;
  // Each new child becomes the parent of the next name: "KORUN_INPUTS", "COURSE_LIST", "COURSE"
  // make three nested elements, and `save` fills the innermost.
  for (const char* name : path) node = node.append_child(name);
  save(node);
  return xml::Serialize(doc, false);
}

// One loader under test, with a document it accepts. `load` turns what was loaded into text, so
// unrelated classes can be compared in the same way.
struct KindCase {
  const char* name;
  std::string document;
  // Children of the root are records whatever their kind (every child node
  // is read as one): instructions go one level further down.
  bool records_at_root;
  // Loads the file and describes what was loaded.
  std::function<std::string(const std::string& path)> load;
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter. Without it a
// KindCase, having no stream operator, would be dumped as raw bytes.
void PrintTo(const KindCase& kind, std::ostream* out) { *out << kind.name; }

// Runs before the test bodies, while gtest expands the parameters, so the corpus files are read
// then. A new entry's `load` has to report every field that matters: one left out of the text can
// change unnoticed.
std::vector<KindCase> Kinds() {
  return {
      {"Preferences", CorpusDocument("pref.xml"), false,
       [](const std::string& path) {
         Preferences p;
         // EXPECT, not ASSERT, here and in the other entries: a fatal assertion returns without a
         // value, which does not compile in a lambda that returns a string.
         EXPECT_TRUE(p.Load(path));
         return Saved([&](pugi::xml_node n) { p.SaveToXMLNode(n); });
       }},
      {"TextBooks", CorpusDocument("textbooks.xml"), true,
       [](const std::string& path) {
         TextBooks b;
         EXPECT_TRUE(b.Load(path));
         return Saved([&](pugi::xml_node n) { b.SaveToXMLNode(n); });
       }},
      {"Objectives", CorpusDocument("objectives.xml"), true,
       [](const std::string& path) {
         Objectives o;
         EXPECT_TRUE(o.Load(path, Variant::Null()));
         return Saved([&](pugi::xml_node n) { o.SaveToXMLNode(n); });
       }},
      {"TaskPool", CorpusDocument("taskpool.xml"), true,
       [](const std::string& path) {
         TaskPool t;
         EXPECT_TRUE(t.Load(path, Variant::Null()));
         return Saved([&](pugi::xml_node n) { t.SaveToXMLNode(n); });
       }},
      {"Courses", CorpusDocument("courses.xml"), false,
       [](const std::string& path) {
         Courses c;
         EXPECT_TRUE(c.Load(path, Variant::Null()));
         return Saved([&](pugi::xml_node n) { c.SaveToXMLNode(n); });
       }},
      {"QuestionPool", CorpusDocument("questionpool.xml"), true,
       [](const std::string& path) {
         QuestionPool q;
         EXPECT_TRUE(q.Load(path, Variant::Null(), Variant::Null()));
         return Saved([&](pugi::xml_node n) { q.SaveToXMLNode(n); });
       }},
      {"Exam", CorpusDocument("exam.xml"), false,
       [](const std::string& path) {
         Exam e;
         EXPECT_TRUE(e.Load(path, Variant::Null()));
         return Saved([&](pugi::xml_node n) { e.SaveToXMLNode(n); });
       }},
      {"ExamInfo", CorpusDocument("exam.xml"), false,
       [](const std::string& path) {
         ExamInfo info;
         // LoadValues takes folder and file name apart. parent_path() drops the final slash, so it
         // is put back: /tmp/d/plain_qvxm.xml goes in as /tmp/d/ and plain_qvxm.xml.
         const std::filesystem::path p(path);
         EXPECT_TRUE(info.LoadValues(p.parent_path().string() + "/", p.filename().string()));
         return info.Title + "|" + DoubleText(info.PctCorrect) + "|" + info.FirstQuestionID;
       }},
      {"TitleFilename", CorpusDocument("exam.xml"), false,
       [](const std::string& path) {
         TitleFilename t;
         const std::filesystem::path p(path);
         EXPECT_TRUE(t.LoadValues(p.parent_path().string() + "/", p.filename().string()));
         return t.Title;
       }},
      {"Students", CorpusDocument("students.xml"), true,
       [](const std::string& path) {
         Students s;
         EXPECT_TRUE(s.Load(path, Variant::Null()));
         return Saved([&](pugi::xml_node n) { s.SaveToXMLNode(n, Variant::Null()); });
       }},
      {"LiveExResults",
       "<liveResults ID=\"L1\" completionDate=\"5/1/2026\"><title>Live</title><studentID>s1</studentID>"
       "<score correct=\"1\" attempts=\"2\">1</score><score correct=\"0\">2</score></liveResults>",
       false,
       [](const std::string& path) {
         LiveExResults r;
         EXPECT_TRUE(r.Load(path));
         return Saved([&](pugi::xml_node n) { r.SaveToXMLNode(n); });
       }},
      {"Lesson",
       "<lesson><title>L</title><lessonType>1</lessonType><taskList><taskRef>T1</taskRef><taskRef>T2</"
       "taskRef>"
       "</taskList><lessonAssignment><lessonRef>x_qvl.xml</lessonRef><classRef>7</classRef></"
       "lessonAssignment>"
       "</lesson>",
       false,
       [](const std::string& path) {
         Lesson l;
         EXPECT_TRUE(l.Load(path, Variant::Null()));
         return Saved([&](pugi::xml_node n) { l.SaveToXMLNode(n); });
       }},
      {"ModuleDiscManager",
       "<modules><module name=\"a\" file=\"a.xml\"/><module name=\"b\" file=\"b.xml\"/></modules>", false,
       [](const std::string& path) {
         ModuleDiscManager m;
         EXPECT_TRUE(m.LoadConfigFile(path));
         std::string out;
         for (const auto& [name, file] : *m.moduleHash()) out += name + "=" + file + ";";
         return out;
       }},
      {"VellardLiveEx",
       Document({"KORUN_INPUTS"},
                [](pugi::xml_node n) {
                  // The class writes its own input, so the element names it uses need not be
                  // repeated here. StudentID is not set but is part of the description below, so a
                  // value wrongly picked up for it would show.
                  VellardLiveEx v;
                  v.SubmitHost = "http://host/submit";
                  v.SubmitBackupHost = "http://backup/submit";
                  v.ExamID = "X1";
                  v.SaveToXMLNode(n);
                }),
       false,
       [](const std::string& path) {
         VellardLiveEx v;
         EXPECT_TRUE(v.Load(path));
         return v.SubmitHost + "|" + v.SubmitBackupHost + "|" + v.ExamID + "|" + v.StudentID;
       }},
      {"VellardExam",
       Document({"KORUN_INPUTS", "COURSE_LIST", "COURSE"},
                [](pugi::xml_node n) {
                  // The save is handed COURSE itself, while the load gets the whole file and has
                  // to come down through COURSE_LIST. Both of these levels get an instruction in
                  // the way.
                  VellardExam v;
                  v.SubmitHost = "http://host/submit";
                  v.theExam()->Title = "Final";
                  v.SaveToXMLNode(n);
                }),
       false,
       [](const std::string& path) {
         VellardExam v;
         EXPECT_TRUE(v.Load(path, Variant::Null()));
         return Saved([&](pugi::xml_node n) { v.SaveToXMLNode(n); });
       }},
      {"VellardLesson",
       Document({"KORUN_INPUTS", "COURSE_LIST", "COURSE"},
                [](pugi::xml_node n) {
                  VellardLesson v;
                  v.SubmitHost = "http://host/submit";
                  v.theLesson()->Title = "Lesson";
                  v.SaveToXMLNode(n);
                }),
       false,
       [](const std::string& path) {
         VellardLesson v;
         EXPECT_TRUE(v.Load(path, Variant::Null()));
         return Saved([&](pugi::xml_node n) { v.SaveToXMLNode(n); });
       }},
  };
}

// The document with a processing instruction before every element below
// the root (below the root's children when those are records) that is not
// part of a text, named as the element and holding what the element does not.
std::string Shadowed(const KindCase& kind, int* added) {
  pugi::xml_document doc;
  EXPECT_TRUE(xml::Parse(doc, kind.document)) << kind.name;
  // Elements are gathered first and instructions inserted afterwards, so the walk never runs over
  // a tree that is changing under it.
  std::vector<pugi::xml_node> elements;
  *added = 0;
  std::vector<std::pair<pugi::xml_node, int>> todo = {{doc.document_element(), 0}};
  while (!todo.empty()) {
    // A copy, not a reference: pop_back() destroys the stack entry.
    auto [node, depth] = todo.back();
    todo.pop_back();
    // The root has depth 0. In the LiveExResults document title, studentID and both score elements
    // have depth 1, so four instructions are added. With records at the root, insertion starts one
    // level lower, but the records are still walked for their children.
    const int from = kind.records_at_root ? 2 : 1;
    if (depth >= from) elements.push_back(node);
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) todo.emplace_back(c, depth + 1);
  }
  for (pugi::xml_node e : elements) {
    // Markup inside text (a question's text) is text, instructions and all.
    bool mixed = false;
    // A text node anywhere among the siblings counts, also one after `e`. Instructions inserted in
    // earlier passes are not text nodes and do not affect the result.
    for (pugi::xml_node c = e.parent().first_child(); c; c = c.next_sibling())
      mixed = mixed || c.type() == pugi::node_pcdata;
    if (mixed) continue;
    // Directly before the element, so a search by name in document order meets the instruction
    // first. Behind it, the instruction would go unnoticed by a lookup that stops at the first
    // match.
    pugi::xml_node pi = e.parent().insert_child_before(pugi::node_pi, e);
    pi.set_name(e.name());
    pi.set_value("9 http://elsewhere/");
    ++*added;
  }
  return xml::Serialize(doc, false);
}

// gtest reports the parameterised tests as Documents/ElementLookupTest, so the plain TEST cases
// below can use the same suite name without sharing this fixture.
class ElementLookupTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(ElementLookupTest, InstructionsNamedAsElementsChangeNothing) {
  const KindCase& kind = GetParam();
  TempDir dir;
  WriteBytes(dir.File("plain_qvxm.xml"), kind.document);
  const std::string plain = kind.load(dir.File("plain_qvxm.xml"));
  int added = 0;
  const std::string shadowed = Shadowed(kind, &added);
  // Keeps the comparison from passing for nothing: with no instruction inserted, both files would
  // hold the same document.
  ASSERT_GT(added, 1) << shadowed;
  WriteBytes(dir.File("shadowed_qvxm.xml"), shadowed);
  EXPECT_EQ(kind.load(dir.File("shadowed_qvxm.xml")), plain) << shadowed;
}

// ValuesIn copies the cases, so the vector returned by Kinds() may go away.
INSTANTIATE_TEST_SUITE_P(Documents, ElementLookupTest, ::testing::ValuesIn(Kinds()), ParamName());

TEST(ElementLookupTest, AnInstructionIsNoScoreAndNoSubmitHost) {
  TempDir dir;
  // No element of either name exists here, so the score list has to stay empty and the title
  // blank.
  WriteBytes(dir.File("r.xml"), "<liveResults ID=\"L1\"><?score 9?><?title T?></liveResults>");
  LiveExResults results;
  ASSERT_TRUE(results.Load(dir.File("r.xml")));
  EXPECT_EQ(results.Scores()->Count(), 0);
  EXPECT_EQ(results.Title, "");

  WriteBytes(dir.File("live.xml"),
             "<KORUN_INPUTS><?SUBMIT_HOST_V3 http://evil/?><liveExercise><?id X?>"
             "</liveExercise></KORUN_INPUTS>");
  VellardLiveEx live;
  // Set beforehand to tell a host that was left alone from one that was cleared. Load succeeds
  // without a SUBMIT_HOST_V3 element and keeps this value.
  live.SubmitHost = "http://kept/";
  ASSERT_TRUE(live.Load(dir.File("live.xml")));
  EXPECT_EQ(live.SubmitHost, "http://kept/");
  EXPECT_EQ(live.ExamID, "");
}

TEST(ElementLookupTest, TheScannerFindsElementsOnly) {
  pugi::xml_document doc;
  ASSERT_TRUE(xml::Parse(doc, "<r><?a 1?><!--a--><a>2</a><?a 3?><b/><a>4</a></r>"));
  const pugi::xml_node r = doc.document_element();
  EXPECT_EQ(xml::Text(xml::FirstElement(r, "a")), "2");
  // An instruction named `a` and an element `b` lie between the two matches; the step passes over
  // both.
  EXPECT_EQ(xml::Text(xml::NextElement(xml::FirstElement(r, "a"), "a")), "4");
  std::string seen;
  for (pugi::xml_node a : xml::Elements(r, "a")) seen += xml::Text(a);
  EXPECT_EQ(seen, "24");
  EXPECT_FALSE(xml::FirstElement(r, "c"));
  // A null parent is allowed and finds nothing, so lookups can be chained without a check after
  // each step.
  EXPECT_FALSE(xml::FirstElement(pugi::xml_node(), "a"));
  EXPECT_EQ(xml::FirstElement(doc, "r"), r);
  std::string text;
  EXPECT_FALSE(xml::ReadText(xml::FirstElement(r, "b"), "a", text));
  // Slots follow the order of the names given, so c[0] belongs to `a` and holds the first element
  // of that name.
  const xml::Children<1> c(r, {"a"});
  EXPECT_EQ(xml::Text(c[0]), "2");
}

}  // namespace
}  // namespace quorl

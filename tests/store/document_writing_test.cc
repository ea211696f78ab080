// Every class writes only documents a conforming parser accepts: a text XML
// cannot hold makes Save and SaveToXMLNode raise before anything is stored,
// and a null node is refused by LoadFromXMLNode and SaveToXMLNode alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/quorl.h"
#include "support/error_assert.h"
#include "support/temp_dir.h"
#include "support/xml_texts.h"

namespace quorl {
namespace {

// One class with its two node operations. The name is more than a label: the null-node test builds
// the expected error source from it, so it must spell the class exactly as the raised error does.
struct NodeCase {
  const char* name;
  // May be empty, as it is for Task. An empty std::function tests false, which lets the loop skip
  // it; calling it would throw std::bad_function_call.
  std::function<void(pugi::xml_node)> load;
  std::function<void(pugi::xml_node)> save;
};

// Each lambda works on a fresh temporary object, so no case sees state left by another. The
// arguments besides the node are fillers (null variants, empty strings, made-up file names),
// because a null node has to be refused whatever they hold. A class added here is covered by the
// null-node test without further code.
std::vector<NodeCase> EveryClass() {
  return {
      {"TextBook", [](pugi::xml_node n) { TextBook().LoadFromXMLNode(n); },
       [](pugi::xml_node n) { TextBook().SaveToXMLNode(n); }},
      {"TextBooks", [](pugi::xml_node n) { TextBooks().LoadFromXMLNode(n); },
       [](pugi::xml_node n) { TextBooks().SaveToXMLNode(n); }},
      {"Reference", [](pugi::xml_node n) { Reference().LoadFromXMLNode(n, Variant::Null()); },
       [](pugi::xml_node n) { Reference().SaveToXMLNode(n); }},
      {"Objective", [](pugi::xml_node n) { Objective().LoadFromXMLNode(n, Variant::Null()); },
       [](pugi::xml_node n) { Objective().SaveToXMLNode(n); }},
      {"Objectives", [](pugi::xml_node n) { Objectives().LoadFromXMLNode(n, Variant::Null()); },
       [](pugi::xml_node n) { Objectives().SaveToXMLNode(n); }},
      {"Task", nullptr, [](pugi::xml_node n) { Task().SaveToXMLNode(n); }},
      {"TaskPool", [](pugi::xml_node n) { TaskPool().LoadFromXMLNode(n, Variant::Null()); },
       [](pugi::xml_node n) { TaskPool().SaveToXMLNode(n); }},
      {"CourseSection", [](pugi::xml_node n) { CourseSection().LoadFromXMLNode(n); },
       [](pugi::xml_node n) { CourseSection().SaveToXMLNode(n); }},
      {"Course", [](pugi::xml_node n) { Course().LoadFromXMLNode(n, Variant::Null()); },
       [](pugi::xml_node n) { Course().SaveToXMLNode(n); }},
      {"Courses", [](pugi::xml_node n) { Courses().LoadFromXMLNode(n, Variant::Null()); },
       [](pugi::xml_node n) { Courses().SaveToXMLNode(n); }},
      {"Preferences", [](pugi::xml_node n) { Preferences().LoadFromXMLNode(n); },
       [](pugi::xml_node n) { Preferences().SaveToXMLNode(n); }},
      {"QuestionPool",
       [](pugi::xml_node n) { QuestionPool().LoadFromXMLNode(n, Variant::Null(), Variant::Null()); },
       [](pugi::xml_node n) { QuestionPool().SaveToXMLNode(n); }},
      {"ExamAssignment", [](pugi::xml_node n) { ExamAssignment().LoadFromXMLNode(n); },
       [](pugi::xml_node n) { ExamAssignment().SaveToXMLNode(n); }},
      {"Exam", [](pugi::xml_node n) { Exam().LoadFromXMLNode(n, Variant::Null(), "e_qvxm.xml"); },
       [](pugi::xml_node n) { Exam().SaveToXMLNode(n); }},
      {"LessonAssignment", [](pugi::xml_node n) { LessonAssignment().LoadFromXMLNode(n); },
       [](pugi::xml_node n) { LessonAssignment().SaveToXMLNode(n); }},
      {"Lesson", [](pugi::xml_node n) { Lesson().LoadFromXMLNode(n, Variant::Null(), "l.xml"); },
       [](pugi::xml_node n) { Lesson().SaveToXMLNode(n); }},
      {"Tutorial",
       [](pugi::xml_node n) {
         std::string save_dir;
         Tutorial().LoadFromXMLNode(n, Variant::Null(), Variant::Null(), Variant::Null(), save_dir);
       },
       [](pugi::xml_node n) { Tutorial().SaveToXMLNode(n); }},
      {"Student", [](pugi::xml_node n) { Student().LoadFromXMLNode(n, Variant::Null()); },
       [](pugi::xml_node n) { Student().SaveToXMLNode(n, n, Variant::Null()); }},
      {"Students", [](pugi::xml_node n) { Students().LoadFromXMLNode(n, Variant::Null()); },
       [](pugi::xml_node n) { Students().SaveToXMLNode(n, Variant::Null()); }},
      {"LiveExResults", [](pugi::xml_node n) { LiveExResults().LoadFromXMLNode(n, "r.xml"); },
       [](pugi::xml_node n) { LiveExResults().SaveToXMLNode(n); }},
      {"VellardExam", [](pugi::xml_node n) { VellardExam().LoadFromXMLNode(n, Variant::Null(), ""); },
       [](pugi::xml_node n) { VellardExam().SaveToXMLNode(n); }},
      {"VellardLesson", [](pugi::xml_node n) { VellardLesson().LoadFromXMLNode(n, Variant::Null(), ""); },
       [](pugi::xml_node n) { VellardLesson().SaveToXMLNode(n); }},
      {"VellardLiveEx", [](pugi::xml_node n) { VellardLiveEx().LoadFromXMLNode(n); },
       [](pugi::xml_node n) { VellardLiveEx().SaveToXMLNode(n); }},
  };
}

// Pins both the error number and its source. For the TextBook case the two expected sources are
// "TextBook.LoadFromXMLNode" and "TextBook.SaveToXMLNode".
TEST(DocumentNodeTest, EveryClassRefusesANullNode) {
  for (const NodeCase& c : EveryClass()) {
    SCOPED_TRACE(c.name);
    const std::string load = std::string(c.name) + ".LoadFromXMLNode";
    const std::string save = std::string(c.name) + ".SaveToXMLNode";
    // A default-constructed pugi::xml_node refers to no node at all, which is the null node meant
    // here; an element without children would not do.
    if (c.load) EXPECT_QUORL_ERROR(c.load(pugi::xml_node()), errc::kObjectNotSet, load, "");
    EXPECT_QUORL_ERROR(c.save(pugi::xml_node()), errc::kObjectNotSet, save, "");
  }
}

// Sets fields first and looks at them after the error, so it fails if LoadFromXMLNode resets the
// object before it checks the node.
TEST(DocumentNodeTest, PreferencesKeepTheirFieldsWhenGivenANullNode) {
  Preferences p;
  p.TimeLimit = 45;
  p.SetPassword("secret");
  EXPECT_QUORL_ERROR(p.LoadFromXMLNode(pugi::xml_node()), errc::kObjectNotSet, "", "");
  EXPECT_EQ(p.TimeLimit, 45);
  EXPECT_TRUE(p.hasPassword);
}

// A saveable object of one class with `text` in one of its texts, and the
// file name its Save takes.
struct SaveCase {
  const char* name;
  // Joined to the test's temporary folder. The names differ from case to case, so documents of
  // several classes can share one folder without overwriting each other.
  const char* file;
  // Builds the object, stores the text in it and returns what Save returns; an error raised by
  // Save passes through to the caller.
  std::function<bool(const std::string& text, const std::string& file)> save;
};

// Every case puts the text into one field and sets little beyond the IDs that serve as collection
// keys. The field often sits below the saved object, so the check on texts has to reach nested
// items and not just the root's own fields. Both save tests below run over this list.
std::vector<SaveCase> EverySave() {
  return {
      {"TextBooks", "books.xml",
       [](const std::string& text, const std::string& file) {
         TextBooks books;
         auto book = std::make_shared<TextBook>();
         book->ID = "B1";
         book->Title = text;
         books.Items()->Add(book, book->ID);
         return books.Save(file);
       }},
      {"Objectives", "objectives.xml",
       [](const std::string& text, const std::string& file) {
         Objectives objectives;
         auto o = std::make_shared<Objective>();
         o->ID = "O1";
         o->Label = text;
         objectives.Items()->Add(o, o->ID);
         return objectives.Save(file);
       }},
      {"TaskPool", "tasks.xml",
       [](const std::string& text, const std::string& file) {
         TaskPool pool;
         auto task = std::make_shared<Task>();
         task->ID = "T1";
         task->SetObjectiveID("O1");
         task->BaseHREF = text;
         pool.Tasks()->Add(task, task->ID);
         return pool.Save(file);
       }},
      {"Courses", "courses.xml",
       [](const std::string& text, const std::string& file) {
         Courses courses;
         // AddCourse hands back the ID of the new course, which is also its key in Items(), so the
         // section can be added to that course.
         const std::string id = courses.AddCourse("C");
         courses.Items()->Item(id)->AddSection(Variant(text));
         return courses.Save(file);
       }},
      {"QuestionPool", "pool.xml",
       [](const std::string& text, const std::string& file) {
         QuestionPool pool;
         auto q = std::make_shared<Question>();
         q->ID = "Q1";
         // The text lies two levels down, as an answer of a question of the pool.
         q->Answers()->Add(text);
         pool.Questions()->Add(q, q->ID);
         return pool.Save(file);
       }},
      {"Preferences", "prefs.xml",
       [](const std::string& text, const std::string& file) {
         Preferences p;
         // This field takes free text; Save has to write it even when it is no date, as the
         // well-formedness test relies on.
         p.StartDate = text;
         return p.Save(file);
       }},
      {"Exam", "exam_qvxm.xml",
       [](const std::string& text, const std::string& file) {
         Exam exam;
         exam.Title = text;
         return exam.Save(file);
       }},
      {"Students", "students.xml",
       [](const std::string& text, const std::string& file) {
         Students students;
         auto s = std::make_shared<Student>();
         // Set before the Add below, which reads StudentID() back to use it as the key.
         s->SetStudentID("S1");
         s->SetUserName("u1");
         s->SetLastName(text);
         students.Items()->Add(s, s->StudentID());
         return students.Save(file, Variant::Null());
       }},
      {"Lesson", "lesson.xml",
       [](const std::string& text, const std::string& file) {
         Lesson lesson;
         lesson.Title = text;
         return lesson.Save(file);
       }},
      {"LiveExResults", "results.xml",
       [](const std::string& text, const std::string& file) {
         LiveExResults results;
         results.Title = text;
         return results.Save(file);
       }},
      {"VellardLiveEx", "vellard.xml",
       [](const std::string& text, const std::string& file) {
         VellardLiveEx v;
         v.CourseID = text;
         return v.Save(file);
       }},
  };
}

// Runs every class against every unstorable text. The error alone is not enough: the file already
// at that path must survive, so the refusal has to come before the file is replaced.
TEST(DocumentSaveTest, TextXmlCannotHoldIsRefusedAndTheStoredDocumentStays) {
  TempDir dir;
  for (const SaveCase& c : EverySave()) {
    const std::string file = dir.File(c.file);
    // A marker no Save would produce, so a rewritten, emptied or half-written file shows up in the
    // comparison below. It is written once per class, since a refused save must leave it in place
    // for the next text.
    platform::WriteFileAtomic(file, "old");
    for (const auto& bad : UnstorableTexts()) {
      SCOPED_TRACE(std::string(c.name) + " with " + bad.name);
      EXPECT_QUORL_ERROR(c.save(bad.text, file), errc::kInvalidArgument, "", "");
      // A missing file reads as an empty text here and fails the comparison too, so a save that
      // removed the old document is also caught.
      EXPECT_EQ(platform::ReadFile(file).value_or(""), "old");
    }
  }
}

TEST(DocumentSaveTest, EverySavedDocumentIsWellFormed) {
  TempDir dir;
  // The library's own conforming reader, and xmllint (scripts/deps.sh
  // installs it) as an outside judge.
  const bool have_xmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
  // An expectation and not an assertion: without xmllint the test fails, but the loop still checks
  // each document with the library's own reader.
  EXPECT_TRUE(have_xmllint) << "xmllint is missing: run scripts/deps.sh";
  for (const SaveCase& c : EverySave()) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(c.file);
    // The added tail holds the characters that have a meaning in markup, and "]]>", which XML does
    // not allow literally in character data; Save must escape them. This is an assertion because
    // the checks below need the file to exist.
    ASSERT_TRUE(c.save(EveryStorableCharacter() + "&<>\"']]>", file));
    pugi::xml_document doc;
    EXPECT_TRUE(xml::ParseFile(doc, file));
    if (have_xmllint) {
      // The single quotes keep the shell from splitting or expanding the path. With --noout
      // xmllint only parses, and its complaints are discarded because the exit status gives the
      // verdict.
      const std::string command = "xmllint --noout '" + file + "' 2>/dev/null";
      // std::system returns the status of the shell command, and 0 means that xmllint ran and
      // accepted the document.
      EXPECT_EQ(std::system(command.c_str()), 0);
    }
  }
}

}  // namespace
}  // namespace quorl

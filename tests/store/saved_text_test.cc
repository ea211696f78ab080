// Classes whose Save writes its document text straight from the data: the
// text is byte for byte what the serializer makes of the DOM their
// SaveToXMLNode builds, indented in a file and raw in a request; a text XML
// cannot hold raises from the class's own source before anything is stored,
// and SaveToXMLNode then leaves the caller's element as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/quorl.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/xml_texts.h"

namespace quorl {
namespace {

// One class: `save` saves an object that holds `text` in every text it
// writes (null for a class without a Save of its own); `fill` writes the same object's document under `node`
// (the DOM the text must match), placed at `path` ("a/b/c": nested elements) of a fresh document.
struct TextCase {
  // Shown in the trace only; the error source a row expects stands on its own in save_source.
  const char* name;
  // Joined to the temporary directory for a file save and to the server address for a request. It
  // is empty where save is null, and is not read then.
  const char* file;
  const char* path;
  // The target is a file path or a server address. The tests ignore the returned bool and judge by
  // what was stored or sent.
  std::function<bool(const std::string& text, const std::string& target)> save;
  std::function<void(const std::string& text, pugi::xml_node node)> fill;
  // The source the error must carry when save refuses a text. Null in the rows whose save is null.
  const char* save_source;
  const char* fill_source;  // null: `fill` is no SaveToXMLNode of the class
};

// Puts the text into the start date, the delay date and the encrypted password, and fixed values
// into the rest. The save side and the DOM side are both filled here, so a difference between
// their documents comes from the writing and not from the data.
void FillPreferences(Preferences& p, const std::string& text) {
  p.StudentLoginRequired = true;
  p.QuestionRetakeAllowed = false;
  p.QuestionRetakeCount = 3;
  p.DetailedFeedback = false;
  p.TimeLimit = -5;
  p.RandomQuestionOrder = true;
  p.RandomQuestionLimit = 7;
  p.Inherited = false;
  p.StartDate = text;
  // A lone space is not empty, so this field holds white space whichever text the row is run with.
  p.EndDate = " ";
  p.EnableRef = false;
  p.EnablePause = false;
  p.DelayExamResultsDate = text;
  p.SetEncryptedPasswordProp(text);
}

// Builds a new object on each call, so nothing a save does to its object can reach the one the DOM
// is built from.
std::shared_ptr<Preferences> MakePreferences(const std::string& text) {
  auto p = std::make_shared<Preferences>();
  FillPreferences(*p, text);
  return p;
}

// Fills an exam with its preferences, three questions and two assignments. The late cases rely on
// there being exactly three questions, because they replace a text in Item(3).
std::shared_ptr<Exam> MakeExam(const std::string& text) {
  auto exam = std::make_shared<Exam>();
  exam->ExamID = text;
  exam->ExternalID = text;
  exam->CurrentQuestion = -3;
  exam->TimeExpired = 12;
  exam->CompletionDate = text;
  exam->Started = true;
  // Needs 17 significant digits, so a writer that rounds sooner than the DOM side gives a
  // different document.
  exam->PctCorrect = 66.666666666666671;
  exam->IsChallenge = true;
  exam->Title = text;
  exam->Source = 2;
  exam->StudentID = text;
  FillPreferences(*exam->Prefs(), text);
  for (const char* id : {"q1", "q2", "q3"}) {
    auto q = std::make_shared<Question>();
    // The prefix keeps the three IDs, which are also the collection keys, distinct and not empty
    // for every text: with an empty text they are q1, q2 and q3.
    q->ID = id + text;
    q->Correct = 1;
    q->Attempts = -2;
    q->Points = 4;
    // id[1] is the digit, so q2 alone keeps the remediation it was constructed with, between two
    // questions that have the text.
    if (id[1] != '2') q->Remediation = text;
    exam->Questions()->Add(q, q->ID);
  }
  auto assignment = std::make_shared<ExamAssignment>();
  assignment->ExamFileName = text;  // never written inside an exam
  assignment->CourseID = text;
  assignment->SectionID = text;
  exam->ExamAssignments()->Add(assignment);
  // The second assignment stays as constructed, so one exam shows both a filled and an unfilled
  // entry.
  exam->ExamAssignments()->Add(std::make_shared<ExamAssignment>());
  return exam;
}

// Makes three records whose file names are a fixed one, the text and an empty one. The late case
// for exam lists replaces the third name.
std::shared_ptr<ExamList> MakeExamList(const std::string& text) {
  auto list = std::make_shared<ExamList>();
  list->Title = text;
  FillPreferences(*list->Prefs(), text);
  int n = 0;
  for (const std::string& name : {std::string("a_qvxm.xml"), text, std::string()}) {
    auto record = std::make_shared<TitleFilename>();
    // The title is also the key and comes from the counter. With an empty text the second and
    // third file names are both empty, yet their keys are still "exam 2" and "exam 3".
    record->Title = "exam " + std::to_string(++n);
    record->filename = name;
    list->Exams()->Add(record, record->Title);
  }
  return list;
}

// Gives the lesson two tasks and two assignments, one of each left partly or wholly as
// constructed, so set and unset values are written in the same document.
std::shared_ptr<Lesson> MakeLesson(const std::string& text) {
  auto lesson = std::make_shared<Lesson>();
  lesson->LessonID = text;
  lesson->ExternalID = text;
  lesson->Title = text;
  lesson->Source = 3;
  auto dated = std::make_shared<Task>();
  dated->ID = text;
  dated->CompletionDate = Date::FromParts(2026, 12, 18, 9, 30, 0);
  lesson->Tasks()->Add(dated, "k1");
  auto open = std::make_shared<Task>();
  // The suffix keeps this ID from being empty when the text is, while the first task's ID is then
  // empty. No completion date is set here.
  open->ID = text + "2";
  lesson->Tasks()->Add(open, "k2");
  auto assignment = std::make_shared<LessonAssignment>();
  assignment->CourseID = text;
  assignment->SectionID = text;
  lesson->LessonAssignments()->Add(assignment);
  lesson->LessonAssignments()->Add(std::make_shared<LessonAssignment>());
  return lesson;
}

// Type and spacer are parameters so that the rows can differ: the menu uses TutorialSingle with a
// spacer, the Tutorial row TutorialNoExpand without one. The lessons inside get a file name and
// nothing else.
std::shared_ptr<Tutorial> MakeTutorial(const std::string& text, TutorialTypes type, bool spacer) {
  auto tutorial = std::make_shared<Tutorial>();
  tutorial->Title = text;
  tutorial->TutorialType = type;
  tutorial->Spacer = spacer;
  for (const std::string& name : {text, std::string("b_qvl.xml")}) {
    auto lesson = std::make_shared<Lesson>();
    lesson->LessonFilename = name;
    tutorial->Lessons()->Add(lesson);
  }
  return tutorial;
}

std::shared_ptr<LessonMenu> MakeMenu(const std::string& text) {
  auto menu = std::make_shared<LessonMenu>();
  menu->Title = text;
  menu->Tutorials()->Add(MakeTutorial(text, TutorialTypes::TutorialSingle, true));
  // A tutorial left as constructed follows the filled one, so the menu must also write an entry
  // for which nothing was set.
  menu->Tutorials()->Add(std::make_shared<Tutorial>());
  return menu;
}

std::shared_ptr<LiveExResults> MakeResults(const std::string& text) {
  auto results = std::make_shared<LiveExResults>();
  results->ExamID = text;
  results->CompletionDate = text;
  results->Title = text;
  results->StudentID = text;
  auto right = std::make_shared<LiveExScore>();
  right->ID = text;
  right->Correct = true;
  right->Attempts = 2;
  results->Scores()->Add(right, "k1");
  auto wrong = std::make_shared<LiveExScore>();
  // Only the ID is set; Correct and Attempts keep the values they were constructed with, unlike in
  // the first score.
  wrong->ID = "7";
  results->Scores()->Add(wrong, "k2");
  return results;
}

std::shared_ptr<VellardLiveEx> MakeLiveEx(const std::string& text) {
  auto record = std::make_shared<VellardLiveEx>();
  record->SubmitHost = text;
  record->SubmitBackupHost = text;
  record->ExamID = text;
  record->CourseID = text;
  record->StudentID = text;
  record->assignmentID = text;
  // A binary double holds 87.5 exactly, so no rounding enters the text of this score.
  record->Score = 87.5;
  return record;
}

// Takes the base record by reference, so the lesson record and the exam record get the same course
// texts from one place.
void FillCourseItems(CourseRecord& record, const std::string& text) {
  record.CourseID = text;
  record.courseName = text;
  record.SubmitHost = text;
  record.SubmitBackupHost = text;
  record.CurrentLocation = text;
  record.StudentID = text;
  record.StudentFirstName = text;
  record.StudentLastName = text;
  record.InstructorFirstName = text;
  record.InstructorLastName = text;
  record.InstructorHost = text;
}

std::shared_ptr<VellardLesson> MakeVellardLesson(const std::string& text) {
  auto record = std::make_shared<VellardLesson>();
  FillCourseItems(*record, text);
  // The whole lesson from MakeLesson goes inside the record, so the text is met both in the course
  // items and in the nested document.
  record->SettheLesson(MakeLesson(text));
  return record;
}

std::shared_ptr<VellardExam> MakeVellardExam(const std::string& text) {
  auto record = std::make_shared<VellardExam>();
  FillCourseItems(*record, text);
  record->SettheExam(MakeExam(text));
  return record;
}

std::vector<TextCase> TextCases() {
  return {
      {"Preferences", "p.xml", "pref",
       [](const std::string& text, const std::string& target) { return MakePreferences(text)->Save(target); },
       [](const std::string& text, pugi::xml_node node) { MakePreferences(text)->SaveToXMLNode(node); },
       "Preferences.Save", "Preferences.SaveToXMLNode"},
      {"Exam", "e_qvxm.xml", "exam",
       [](const std::string& text, const std::string& target) { return MakeExam(text)->Save(target); },
       [](const std::string& text, pugi::xml_node node) { MakeExam(text)->SaveToXMLNode(node); }, "Exam.Save",
       "Exam.SaveToXMLNode"},
      // An exam list has no SaveToXMLNode: its DOM is the title, what the
      // preference set's SaveToXMLNode writes, and a file name per record.
      {"ExamList", "l_qvxl.xml", "examList",
       [](const std::string& text, const std::string& target) { return MakeExamList(text)->Save(target); },
       [](const std::string& text, pugi::xml_node node) {
         auto list = MakeExamList(text);
         xml::DomWriter w(node);
         w.Leaf("title", list->Title);
         w.Open("pref");
         list->Prefs()->SaveToXMLNode(w.Node());
         w.Close("pref");
         for (const auto& record : *list->Exams()) w.Leaf("examFile", record->filename);
       },
       "ExamList.Save", nullptr},
      {"ExamAssignment", "", "examAssignment", nullptr,
       [](const std::string& text, pugi::xml_node node) {
         ExamAssignment assignment;
         assignment.ExamFileName = text;
         assignment.CourseID = text;
         assignment.SectionID = text;
         assignment.SaveToXMLNode(node);
       },
       nullptr, "ExamAssignment.SaveToXMLNode"},
      {"Lesson", "l_qvl.xml", "lesson",
       [](const std::string& text, const std::string& target) { return MakeLesson(text)->Save(target); },
       [](const std::string& text, pugi::xml_node node) { MakeLesson(text)->SaveToXMLNode(node); },
       "Lesson.Save", "Lesson.SaveToXMLNode"},
      // A menu has no SaveToXMLNode: its DOM is the title, and the list of
      // what each tutorial's SaveToXMLNode writes.
      {"LessonMenu", "m_lm.xml", "lessonMenu",
       [](const std::string& text, const std::string& target) { return MakeMenu(text)->Save(target); },
       [](const std::string& text, pugi::xml_node node) {
         auto menu = MakeMenu(text);
         xml::DomWriter(node).Leaf("title", menu->Title);
         pugi::xml_node list = node.append_child("tutorialList");
         for (const auto& tutorial : *menu->Tutorials())
           tutorial->SaveToXMLNode(list.append_child("tutorial"));
       },
       "LessonMenu.Save", nullptr},
      {"LiveExResults", "r.xml", "liveResults",
       [](const std::string& text, const std::string& target) { return MakeResults(text)->Save(target); },
       [](const std::string& text, pugi::xml_node node) { MakeResults(text)->SaveToXMLNode(node); },
       "LiveExResults.Save", "LiveExResults.SaveToXMLNode"},
      {"VellardLiveEx", "v.xml", "KORUN_INPUTS",
       [](const std::string& text, const std::string& target) { return MakeLiveEx(text)->Save(target); },
       [](const std::string& text, pugi::xml_node node) { MakeLiveEx(text)->SaveToXMLNode(node); },
       "VellardLiveEx.Save", "VellardLiveEx.SaveToXMLNode"},
      {"VellardLesson", "vl.xml", "KORUN_INPUTS/COURSE_LIST/COURSE",
       [](const std::string& text, const std::string& target) {
         return MakeVellardLesson(text)->Save(target);
       },
       [](const std::string& text, pugi::xml_node node) { MakeVellardLesson(text)->SaveToXMLNode(node); },
       "VellardLesson.Save", "VellardLesson.SaveToXMLNode"},
      {"VellardExam", "ve.xml", "KORUN_INPUTS/COURSE_LIST/COURSE",
       [](const std::string& text, const std::string& target) { return MakeVellardExam(text)->Save(target); },
       [](const std::string& text, pugi::xml_node node) { MakeVellardExam(text)->SaveToXMLNode(node); },
       "VellardExam.Save", "VellardExam.SaveToXMLNode"},
      {"LessonAssignment", "", "lessonAssignment", nullptr,
       [](const std::string& text, pugi::xml_node node) {
         LessonAssignment assignment;
         assignment.LessonFilename = text;
         assignment.CourseID = text;
         assignment.SectionID = text;
         assignment.SaveToXMLNode(node);
       },
       nullptr, "LessonAssignment.SaveToXMLNode"},
      {"Tutorial", "", "tutorial", nullptr,
       [](const std::string& text, pugi::xml_node node) {
         MakeTutorial(text, TutorialTypes::TutorialNoExpand, false)->SaveToXMLNode(node);
       },
       nullptr, "Tutorial.SaveToXMLNode"},
  };
}

// Texts that put escaping and the empty-element and only-when-not-empty
// rules to work.
std::vector<std::string> AwkwardTexts() {
  // In order: an empty text, a plain one, the five characters XML has predefined entities for,
  // leading white space with a tab and both line break characters, the end mark of a CDATA
  // section, a two-byte UTF-8 character, and the text from EveryStorableCharacter.
  return {"", "plain", "a&b<c>d\"e'f", "\t\n\r lead", "]]>", "caf\xc3\xa9", EveryStorableCharacter()};
}

// The document `c.fill` builds for `text`, serialized.
std::string DomText(const TextCase& c, const std::string& text, bool indent) {
  pugi::xml_document doc;
  xml::StartDocument(doc);
  // The document is itself a node in pugixml, so the first name of the path is appended as the
  // root element.
  pugi::xml_node node = doc;
  std::string path = c.path;
  // Appends one element per name and descends into it. For "KORUN_INPUTS/COURSE_LIST/COURSE" (31
  // characters) start is 0, 13 and 25; the last name has no slash after it, so end becomes 31 and
  // start 32, which ends the loop. A path without a slash takes one pass.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    node = node.append_child(path.substr(start, end - start).c_str());
    start = end + 1;
  }
  c.fill(text, node);
  return xml::Serialize(doc, indent);
}

class SavedTextTest : public LoopbackServerTest {
 protected:
  void SetUp() override {
    // The base class goes first because the next line already uses the server.
    LoopbackServerTest::SetUp();
    server().RecordRequests(100);
  }
  // Gives the body of the latest recorded request. With none recorded it returns an empty string,
  // since back() on an empty vector is undefined; the comparison with a document then fails in the
  // ordinary way.
  std::string LastBody() {
    auto requests = server().Requests();
    return requests.empty() ? std::string() : requests.back().body;
  }
  MessageRecorder messages_;
};

// Saves each object twice, to a file and to the server, and compares both with a DOM built from a
// second object holding the same text.
TEST_F(SavedTextTest, SavedTextIsTheSerializedDomOfSaveToXMLNode) {
  for (const TextCase& c : TextCases()) {
    // Calling an empty std::function would throw std::bad_function_call, so rows without a Save
    // are passed over.
    if (!c.save) continue;
    for (const std::string& text : AwkwardTexts()) {
      SCOPED_TRACE(std::string(c.name) + " with '" + text + "'");
      const std::string file = (dir().path() / c.file).string();
      c.save(text, file);
      // A file that cannot be read counts as empty text, which never equals a document with at
      // least its root element.
      EXPECT_EQ(platform::ReadFile(file).value_or(""), DomText(c, text, /*indent=*/true));
      // Without this, a save that sent nothing could be compared with the body left by an earlier
      // pass.
      server().ClearRequests();
      c.save(text, Url(c.file));
      EXPECT_EQ(LastBody(), DomText(c, text, /*indent=*/false));
    }
  }
}

// Runs each class against each unstorable text and looks at three places: an existing file, the
// server's request record and the caller's element.
TEST_F(SavedTextTest, UnstorableTextRaisesFromTheClassAndChangesNothing) {
  for (const TextCase& c : TextCases()) {
    for (const auto& bad : UnstorableTexts()) {
      SCOPED_TRACE(std::string(c.name) + " with " + bad.name);
      if (c.save) {
        const std::string file = (dir().path() / c.file).string();
        // The file exists beforehand with known content, so a save that truncates or replaces it
        // before raising is noticed.
        platform::WriteFileAtomic(file, "old");
        server().ClearRequests();
        EXPECT_QUORL_ERROR(c.save(bad.text, file), errc::kInvalidArgument, c.save_source, "");
        EXPECT_EQ(platform::ReadFile(file).value_or(""), "old");
        EXPECT_QUORL_ERROR(c.save(bad.text, Url(c.file)), errc::kInvalidArgument, c.save_source, "");
        EXPECT_TRUE(server().Requests().empty());
      }
      // In the exam list and menu rows fill is put together in the table itself, so it makes no
      // promise about the element after an error.
      if (c.fill_source) {
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("held");
        // One attribute and one child are there beforehand. Comparing the whole element shows
        // anything added, lost or moved.
        node.append_attribute("kept") = "1";
        node.append_child("kept");
        EXPECT_QUORL_ERROR(c.fill(bad.text, node), errc::kInvalidArgument, c.fill_source, "");
        EXPECT_EQ(xml::OuterXml(node), "<held kept=\"1\"><kept/></held>");
      }
    }
  }
}

// A text XML cannot hold late in the document, or in an element the class
// writes for an object it holds: the error names the class's own method and
// the element, and everything written before it is gone again.
struct LateCase {
  // Must be the exact class name: the test appends ".Save" or ".SaveToXMLNode" to it to get the
  // expected error source.
  const char* name;
  // The element name the error description must quote.
  const char* element;
  const char* file;  // null: the class has no Save
  std::function<bool(const std::string& bad, const std::string& target)> save;
  std::function<bool(const std::string& bad, pugi::xml_node node)> save_to_node;  // null: none
};

// Each object starts with storable texts and then gets a single bad one, so writing has already
// made progress when the refusal comes.
std::vector<LateCase> LateCases() {
  // The flag chooses where the bad text goes: into the preferences the exam holds, or into a
  // question. In both cases the error must name Exam, even though the first text belongs to a
  // Preferences object.
  auto exam_with = [](const std::string& bad, bool in_prefs) {
    auto exam = MakeExam("plain");
    if (in_prefs) {
      exam->Prefs()->DelayExamResultsDate = bad;
    } else {
      // The last of the three questions from MakeExam, so the elements of the first two come
      // before the refused one.
      exam->Questions()->Item(3)->Remediation = bad;
    }
    return exam;
  };
  auto prefs_with = [](const std::string& bad) {
    auto p = MakePreferences("plain");
    p->DelayExamResultsDate = bad;
    return p;
  };
  // The lambdas that use exam_with or prefs_with capture by value, because the returned functions
  // outlive these locals; a capture by reference would dangle after the return.
  return {
      {"Preferences", "delayExamResultsDate", "p.xml",
       [=](const std::string& bad, const std::string& f) { return prefs_with(bad)->Save(f); },
       [=](const std::string& bad, pugi::xml_node n) { return prefs_with(bad)->SaveToXMLNode(n); }},
      {"Exam", "examRemediation", "e_qvxm.xml",
       [=](const std::string& bad, const std::string& f) { return exam_with(bad, false)->Save(f); },
       [=](const std::string& bad, pugi::xml_node n) { return exam_with(bad, false)->SaveToXMLNode(n); }},
      {"Exam", "delayExamResultsDate", "e_qvxm.xml",
       [=](const std::string& bad, const std::string& f) { return exam_with(bad, true)->Save(f); },
       [=](const std::string& bad, pugi::xml_node n) { return exam_with(bad, true)->SaveToXMLNode(n); }},
      {"ExamList", "examFile", "l_qvxl.xml",
       [](const std::string& bad, const std::string& f) {
         auto list = MakeExamList("plain");
         // The last record, so two storable file names precede the bad one.
         list->Exams()->Item(3)->filename = bad;
         return list->Save(f);
       },
       nullptr},
      {"ExamAssignment", "sectionRef", nullptr, nullptr,
       [](const std::string& bad, pugi::xml_node n) {
         ExamAssignment a;
         a.ExamFileName = "e_qvxm.xml";
         a.SectionID = bad;
         return a.SaveToXMLNode(n);
       }},
  };
}

// `write` raises invalid argument (5) from `source`, naming it and `element`.
void ExpectRefused(const std::function<void()>& write, const std::string& source,
                   const std::string& element) {
  try {
    write();
    ADD_FAILURE() << "written";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kInvalidArgument);
    EXPECT_EQ(e.Source(), source);
    EXPECT_NE(e.Description().find(source + " cannot write '" + element + "'"), std::string::npos)
        << e.Description();
  }
}

// Works through both ways of writing for each late case: the file must still hold its old content,
// and the element its old attributes and child.
TEST_F(SavedTextTest, ALateUnstorableTextNamesTheElementAndLeavesNothingWritten) {
  // XML 1.0 cannot hold the control character U+0001. The space after the escape also ends it,
  // since a hex escape takes in every hex digit that follows.
  const std::string bad = "late \x01 text";
  for (const LateCase& c : LateCases()) {
    SCOPED_TRACE(std::string(c.name) + " " + c.element);
    if (c.save) {
      // The file name is null only in the row whose save is null, so it is never read here as a
      // null pointer.
      const std::string file = (dir().path() / c.file).string();
      platform::WriteFileAtomic(file, "old");
      ExpectRefused([&] { c.save(bad, file); }, std::string(c.name) + ".Save", c.element);
      EXPECT_EQ(platform::ReadFile(file).value_or(""), "old");
    }
    if (c.save_to_node) {
      pugi::xml_document doc;
      pugi::xml_node node = doc.append_child("held");
      node.append_attribute("ID") = "old";  // one the class replaces before the text it refuses
      node.append_attribute("kept") = "1";
      node.append_child("kept");
      ExpectRefused([&] { c.save_to_node(bad, node); }, std::string(c.name) + ".SaveToXMLNode", c.element);
      // The replaced ID must have its old value again and still stand before kept, since the
      // comparison covers attribute order as well.
      EXPECT_EQ(xml::OuterXml(node), "<held ID=\"old\" kept=\"1\"><kept/></held>");
    }
  }
}

}  // namespace
}  // namespace quorl

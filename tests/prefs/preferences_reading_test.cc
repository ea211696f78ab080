// Preferences.Load and ExamList.Load read straight from the conforming
// parser's events; Preferences.LoadFromXMLNode reads a DOM, and so did
// ExamList.Load (written out below). Both ways must set the same fields and
// raise the same error, over every fuzz seed and the cases below
// (preferences fresh and with every field changed first; exam lists with
// their exams found or not).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "platform/xml.h"
#include "quorl/frame/error.h"
#include "quorl/prefs/exam_list.h"
#include "quorl/prefs/preferences.h"
#include "support/reading_outcome.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// Puts the whole object into one string so that a single comparison covers it: fifteen flags as 1
// or 0 in a fixed order, three numbers, then the texts in brackets so that an empty one still
// shows. A field left out here can differ between the two readers without any test failing.
std::string StateOf(const Preferences& p) {
  std::string out;
  for (bool b :
       {p.StudentLoginRequired, p.ExamPWRequired, p.ExamRetakeAllowed, p.QuestionRetakeAllowed,
        p.DisplayFeedback, p.EnablePrinting, p.DetailedFeedback, p.RandomQuestionOrder, p.Inherited,
        p.hasPassword, p.DisplayHint, p.EnableRef, p.AllowSelfRegister, p.EnablePause, p.DisplayRemediation})
    out += b ? '1' : '0';
  out += " " + std::to_string(p.QuestionRetakeCount) + " " + std::to_string(p.TimeLimit) + " " +
         std::to_string(p.RandomQuestionLimit) + " [" + p.StartDate + "] [" + p.EndDate + "] [" +
         p.DelayExamResultsDate + "] [" + p.EncryptedPasswordProp() + "]";
  return out;
}

// Every field away from its default.
void Prepare(Preferences& p, bool changed) {
  // A fresh object shows what the readers set; a changed one also shows what they reset or leave
  // alone, since leftovers then differ from the defaults.
  if (!changed) return;
  p.StudentLoginRequired = p.ExamRetakeAllowed = p.DisplayHint = p.RandomQuestionOrder = true;
  p.QuestionRetakeAllowed = p.DisplayFeedback = p.EnablePrinting = p.DetailedFeedback = p.Inherited = false;
  p.EnableRef = p.AllowSelfRegister = p.EnablePause = p.DisplayRemediation = false;
  // This setter stores the text as it stands and does not touch the password flags, so the next
  // line sets them by hand.
  p.SetEncryptedPasswordProp("held");
  p.hasPassword = p.ExamPWRequired = true;
  p.QuestionRetakeCount = 7;
  p.TimeLimit = 8;
  p.RandomQuestionLimit = 9;
  p.StartDate = p.EndDate = p.DelayExamResultsDate = "held";
}

// The first text repeats elements and splits a date around a child element. The second uses an
// entity, a character reference and a comment inside text, and puts the name timeLimit on a nested
// element and on a processing instruction.
const char* const kCases[] = {
    "<pref "
    "inherited=\"1\"><loginRequired>true</loginRequired><questionRetakeAllowed>false</questionRetakeAllowed>"
    "<questionRetakeCount>5</questionRetakeCount><password/><randomQuestions "
    "limit=\"4\">yes</randomQuestions>"
    "<randomQuestions limit=\"6\">true</randomQuestions><startDate>1/<b>2</b>/2026</startDate>"
    "<startDate>no</startDate><timeLimit>12</timeLimit><enableRef>False</enableRef></pref>",
    "<!DOCTYPE pref [<!ENTITY e \"true\">]><pref "
    "inherited=\"yes\"><displayHint>&e;</displayHint><endDate>&#49;"
    "<!--c-->2</endDate><x><timeLimit>99</timeLimit></x><?timeLimit 98?><questionRetakeAllowed>true"
    "</questionRetakeAllowed><randomQuestions limit=\"0\">1</randomQuestions></pref>",
    // Values that do not convert: what came before stays.
    "<pref><loginRequired>yes</loginRequired></pref>",
    "<pref><password>p</password><timeLimit>long</timeLimit><startDate>s</startDate></pref>",
    "<pref><randomQuestions limit=\"many\">true</randomQuestions><endDate>e</endDate></pref>",
    // Not well-formed.
    "<pref><timeLimit>5</timeLimit>",
    "<pref a=\"1\" a=\"2\"/>",
    "<pref/>",
};

// Reads each text twice into objects prepared alike, once through the DOM from memory and once
// through Load from a file, then compares whether it loaded, the error and the fields.
TEST(PreferencesReadingTest, EventsAndTheDomSetTheSameFields) {
  TempDir dir;
  const std::string file = dir.File("pref.xml");
  for (const std::string& text : CasesAndFuzzSeeds(kCases)) {
    for (bool changed : {false, true}) {
      SCOPED_TRACE(text + (changed ? " (changed)" : " (fresh)"));
      ReadingOutcome dom, events;
      {
        Preferences p;
        Prepare(p, changed);
        pugi::xml_document doc;
        dom.loaded = xml::Parse(doc, text);
        try {
          // A text that does not parse is not read at all, so the state recorded below is the
          // prepared one.
          if (dom.loaded) p.LoadFromXMLNode(doc.document_element());
        } catch (const Error& e) {
          dom.error = DescribeError(e);
        }
        // Taken after an error too, so the fields set before a bad value are compared as well: in
        // the case with timeLimit "long", the password comes first and must be there in both.
        dom.state = StateOf(p);
      }
      {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Load opens the file.
        std::ofstream(file, std::ios::binary) << text;
        Preferences p;
        Prepare(p, changed);
        const std::string before = StateOf(p);
        try {
          events.loaded = p.Load(file);
        } catch (const Error& e) {
          // Load threw before it could return a value. The DOM side has `loaded` already true when
          // a value fails to convert, so this side must say the same for the comparison to hold.
          events.loaded = true;
          events.error = DescribeError(e);
        }
        events.state = StateOf(p);
        // A document that is not well-formed leaves the preferences as they were.
        if (!events.loaded) {
          EXPECT_EQ(events.state, before);
        }
      }
      EXPECT_EQ(events.loaded, dom.loaded);
      EXPECT_EQ(events.error, dom.error);
      EXPECT_EQ(events.state, dom.state);
    }
  }
}

// Exams are written in collection order, so a different order fails the comparison just as a
// different title or folder does.
std::string StateOf(ExamList& list) {
  std::string out =
      "list [" + list.Title + "] [" + list.ExamListFilename + "] " + StateOf(*list.Prefs()) + "\n";
  for (const auto& record : *list.Exams())
    out += " exam [" + record->Title + "] [" + record->Directory + "] [" + record->filename + "]\n";
  return out;
}

// What ExamList.Load did when it read a DOM: the first `title` and `pref`
// (each required), then a record per `examFile` found in a directory.
void ReadThroughTheDom(ExamList& list, pugi::xml_node root, const Variant& dirs, const std::string& file) {
  // Raises the error Load is expected to raise, with the same number, text and source, because the
  // comparison includes the described error.
  const auto required = [&](const char* name) {
    pugi::xml_node child = xml::FirstElement(root, name);
    if (!child)
      RaiseRuntime(errc::kObjectNotSet, std::string("no ") + name + " element in the exam list " + file,
                   "ExamList.Load");
    return child;
  };
  // Title is asked for before pref, so a list lacking both reports the title. Swapping these two
  // lines would change which error comes out.
  list.Title = xml::Text(required("title"));
  list.Prefs()->LoadFromXMLNode(required("pref"));
  // The tests pass either one folder or "", so nothing is split at semicolons here. The slash
  // matches the ending that Load gives a record's Directory.
  const std::string dir = dirs.ToText().empty() ? "" : dirs.ToText() + "/";
  for (pugi::xml_node e : xml::Elements(root, "examFile")) {
    auto record = std::make_shared<TitleFilename>();
    // An empty folder skips the lookup, and a false result skips the name. A file without a title
    // raises from LoadValues and ends the reading.
    if (!dir.empty() && record->LoadValues(dir, xml::Text(e), "Exam")) {
      const std::string key = record->Title;
      // Raises when the title is already a key, and the records added earlier stay in the list.
      list.Exams()->Add(record, key);
    }
  }
  // Set last, so when a title, a preference or an exam raises, the file name stays empty. The
  // compared state includes it.
  list.ExamListFilename = std::filesystem::path(file).filename().string();
}

// Among the cases are repeated title and pref elements, a pref that comes before the title, an
// examFile nested in another element and one whose name is broken by a comment. Others lack a
// required element, carry a value that does not convert, or never close.
const char* const kExamLists[] = {
    "<examList><title>L<b>1</b></title><title>no</title><pref inherited=\"0\"><timeLimit>9</timeLimit><x>"
    "<password>no</password></x></pref><pref><timeLimit>1</timeLimit></pref><examFile>a_qvxm.xml</examFile>"
    "<examFile>missing_qvxm.xml</examFile><x><examFile>b_qvxm.xml</examFile></x><examFile>b<!--c-->_qvxm.xml"
    "</examFile></examList>",
    "<!DOCTYPE "
    "examList><examList><pref/><title>&#65;</title><examFile>untitled_qvxm.xml</examFile></examList>",
    "<examList><title>t</title><pref><timeLimit>x</timeLimit></pref><examFile>a_qvxm.xml</examFile></"
    "examList>",
    "<examList><title>t</title><examFile>a_qvxm.xml</examFile></examList>",
    "<examList><pref/></examList>",
    "<examList><title>t</title><pref/><examFile>a_qvxm.xml</examFile><examFile>same_qvxm.xml</examFile>"
    "</examList>",
    "<examList><title>t</title><pref>",
};

TEST(PreferencesReadingTest, EventsAndTheDomGiveTheSameExamList) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "exams");
  const auto exam_file = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir.File("exams/" + name), std::ios::binary) << text;
  };
  exam_file("a_qvxm.xml", "<exam><title>Exam A</title></exam>");
  exam_file("b_qvxm.xml", "<exam><title>Exam B</title></exam>");
  // Differs from Exam A only in case, so a list naming both files raises the duplicate key error.
  exam_file("same_qvxm.xml", "<exam><title>EXAM A</title></exam>");
  exam_file("untitled_qvxm.xml", "<exam/>");
  const std::string file = dir.File("list_qvxl.xml");
  for (const std::string& text : CasesAndFuzzSeeds(kExamLists)) {
    // With the empty string no exam file is opened, so a list that raises over an untitled or
    // duplicate exam in the first pass gets through in the second.
    for (const Variant& dirs : {Variant(dir.File("exams")), Variant(std::string(""))}) {
      SCOPED_TRACE(text + " (" + dirs.ToText() + ")");
      ReadingOutcome dom, events;
      {
        ExamList list;
        pugi::xml_document doc;
        dom.loaded = xml::Parse(doc, text);
        try {
          if (dom.loaded) ReadThroughTheDom(list, doc.document_element(), dirs, file);
        } catch (const Error& e) {
          dom.error = DescribeError(e);
        }
        dom.state = StateOf(list);
      }
      {
        // The same file is overwritten for each text, so its name, which is part of the state and
        // of the error text, stays the same.
        std::ofstream(file, std::ios::binary) << text;
        ExamList list;
        const std::string before = StateOf(list);
        try {
          events.loaded = list.Load(file, dirs);
        } catch (const Error& e) {
          events.loaded = true;
          events.error = DescribeError(e);
        }
        events.state = StateOf(list);
        if (!events.loaded) {
          // A load that returns false must leave the list as it was: title, preferences and exams.
          EXPECT_EQ(events.state, before);
        }
      }
      EXPECT_EQ(events.loaded, dom.loaded);
      EXPECT_EQ(events.error, dom.error);
      EXPECT_EQ(events.state, dom.state);
    }
  }
}

}  // namespace
}  // namespace quorl

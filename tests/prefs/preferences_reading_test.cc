// Preferences.Load reads straight from the conforming parser's events;
// LoadFromXMLNode reads a DOM. Both ways must set the same fields and raise
// the same error, over every fuzz seed and the cases below, into fresh
// preferences and into ones whose fields were all changed first.
#include <gtest/gtest.h>

#include <fstream>
#include <pugixml.hpp>
#include <string>

#include "platform/xml.h"
#include "quorl/frame/error.h"
#include "quorl/prefs/preferences.h"
#include "support/reading_outcome.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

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
  if (!changed) return;
  p.StudentLoginRequired = p.ExamRetakeAllowed = p.DisplayHint = p.RandomQuestionOrder = true;
  p.QuestionRetakeAllowed = p.DisplayFeedback = p.EnablePrinting = p.DetailedFeedback = p.Inherited = false;
  p.EnableRef = p.AllowSelfRegister = p.EnablePause = p.DisplayRemediation = false;
  p.SetEncryptedPasswordProp("held");
  p.hasPassword = p.ExamPWRequired = true;
  p.QuestionRetakeCount = 7;
  p.TimeLimit = 8;
  p.RandomQuestionLimit = 9;
  p.StartDate = p.EndDate = p.DelayExamResultsDate = "held";
}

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
          if (dom.loaded) p.LoadFromXMLNode(doc.document_element());
        } catch (const Error& e) {
          dom.error = DescribeError(e);
        }
        dom.state = StateOf(p);
      }
      {
        std::ofstream(file, std::ios::binary) << text;
        Preferences p;
        Prepare(p, changed);
        const std::string before = StateOf(p);
        try {
          events.loaded = p.Load(file);
        } catch (const Error& e) {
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

}  // namespace
}  // namespace quorl

// Internal: the `pref` element, stated once as a template over the
// platform's writers (xml::DomWriter, xml::TextWriter) for Preferences' own
// Save and SaveToXMLNode and for the exam and exam-list documents that hold
// a preference set.
#pragma once

#include "platform/xml_write.h"
#include "quorl/frame/convert.h"
#include "quorl/prefs/preferences.h"

namespace quorl::prefs {

// `enableRef`, `allowSelfRegister` and `enablePause` are written with a
// capital F when false; readers take them leniently, so both spellings load.
inline const char* CapitalFalseText(bool value) { return value ? "true" : "False"; }

// The attribute and children of a `pref` element, in document order:
// `password`, `startDate`, `endDate` and `delayExamResultsDate` only when
// not empty, `randomQuestions` only for random order (with `limit` when it
// is not 0).
template <class W>
void WritePreferences(W& w, const Preferences& p) {
  w.Attr("inherited", p.Inherited ? "1" : "0");
  w.Leaf("loginRequired", BoolText(p.StudentLoginRequired));
  w.Leaf("examRetakeAllowed", BoolText(p.ExamRetakeAllowed));
  w.Leaf("questionRetakeAllowed", BoolText(p.QuestionRetakeAllowed));
  w.Leaf("questionRetakeCount", IntText(p.QuestionRetakeCount));
  w.Leaf("displayFeedback", BoolText(p.DisplayFeedback));
  w.Leaf("detailedFeedback", BoolText(p.DetailedFeedback));
  w.LeafIfNotEmpty("password", p.EncryptedPasswordProp());
  w.Leaf("enablePrinting", BoolText(p.EnablePrinting));
  w.Leaf("timeLimit", IntText(p.TimeLimit));
  if (p.RandomQuestionOrder) {
    w.Open("randomQuestions");
    if (p.RandomQuestionLimit != 0) w.Attr("limit", IntText(p.RandomQuestionLimit));
    w.Text("true");
    w.Close("randomQuestions");
  }
  w.LeafIfNotEmpty("startDate", p.StartDate);
  w.LeafIfNotEmpty("endDate", p.EndDate);
  w.Leaf("displayHint", BoolText(p.DisplayHint));
  w.Leaf("enableRef", CapitalFalseText(p.EnableRef));
  w.Leaf("allowSelfRegister", CapitalFalseText(p.AllowSelfRegister));
  w.Leaf("enablePause", CapitalFalseText(p.EnablePause));
  w.LeafIfNotEmpty("delayExamResultsDate", p.DelayExamResultsDate);
  w.Leaf("displayRemediation", BoolText(p.DisplayRemediation));
}

// A `pref` element holding the set.
template <class W>
void WritePrefElement(W& w, const Preferences& p) {
  w.Open("pref");
  WritePreferences(w, p);
  w.Close("pref");
}

}  // namespace quorl::prefs

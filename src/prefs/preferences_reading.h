// Internal: reading a `pref` element, written once as a template over the
// element: a DOM node (Preferences.LoadFromXMLNode and the documents that
// hold a preference set) or an element gathered from the conforming
// parser's events (xml::FlatElement), through the reading helpers both have.
#pragma once

#include <string>

#include "platform/xml.h"
#include "platform/xml_flat.h"
#include "quorl/frame/convert.h"
#include "quorl/prefs/preferences.h"

namespace quorl::prefs {

// The `pref` element `e` read into `p`, in document-table order (a value
// that does not convert ends the load, what came before it set): `E` is a
// DOM node or an element read from the parser's events.
template <class E>
void ReadPreferences(Preferences& p, const E& e) {
  // Only the text "1" means inherited; an absent attribute means inherited too.
  std::string inherited;
  p.Inherited = xml::ReadAttr(e, "inherited", inherited) ? inherited == "1" : true;

  xml::ReadStrictBool(e, "loginRequired", p.StudentLoginRequired);
  xml::ReadStrictBool(e, "examRetakeAllowed", p.ExamRetakeAllowed);

  bool retake = false;
  if (xml::ReadStrictBool(e, "questionRetakeAllowed", retake)) {
    p.QuestionRetakeAllowed = retake;
    int16_t count = 0;
    if (retake) {
      count = 1;
      xml::ReadInteger(e, "questionRetakeCount", count);
    }
    p.QuestionRetakeCount = count;
  }

  xml::ReadLenientBool(e, "displayFeedback", p.DisplayFeedback);
  xml::ReadLenientBool(e, "detailedFeedback", p.DetailedFeedback);

  // The password element's presence (even empty) is what marks a password.
  std::string password;
  p.hasPassword = xml::ReadText(e, "password", password);
  p.SetEncryptedPasswordProp(p.hasPassword ? password : std::string());
  p.ExamPWRequired = p.hasPassword;

  xml::ReadLenientBool(e, "enablePrinting", p.EnablePrinting);
  xml::ReadInteger(e, "timeLimit", p.TimeLimit);

  p.RandomQuestionOrder = false;
  p.RandomQuestionLimit = 0;
  bool random = false;
  if (xml::ReadLenientBool(e, "randomQuestions", random) && random) {
    p.RandomQuestionOrder = true;
    std::string limit;
    if (xml::ReadAttr(xml::FirstElement(e, "randomQuestions"), "limit", limit))
      p.RandomQuestionLimit = ToInteger(limit);
  }

  xml::ReadText(e, "startDate", p.StartDate);
  xml::ReadText(e, "endDate", p.EndDate);
  xml::ReadLenientBool(e, "displayHint", p.DisplayHint);
  xml::ReadLenientBool(e, "enableRef", p.EnableRef);
  xml::ReadLenientBool(e, "allowSelfRegister", p.AllowSelfRegister);
  xml::ReadLenientBool(e, "enablePause", p.EnablePause);
  xml::ReadText(e, "delayExamResultsDate", p.DelayExamResultsDate);
  xml::ReadLenientBool(e, "displayRemediation", p.DisplayRemediation);
}

}  // namespace quorl::prefs

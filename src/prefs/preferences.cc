#include "quorl/prefs/preferences.h"

#include <string>

#include "platform/xml.h"
#include "platform/xml_flat.h"
#include "prefs/preferences_document.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/store/object_url.h"
#include "quorl/store/security.h"
#include "store/persist.h"

namespace quorl {

namespace {

constexpr store::DocumentKind kKind{"Preferences", "pref", store::Form::Full, /*reply_fails_save=*/false};

}  // namespace

std::string Preferences::EncryptedPasswordProp() const { return password_; }

void Preferences::SetEncryptedPasswordProp(const std::string& value) { password_ = value; }

bool Preferences::CheckPassword(const std::string& password) {
  if (!hasPassword) return true;
  return password_ == EncryptPassword(password);
}

void Preferences::SetPassword(const std::string& password) {
  // A digest failure text is stored like a digest (it is not empty either).
  std::string digest = password.empty() ? std::string() : EncryptPassword(password);
  password_ = std::move(digest);
  hasPassword = !password_.empty();
  ExamPWRequired = hasPassword;
}

bool Preferences::SaveToXMLNode(pugi::xml_node prefNode) {
  xml::RequireNode(prefNode, "Preferences.SaveToXMLNode");
  xml::DomWriter w(prefNode, "Preferences.SaveToXMLNode");
  w.AllOrNothing([&] { prefs::WritePreferences(w, *this); });
  return true;
}

namespace {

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

}  // namespace

bool Preferences::LoadFromXMLNode(pugi::xml_node PrefXMLNode) {
  xml::RequireNode(PrefXMLNode, "Preferences.LoadFromXMLNode");
  ReadPreferences(*this, PrefXMLNode);
  return true;
}

bool Preferences::Load(const std::string& filename) {
  // Read straight from the parser's events, then applied as LoadFromXMLNode
  // reads the DOM once the document proved well-formed.
  xml::FlatElement element;
  xml::FlatElementEvents events(element);
  if (!store::FetchEvents(kKind, filename, events)) return false;
  ReadPreferences(*this, element);
  return true;
}

bool Preferences::Save(const std::string& filename) {
  return store::SaveText(kKind, filename, "Preferences.Save",
                         [&](xml::TextWriter& w) { prefs::WritePreferences(w, *this); });
}

QUORL_REGISTER_CLASS(Preferences)

}  // namespace quorl

#include "quorl/prefs/preferences.h"

#include "platform/xml.h"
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

bool Preferences::LoadFromXMLNode(pugi::xml_node PrefXMLNode) {
  xml::RequireNode(PrefXMLNode, "Preferences.LoadFromXMLNode");
  const pugi::xml_node e = PrefXMLNode;

  // Only the text "1" means inherited; an absent attribute means inherited too.
  std::string inherited;
  Inherited = xml::ReadAttr(e, "inherited", inherited) ? inherited == "1" : true;

  xml::ReadStrictBool(e, "loginRequired", StudentLoginRequired);
  xml::ReadStrictBool(e, "examRetakeAllowed", ExamRetakeAllowed);

  bool retake = false;
  if (xml::ReadStrictBool(e, "questionRetakeAllowed", retake)) {
    QuestionRetakeAllowed = retake;
    int16_t count = 0;
    if (retake) {
      count = 1;
      xml::ReadInteger(e, "questionRetakeCount", count);
    }
    QuestionRetakeCount = count;
  }

  xml::ReadLenientBool(e, "displayFeedback", DisplayFeedback);
  xml::ReadLenientBool(e, "detailedFeedback", DetailedFeedback);

  // The password element's presence (even empty) is what marks a password.
  hasPassword = xml::ReadText(e, "password", password_);
  if (!hasPassword) password_.clear();
  ExamPWRequired = hasPassword;

  xml::ReadLenientBool(e, "enablePrinting", EnablePrinting);
  xml::ReadInteger(e, "timeLimit", TimeLimit);

  RandomQuestionOrder = false;
  RandomQuestionLimit = 0;
  bool random = false;
  if (xml::ReadLenientBool(e, "randomQuestions", random) && random) {
    RandomQuestionOrder = true;
    std::string limit;
    if (xml::ReadAttr(xml::FirstElement(e, "randomQuestions"), "limit", limit))
      RandomQuestionLimit = ToInteger(limit);
  }

  xml::ReadText(e, "startDate", StartDate);
  xml::ReadText(e, "endDate", EndDate);
  xml::ReadLenientBool(e, "displayHint", DisplayHint);
  xml::ReadLenientBool(e, "enableRef", EnableRef);
  xml::ReadLenientBool(e, "allowSelfRegister", AllowSelfRegister);
  xml::ReadLenientBool(e, "enablePause", EnablePause);
  xml::ReadText(e, "delayExamResultsDate", DelayExamResultsDate);
  xml::ReadLenientBool(e, "displayRemediation", DisplayRemediation);
  return true;
}

bool Preferences::Load(const std::string& filename) {
  return store::LoadWith(kKind, filename, [&](pugi::xml_node root) { return LoadFromXMLNode(root); });
}

bool Preferences::Save(const std::string& filename) {
  return store::SaveText(kKind, filename, "Preferences.Save",
                         [&](xml::TextWriter& w) { prefs::WritePreferences(w, *this); });
}

QUORL_REGISTER_CLASS(Preferences)

}  // namespace quorl

#include "quorl/prefs/preferences.h"

#include <string>

#include "platform/xml.h"
#include "platform/xml_flat.h"
#include "prefs/preferences_document.h"
#include "prefs/preferences_reading.h"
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

// Digests the given text and compares it with the stored digest. With no password set, every text
// is accepted, the empty one included.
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
  prefs::ReadPreferences(*this, PrefXMLNode);
  return true;
}

bool Preferences::Load(const std::string& filename) {
  // Read straight from the parser's events, then applied as LoadFromXMLNode
  // reads the DOM once the document proved well-formed.
  xml::FlatElement element;
  xml::FlatElementEvents events(element);
  if (!store::FetchEvents(kKind, filename, events)) return false;
  prefs::ReadPreferences(*this, element);
  return true;
}

bool Preferences::Save(const std::string& filename) {
  return store::SaveText(kKind, filename, "Preferences.Save",
                         [&](xml::TextWriter& w) { prefs::WritePreferences(w, *this); });
}

QUORL_REGISTER_CLASS(Preferences)

}  // namespace quorl

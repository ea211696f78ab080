// The login pages: LoginKey.asp issues a fresh key, Login.asp answers the
// acceptance word for a key this server issued and its digest.
#include <cstdio>

#include "quorl/platform/settings.h"
#include "quorl/store/security.h"
#include "server/pages.h"

namespace quorl::server {

std::string LoginKeys::Issue() {
  std::lock_guard<std::mutex> lock(mu_);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random_()));
  issued_.insert(text);
  return text;
}

bool LoginKeys::IsValidPair(const std::string& key, const std::string& value) const {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (issued_.count(key) == 0) return false;
  }
  // Issued keys are 16 hex digits, which the digest always accepts.
  return value == quorl::EncryptPassword(key);
}

void AddLoginPages(ObjectServer& server, PageContext& context) {
  LoginKeys& logins = context.logins;
  server.AddPage("LoginKey.asp", [&logins](const PageRequest&) { return Message(200, logins.Issue()); });
  server.AddPage("Login.asp", [&logins](const PageRequest& r) {
    if (logins.IsValidPair(FirstParam(r, "LoginKey"), FirstParam(r, "LoginValue")))
      return Message(200, quorl::settings::AcceptanceWord());
    return Message(200, "Invalid login");
  });
}

}  // namespace quorl::server

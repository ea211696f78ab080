// The login pages: LoginKey.asp issues a fresh key, Login.asp answers the
// acceptance word for a key this server issued and its digest.
#include <algorithm>
#include <cstdio>

#include "quorl/platform/clock.h"

#include "quorl/platform/settings.h"
#include "quorl/store/security.h"
#include "server/pages.h"

namespace quorl::server {

// A maximum of 0 becomes 1; otherwise the eviction loop in Issue would call front() on an empty
// queue.
LoginKeys::LoginKeys(double lifetime_seconds, std::size_t max_keys)
    : lifetime_(lifetime_seconds), max_keys_(std::max<std::size_t>(1, max_keys)) {}

// The caller holds mu_. Keys queue in issue order and share one lifetime, so the scan stops at the
// first live one.
void LoginKeys::DropExpired(double now) {
  // With a lifetime of 60, a key issued at 100 is expired at exactly 160, as in IsValidPair.
  while (!order_.empty() && order_.front()->second + lifetime_ <= now) {
    // Erased before the pop, since the queue's front holds the iterator.
    issued_.erase(order_.front());
    order_.pop_front();
  }
}

std::string LoginKeys::Issue() {
  const double now = GetClock().SteadySeconds();
  std::lock_guard<std::mutex> lock(mu_);
  DropExpired(now);
  while (issued_.size() >= max_keys_) {
    issued_.erase(order_.front());
    order_.pop_front();
  }
  char text[17];
  for (;;) {
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random_()));
    auto [it, added] = issued_.emplace(text, now);
    // A duplicate keeps its earlier entry and time; another number is drawn.
    if (!added) continue;
    order_.push_back(it);
    return text;
  }
}

// Counts expired keys too, until the next Issue drops them.
std::size_t LoginKeys::Size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return issued_.size();
}

// The key is not used up: a pair stays valid until expiry or eviction.
bool LoginKeys::IsValidPair(const std::string& key, const std::string& value) const {
  {
    const double now = GetClock().SteadySeconds();
    // Released before the digest is computed.
    std::lock_guard<std::mutex> lock(mu_);
    auto it = issued_.find(key);
    if (it == issued_.end() || it->second + lifetime_ <= now) return false;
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

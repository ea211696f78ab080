// The login pages: LoginKey.asp issues a fresh key, Login.asp answers the
// acceptance word for a key this server issued and its digest.
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "frame/hex_text.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/settings.h"
#include "quorl/store/security.h"
#include "server/pages.h"

namespace quorl::server {

// At least one key is kept: with a maximum of 0, the eviction loop in Issue would hold even for an
// empty table and pop from an empty order_.
LoginKeys::LoginKeys(double lifetime_seconds, std::size_t max_keys)
    : lifetime_(lifetime_seconds), max_keys_(std::max<std::size_t>(1, max_keys)) {}

// Takes no lock itself, so the caller must hold mu_. Keys share one lifetime and order_ keeps them
// in order of issue, so the scan stops at the first live key. With a lifetime of 60, a key issued
// at 100 is gone at exactly 160.
void LoginKeys::DropExpired(double now) {
  while (!order_.empty() && order_.front()->second.when + lifetime_ <= now) {
    issued_.erase(order_.front());
    order_.pop_front();
  }
}

std::string LoginKeys::Issue(const KeyHolder& holder) {
  const double now = GetClock().SteadySeconds();
  std::lock_guard<std::mutex> lock(mu_);
  DropExpired(now);
  // A full table gives up its oldest key even if that key is still live: with a maximum of 3 and 3
  // keys held, one goes and the new one makes 3 again. With a shared store issued_ stays empty and
  // nothing is evicted.
  while (issued_.size() >= max_keys_) {
    issued_.erase(order_.front());
    order_.pop_front();
  }
  for (;;) {
    unsigned char bytes[16];
    std::size_t have = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from where it stopped; any other error throws rather than issue a key that is partly
    // unset.
    while (have < sizeof bytes) {
      ssize_t n = ::getrandom(bytes + have, sizeof bytes - have, 0);
      if (n > 0)
        have += static_cast<std::size_t>(n);
      else if (errno != EINTR)
        throw std::runtime_error(std::string("no random bytes for a key: ") + std::strerror(errno));
    }
    // 16 bytes give 32 hex digits, the length Holder demands before it asks the shared store.
    std::string text = frame::HexText(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    if (shared_ != nullptr) {
      // A refused key is taken as a clash, and a fresh one is drawn. A holder without a role is
      // stored with an empty role name, which Holder turns back into no role.
      if (!shared_->AddKey(text, holder.account, holder.role ? std::string(RoleName(*holder.role)) : "",
                           lifetime_))
        continue;
      return text;
    }
    auto [it, added] = issued_.emplace(text, Issued{now, holder});
    // Only a key that was really inserted enters order_, so each entry there stands for exactly
    // one entry of issued_.
    if (!added) continue;
    order_.push_back(it);
    return text;
  }
}

// Counts the keys in this process's memory, including expired ones that no Issue has dropped yet;
// keys in a shared store are not counted.
std::size_t LoginKeys::Size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return issued_.size();
}

std::optional<KeyHolder> LoginKeys::Holder(const std::string& key, const std::string& value) const {
  KeyHolder holder;
  if (shared_ != nullptr) {
    // Only keys of this server's shape reach the store.
    if (key.size() != 32 || key.find_first_not_of("0123456789abcdef") != std::string::npos)
      return std::nullopt;
    // A pair whose value is not the key's digest needs no trip to the store.
    if (value != quorl::EncryptPassword(key)) return std::nullopt;
    auto found = shared_->FindKey(key, lifetime_);
    if (!found) return std::nullopt;
    holder.account = found->first;
    if (!found->second.empty()) holder.role = RoleFromName(found->second);
  } else {
    const double now = GetClock().SteadySeconds();
    std::lock_guard<std::mutex> lock(mu_);
    auto it = issued_.find(key);
    // Expiry is tested here because expired keys are removed only by Issue. The comparison matches
    // DropExpired, and a key found valid stays in the table, so it can be used again until it
    // expires or is evicted.
    if (it == issued_.end() || it->second.when + lifetime_ <= now) return std::nullopt;
    holder = it->second.holder;
    // Issued keys are 32 hex digits, which the digest always accepts.
    if (value != quorl::EncryptPassword(key)) return std::nullopt;
  }
  return holder;
}

AccountsFile::AccountsFile(std::string path) : path_(std::move(path)) {
  // Construction fails unless the file passes the mode check and loads, so later calls of Current
  // have accounts to fall back on.
  if (auto problem = AccountsFileModeProblem(path_); !problem.empty()) throw std::runtime_error(problem);
  if (!Current()) throw std::runtime_error(path_ + ": cannot be read");
}

std::shared_ptr<const Accounts> AccountsFile::Current() {
  struct stat st {};
  std::lock_guard<std::mutex> lock(mu_);
  // A file that cannot be examined leaves the last accounts in force.
  if (::stat(path_.c_str(), &st) != 0) return accounts_;
  // The inode catches a file replaced by another of the same size and time.
  if (accounts_ && st.st_mtim.tv_sec == changed_.tv_sec && st.st_mtim.tv_nsec == changed_.tv_nsec &&
      static_cast<long long>(st.st_size) == size_ && static_cast<long long>(st.st_ino) == inode_)
    return accounts_;
  // Noted before the load, so a file that fails is reported once and not tried again until it
  // changes.
  changed_ = st.st_mtim;
  size_ = static_cast<long long>(st.st_size);
  inode_ = static_cast<long long>(st.st_ino);
  std::string problem = AccountsFileModeProblem(path_);
  if (problem.empty()) {
    try {
      // A new object replaces the old one, so a caller still holding the earlier pointer keeps a
      // consistent set.
      accounts_ = std::make_shared<const Accounts>(Accounts::Load(path_));
      return accounts_;
    } catch (const std::exception& e) {
      problem = e.what();
    }
  }
  if (!accounts_) throw std::runtime_error(problem);
  std::fprintf(stderr, "quorl serve: the accounts file is not read again: %s\n", problem.c_str());
  return accounts_;
}

namespace {

const char kRealm[] = "Basic realm=\"quorl\", charset=\"UTF-8\"";

ScriptedReply Unauthorized(std::string text) {
  ScriptedReply reply = Message(401, std::move(text));
  reply.headers.emplace_back("WWW-Authenticate", kRealm);
  return reply;
}

// LoginKey.asp with accounts: a key only for an account's credentials.
ScriptedReply IssueToAccount(PageContext& context, const PageRequest& r) {
  auto holder = AccountOf(
      context, r,
      "Login required: this server issues login keys to its accounts only (HTTP Basic credentials)");
  if (auto* refusal = std::get_if<ScriptedReply>(&holder)) return std::move(*refusal);
  return Message(200, context.logins.Issue(std::get<KeyHolder>(std::move(holder))));
}

ScriptedReply Unavailable(const StorageUnavailable& e) {
  return Message(503, std::string("Service unavailable: ") + e.what());
}

}  // namespace

// The wait is checked before the password, so even right credentials get 429 while it lasts. A
// request without credentials is checked under an empty account name and gets 401 without being
// recorded as a failed login.
std::variant<KeyHolder, ScriptedReply> AccountOf(PageContext& context, const PageRequest& r,
                                                 const std::string& missing) {
  auto credentials = BasicCredentials(r.Header("Authorization"));
  const std::string account = credentials ? credentials->first : std::string();
  if (auto wait = context.failed_logins.RetryAfter(r.client_address, account)) {
    ScriptedReply reply =
        Message(429, "Too many failed logins: try again in " + std::to_string(*wait) + " seconds");
    reply.headers.emplace_back("Retry-After", std::to_string(*wait));
    return reply;
  }
  if (!credentials) return Unauthorized(missing);
  auto role = context.accounts->Current()->Check(credentials->first, credentials->second);
  if (!role) {
    context.failed_logins.Record(r.client_address, account);
    return Unauthorized("Login failed for account \"" + Printable(account) + "\": wrong name or password");
  }
  return KeyHolder{account, role};
}

// The handlers keep references to the context and its keys, so the context must outlive the pages.
void AddLoginPages(ObjectServer& server, PageContext& context) {
  server.AddPage("LoginKey.asp", [&context](const PageRequest& r) {
    try {
      if (context.accounts) return IssueToAccount(context, r);
      return Message(200, context.logins.Issue());
    } catch (const StorageUnavailable& e) {
      return Unavailable(e);
    }
  });
  LoginKeys& logins = context.logins;
  server.AddPage("Login.asp", [&logins](const PageRequest& r) {
    try {
      if (logins.IsValidPair(FirstParam(r, "LoginKey"), FirstParam(r, "LoginValue")))
        return Message(200, quorl::settings::AcceptanceWord());
    } catch (const StorageUnavailable& e) {
      return Unavailable(e);
    }
    // A refused pair is also answered with status 200; only the text tells it from the acceptance
    // word.
    return Message(200, "Invalid login");
  });
}

}  // namespace quorl::server

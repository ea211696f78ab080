/*
 * Keeps the accounts file as an ordered list of lines, each either verbatim text or a parsed
 * account, so that an edit leaves comments and order in place. Load reads and parses, the editing
 * calls change the list in memory, and nothing reaches the disk until Save writes the text built
 * from it. Passwords enter through HashPassword and are checked by hashing again with the stored
 * hash as the setting. Lookups scan the list and rely on names being unique, which Parse and Add
 * enforce.
 */
#include "server/accounts.h"

#include <crypt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/files.h"
#include "quorl/frame/text.h"

namespace quorl::server {

namespace {

// Indexed by the value of Role, so the order must match the enum; a new role also needs the loop
// bound in RoleFromName raised.
constexpr std::string_view kRoleNames[] = {"player", "staff", "admin"};

// crypt_r's state is 32 KB: kept off the stack, one per call.
std::string Crypt(const std::string& password, const char* setting) {
  // crypt_r needs its state zeroed before the first use. The result points into that state, so it
  // is copied into the returned string before the state is freed.
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* out = ::crypt_r(password.c_str(), setting, data.get());
  // A failed crypt returns null or a text starting with '*'.
  if (out == nullptr || out[0] == '*') return "";
  return out;
}

// The checks shared by hashing and verifying. crypt takes a C string, so without the NUL check
// "abc", NUL, "def" would hash like "abc". The size limit counts the terminating NUL, hence >= and
// the "- 1" in the message.
std::string PasswordProblem(const std::string& password) {
  if (password.empty()) return "the password is empty";
  if (password.find('\0') != std::string::npos) return "the password holds a NUL character";
  if (password.size() >= CRYPT_MAX_PASSPHRASE_SIZE)
    return "the password is longer than " + std::to_string(CRYPT_MAX_PASSPHRASE_SIZE - 1) + " bytes";
  return "";
}

}  // namespace

std::string_view RoleName(Role role) { return kRoleNames[static_cast<int>(role)]; }

std::optional<Role> RoleFromName(std::string_view name) {
  for (int i = 0; i < 3; ++i)
    if (EqualsAsciiIgnoreCase(name, kRoleNames[i])) return static_cast<Role>(i);
  return std::nullopt;
}

std::string HashPassword(const std::string& password) {
  if (auto problem = PasswordProblem(password); !problem.empty()) throw std::runtime_error(problem);
  // Receives prefix, cost and salt in the form crypt takes as its setting; a count of 0 selects
  // the default cost.
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libxcrypt takes them from the system's generator.
  if (::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr)
    throw std::runtime_error(std::string("no salt for the password hash: ") + std::strerror(errno));
  std::string hash = Crypt(password, setting);
  if (hash.empty()) throw std::runtime_error("the system's crypt could not hash the password");
  return hash;
}

// The stored hash doubles as the setting: crypt reads the method, cost and salt from its start, so
// the right password reproduces the whole text. Unusable passwords are turned down before any
// hashing.
bool VerifyPassword(const std::string& password, const std::string& hash) {
  if (hash.empty() || hash[0] == '*' || !PasswordProblem(password).empty()) return false;
  std::string computed = Crypt(password, hash.c_str());
  if (computed.size() != hash.size() || computed.empty()) return false;
  // Compared in full whatever the first difference, as a hash should be.
  unsigned char diff = 0;
  // The lengths are equal by now, so both indexes stay in range. Differing bits gather in diff,
  // which ends at 0 only when every byte matched.
  for (std::size_t i = 0; i < hash.size(); ++i)
    diff = static_cast<unsigned char>(diff | (computed[i] ^ hash[i]));
  return diff == 0;
}

std::string AccountNameProblem(const std::string& name) {
  if (name.empty()) return "an account name cannot be empty";
  if (name.size() > 64) return "an account name has at most 64 characters";
  // Unsigned, so that UTF-8 bytes from 0x80 up compare greater than a space and pass; as negative
  // chars they would be refused.
  for (unsigned char c : name) {
    if (c == ':') return "an account name cannot hold ':'";
    if (c <= ' ' || c == 0x7f) return "an account name cannot hold a space or a control character";
  }
  return "";
}

Accounts Accounts::Parse(const std::string& text, const std::string& source) {
  Accounts accounts;
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // For a last line without a newline this moves start past the end of the text, which ends the
    // loop.
    start = end + 1;
    ++number;
    // Without this, the '\r' of a CRLF file would become part of the hash and no password would
    // match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first test guards the index in the second. An indented "  # note" counts as a comment
    // too.
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') {
      accounts.lines_.push_back({line, std::nullopt});
      continue;
    }
    // Always throws, so the code after each check may rely on it, such as the dereference of role
    // below.
    auto fail = [&](const std::string& why) {
      throw std::runtime_error(source + ", line " + std::to_string(number) + ": " + why);
    };
    std::size_t first = line.find(':');
    // With no first colon, second becomes npos as well, and one test covers both cases. For
    // "ann:staff:HASH" first is 3 and second 9: the role is the 5 characters from 4, the hash
    // everything from 10, further colons included.
    std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) fail("not an account line (name:role:hash)");
    Account account;
    account.name = line.substr(0, first);
    if (auto problem = AccountNameProblem(account.name); !problem.empty()) fail(problem);
    auto role = RoleFromName(std::string_view(line).substr(first + 1, second - first - 1));
    if (!role)
      fail("unknown role \"" + line.substr(first + 1, second - first - 1) + "\" (player, staff or admin)");
    account.role = *role;
    account.hash = line.substr(second + 1);
    if (account.hash.empty()) fail("the account has no password hash");
    // Must come before the move below, which empties account. Names compare exactly, so "Ann" and
    // "ann" are two accounts.
    if (accounts.Find(account.name) != nullptr) fail("account \"" + account.name + "\" appears twice");
    accounts.lines_.push_back({"", std::move(account)});
  }
  return accounts;
}

Accounts Accounts::Load(const std::string& path) {
  auto text = platform::ReadPlainFile(path);
  if (!text) throw std::runtime_error(path + ": cannot be read: " + std::strerror(errno));
  return Parse(*text, path);
}

// Account lines are rebuilt from their fields, so a role read as "Staff" is written as "staff".
// Each line ends in '\n', whatever ending it was read with.
std::string Accounts::Text() const {
  std::string text;
  for (const Line& line : lines_) {
    if (line.account) {
      const Account& a = *line.account;
      text += a.name;
      text += ':';
      text += RoleName(a.role);
      text += ':';
      text += a.hash;
    } else {
      text += line.text;
    }
    text += '\n';
  }
  return text;
}

void Accounts::Save(const std::string& path) const {
  if (auto failure = platform::ReplaceFile(path, Text(), platform::LinkRule::kFollow, /*private_file=*/true))
    throw std::runtime_error(path + ": cannot be written: " + std::strerror(failure->err));
}

// The pointer leads into lines_, so it must not be used after a call that adds or removes an
// account.
const Account* Accounts::Find(const std::string& name) const {
  for (const Line& line : lines_)
    if (line.account && line.account->name == name) return &*line.account;
  return nullptr;
}

Accounts::Line* Accounts::FindLine(const std::string& name) {
  for (Line& line : lines_)
    if (line.account && line.account->name == name) return &line;
  return nullptr;
}

std::vector<Account> Accounts::All() const {
  std::vector<Account> all;
  for (const Line& line : lines_)
    if (line.account) all.push_back(*line.account);
  return all;
}

std::optional<Role> Accounts::Check(const std::string& name, const std::string& password) const {
  const Account* account = Find(name);
  if (account == nullptr) {
    // The same work as a real check, against a hash nobody's password makes.
    static const std::string dummy = HashPassword("quorl: no such account");
    VerifyPassword(password + " ", dummy);
    return std::nullopt;
  }
  if (!VerifyPassword(password, account->hash)) return std::nullopt;
  return account->role;
}

void Accounts::Add(const std::string& name, Role role, const std::string& password) {
  if (auto problem = AccountNameProblem(name); !problem.empty()) throw std::invalid_argument(problem);
  if (Find(name) != nullptr) throw std::invalid_argument("account \"" + name + "\" exists already");
  // Checked here although HashPassword does it too, so that a bad password gives invalid_argument,
  // as the other refusals do, and not runtime_error.
  if (auto problem = PasswordProblem(password); !problem.empty()) throw std::invalid_argument(problem);
  lines_.push_back({"", Account{name, role, HashPassword(password)}});
}

void Accounts::SetPassword(const std::string& name, const std::string& password) {
  Line* line = FindLine(name);
  if (line == nullptr) throw std::invalid_argument("no account \"" + name + "\"");
  if (auto problem = PasswordProblem(password); !problem.empty()) throw std::invalid_argument(problem);
  // Assigned only once hashing has succeeded; if it throws, the old password stays valid.
  line->account->hash = HashPassword(password);
}

void Accounts::SetRole(const std::string& name, Role role) {
  Line* line = FindLine(name);
  if (line == nullptr) throw std::invalid_argument("no account \"" + name + "\"");
  line->account->role = role;
}

void Accounts::Remove(const std::string& name) {
  for (auto it = lines_.begin(); it != lines_.end(); ++it) {
    if (it->account && it->account->name == name) {
      // erase invalidates the iterator, so the loop must end here; names are unique, so there is
      // no second match to look for.
      lines_.erase(it);
      return;
    }
  }
  throw std::invalid_argument("no account \"" + name + "\"");
}

std::string AccountsFileModeProblem(const std::string& path) {
  return platform::PrivateFileProblem(path, "the accounts");
}

}  // namespace quorl::server

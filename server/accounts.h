// The object server's accounts: who may ask for a login key, and with which
// role. An accounts file holds one account a line,
//
//   name:role:hash
//
// where role is player, staff or admin and hash is the password's hash made
// by the system's crypt (yescrypt, "$y$..."). Blank lines and lines starting
// with '#' are kept as they are. Passwords are never stored, only their
// hashes; the file is written whole through a temporary file and a rename,
// at mode 0600, and refused by the server when others may read or write it.
//
// Thread-safety: a const Accounts may be read from any thread; changes need
// the caller's own exclusion.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::server {

// What an account may do on the server; each role may do everything the one
// before it may.
enum class Role { kPlayer, kStaff, kAdmin };

// "player", "staff", "admin".
std::string_view RoleName(Role role);
// The role named `name` (letter case ignored), or nothing.
std::optional<Role> RoleFromName(std::string_view name);

struct Account {
  std::string name;
  Role role = Role::kPlayer;
  std::string hash;  // crypt's output for the password
};

// A fresh yescrypt hash of `password`, with a salt from the system's random
// generator. Throws std::runtime_error when crypt refuses (an empty password,
// one longer than crypt allows, or one holding a NUL).
std::string HashPassword(const std::string& password);
// Whether `password` hashes to `hash`. False for a hash crypt cannot read.
bool VerifyPassword(const std::string& password, const std::string& hash);

// Why a name cannot be an account's name, or "" when it can: 1 to 64
// characters, none of them ':', a space or a control character.
std::string AccountNameProblem(const std::string& name);

class Accounts {
 public:
  // The accounts in `text`; `source` names it in errors. Throws
  // std::runtime_error naming the source and the line of a malformed line.
  static Accounts Parse(const std::string& text, const std::string& source);
  // The accounts of file `path`. Throws std::runtime_error when it cannot be
  // read or is malformed.
  static Accounts Load(const std::string& path);
  // The file's text: the lines read, changed as the calls below did.
  std::string Text() const;
  // Writes Text() to `path` in one step at mode 0600. Throws
  // std::runtime_error naming the path when it cannot be written.
  void Save(const std::string& path) const;

  // The account called `name` (exact letter case), or null.
  const Account* Find(const std::string& name) const;
  std::vector<Account> All() const;

  // The role of account `name` when `password` is its password; nothing
  // otherwise (no such account, a wrong password). A missing account costs a
  // hash as a present one does, so that timing does not tell them apart.
  std::optional<Role> Check(const std::string& name, const std::string& password) const;

  // Throw std::invalid_argument with the reason when the name is unusable,
  // the account exists (Add) or does not (the others).
  void Add(const std::string& name, Role role, const std::string& password);
  void SetPassword(const std::string& name, const std::string& password);
  void SetRole(const std::string& name, Role role);
  void Remove(const std::string& name);

 private:
  struct Line {
    std::string text;                // a comment or blank line as read
    std::optional<Account> account;  // or an account
  };
  Line* FindLine(const std::string& name);
  std::vector<Line> lines_;
};

// Why the accounts file at `path` must not be used as it is (its mode lets
// others read or change it: "... mode 0644 ... chmod 600 ..."), or "".
std::string AccountsFileModeProblem(const std::string& path);

}  // namespace quorl::server

// account add|passwd|role|delete|list: the object server's accounts file.
// Passwords are read from the terminal without echo, or from standard input
// with --password-stdin; never from an argument, where `ps` and the shell's
// history would show them.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "server/accounts.h"

namespace quorl::tool {

namespace {

using quorl::server::Accounts;
using quorl::server::Role;

// The new password: one line of standard input, or asked twice on the
// terminal. Throws std::runtime_error when there is no way to read one.
std::string NewPassword(const std::string& name, bool from_stdin) {
  if (from_stdin) return ReadLine(std::cin);
  // ReadHidden makes the same check, but failing here lets the message name the option that helps.
  if (!::isatty(STDIN_FILENO))
    throw std::runtime_error("standard input is no terminal to ask for the password: use --password-stdin");
  std::string first = ReadHidden("New password for " + name + ": ");
  std::string again = ReadHidden("Again: ");
  // Both callers ask for the password before they call Change, so a mismatch ends the command with
  // the file unwritten.
  if (first != again) throw std::runtime_error("the two passwords differ; nothing changed");
  return first;
}

// The accounts of `file`; none when it does not exist and `may_be_new`.
Accounts Open(const std::string& file, bool may_be_new) {
  std::error_code ec;
  // Only `add` passes true. For the other changes a mistyped path goes to Load instead of starting
  // a new, empty set of accounts.
  if (may_be_new && !std::filesystem::exists(file, ec)) return Accounts::Parse("", file);
  return Accounts::Load(file);
}

// Throws a runtime_error, and is called outside Change, so an unknown role does not take the
// invalid_argument path there but reaches the caller of the command.
Role ParseRole(const std::string& text) {
  auto role = quorl::server::RoleFromName(text);
  if (!role) throw std::runtime_error("unknown role \"" + text + "\" (player, staff or admin)");
  return *role;
}

// The option targets of add, passwd, role and delete, with one instance per command. The default
// role matters to `add` alone: `role` requires the argument, and the other two do not read it.
struct AccountArgs {
  std::string file;
  std::string name;
  std::string role = "player";
  bool password_stdin = false;
};

// Runs `change` on the file's accounts and saves them; invalid_argument is a
// refusal (exit 1), anything else the caller reports.
int Change(const AccountArgs& a, bool may_be_new, const std::function<void(Accounts&)>& change,
           const std::string& done) {
  // Loads, changes in memory, then saves, so a change that throws leaves the file as it was.
  // Opening stays outside the try: an invalid_argument raised while reading the file is not
  // reported as a refused change.
  Accounts accounts = Open(a.file, may_be_new);
  try {
    change(accounts);
  } catch (const std::invalid_argument& e) {
    Complain("account " + a.name, e.what());
    return kRefused;
  }
  accounts.Save(a.file);
  // Printed after Save has returned, so an exception from Save leaves no message of success
  // behind.
  std::cout << done << "\n";
  return kOk;
}

}  // namespace

void AddAccountCommands(CLI::App& app, Run& run) {
  CLI::App* account = app.add_subcommand(
      "account", "manage an accounts file of the object server (quorl serve --accounts FILE)");
  // Exactly one of the subcommands below has to follow; `account` alone is a usage error.
  account->require_subcommand(1);
  // Positional arguments are filled in the order they are added, so FILE comes before NAME, and
  // the ROLE that `role` adds afterwards comes third.
  auto file_and_name = [](CLI::App* sub, AccountArgs& a) {
    sub->add_option("FILE", a.file, "the accounts file")->required();
    sub->add_option("NAME", a.name, "the account's name")->required();
  };
  {
    // The parser writes into this object and the command reads it after this function has
    // returned. The lambdas' copies of the shared pointer keep it alive until then; a local struct
    // would leave the option bindings dangling.
    auto a = std::make_shared<AccountArgs>();
    CLI::App* sub = account->add_subcommand("add", "add an account (the file is created when missing)");
    file_and_name(sub, *a);
    // Captures the value the field holds now, so the default shown in the help follows
    // AccountArgs.
    sub->add_option("--role", a->role, "player, staff or admin")->capture_default_str();
    sub->add_flag("--password-stdin", a->password_stdin, "read the password as one line of standard input");
    OnChosen(
        sub, run, [a] { return "account add " + a->name; },
        [a] {
          // Parsed before the password is asked for, so a mistyped role fails without making the
          // user type anything.
          Role role = ParseRole(a->role);
          std::string password = NewPassword(a->name, a->password_stdin);
          return Change(
              *a, true, [&](Accounts& accounts) { accounts.Add(a->name, role, password); },
              "added " + a->name + " (" + std::string(quorl::server::RoleName(role)) + ")");
        });
  }
  {
    auto a = std::make_shared<AccountArgs>();
    CLI::App* sub = account->add_subcommand("passwd", "set an account's password");
    file_and_name(sub, *a);
    sub->add_flag("--password-stdin", a->password_stdin, "read the password as one line of standard input");
    OnChosen(
        sub, run, [a] { return "account passwd " + a->name; },
        [a] {
          // Refuses an unknown name before prompting. The pointer from Find is only compared with
          // null, because the temporary Accounts it came from is gone after this condition; Change
          // opens the file again for the actual update.
          if (Open(a->file, false).Find(a->name) == nullptr) {
            Complain("account passwd " + a->name, "no account \"" + a->name + "\" in " + a->file);
            return kRefused;
          }
          std::string password = NewPassword(a->name, a->password_stdin);
          return Change(
              *a, false, [&](Accounts& accounts) { accounts.SetPassword(a->name, password); },
              "password of " + a->name + " changed");
        });
  }
  {
    auto a = std::make_shared<AccountArgs>();
    CLI::App* sub = account->add_subcommand("role", "set an account's role");
    file_and_name(sub, *a);
    sub->add_option("ROLE", a->role, "player, staff or admin")->required();
    OnChosen(
        sub, run, [a] { return "account role " + a->name; },
        [a] {
          Role role = ParseRole(a->role);
          return Change(
              *a, false, [&](Accounts& accounts) { accounts.SetRole(a->name, role); },
              a->name + " is now " + std::string(quorl::server::RoleName(role)));
        });
  }
  {
    auto a = std::make_shared<AccountArgs>();
    CLI::App* sub = account->add_subcommand("delete", "delete an account");
    file_and_name(sub, *a);
    OnChosen(
        sub, run, [a] { return "account delete " + a->name; },
        [a] {
          return Change(
              *a, false, [&](Accounts& accounts) { accounts.Remove(a->name); }, "deleted " + a->name);
        });
  }
  {
    // `list` takes no NAME, so it has its own shared values instead of AccountArgs. They are
    // shared for the same lifetime reason as above.
    auto file = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    auto csv = std::make_shared<bool>(false);
    CLI::App* sub = account->add_subcommand("list", "list the accounts and their roles (never a hash)");
    sub->add_option("FILE", *file, "the accounts file")->required();
    auto* json_flag = sub->add_flag("--json", *json, "print JSON");
    sub->add_flag("--csv", *csv, "print the table as CSV")->excludes(json_flag);
    OnChosen(
        sub, run, [file] { return "account list " + *file; },
        [file, json, csv] {
          Accounts accounts = Accounts::Load(*file);
          if (*json) {
            // Starting from an explicit array makes a file without accounts print [] rather than
            // null.
            nlohmann::json list = nlohmann::json::array();
            for (const auto& a : accounts.All())
              list.push_back({{"name", a.name}, {"role", std::string(quorl::server::RoleName(a.role))}});
            PrintJson({{"file", *file}, {"accounts", list}});
          } else {
            std::vector<std::vector<std::string>> rows;
            for (const auto& a : accounts.All())
              rows.push_back({a.name, std::string(quorl::server::RoleName(a.role))});
            PrintTable({"NAME", "ROLE"}, rows, *csv);
          }
          return kOk;
        });
  }
}

}  // namespace quorl::tool

// check-setup, registry get|set|delete, settings get|set|delete and config.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "quorl/quorl.h"

namespace quorl::tool {

namespace {

// A value no stored setting holds: tells an absent setting from an empty one.
constexpr const char* kAbsent = "\x1f(absent)\x1f";

// Arguments shared by the three registry commands; data is filled by set alone.
struct RegistryOptions {
  std::string root, path, value, data;
};

// "<file> line <n> is not a registry entry (<reason>): skipped".
std::string ProblemText(const RegistryProblem& p) {
  return p.path + " line " + std::to_string(p.line) + " is not a registry entry (" + p.reason + "): skipped";
}

// Warns on standard error of each line of the root's file that is no entry.
void WarnOfBadLines(const std::string& what, int32_t root) {
  // A failure to read the problems is reported but goes no further, so this warning step does not
  // by itself stop the command that asked for it.
  try {
    for (const auto& p : RegistryProblems(root)) Complain(what, ProblemText(p));
  } catch (const Error& e) {
    ReportError(what, e);
  }
}

// The root handle named by o.root; nothing (with the error line written) when
// no root has that name.
std::optional<int32_t> Root(const RegistryOptions& o) {
  auto root = RegistryRootByName(o.root);
  if (!root) {
    // The empty result tells the caller to stop with a usage status; the error line is already
    // written.
    Complain("registry", "no registry root named " + o.root + " (HKEY_CURRENT_USER, HKLM, ...)");
    return root;
  }
  // Every registry command gets its root through this function, so each one warns of bad lines
  // before it reads or changes a value.
  WarnOfBadLines("registry", *root);
  return root;
}

// Adds the three positional arguments in the order in which they are typed. An argument that the
// caller adds to the returned command, such as DATA, comes after them. The parser writes into o
// later, so o must outlive this call.
CLI::App* AddRegistryCommand(CLI::App& parent, const char* name, const char* help, RegistryOptions& o) {
  CLI::App* sub = parent.add_subcommand(name, help);
  sub->add_option("ROOT", o.root,
                  "HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS "
                  "(or HKCR, HKCU, HKLM, HKU)")
      ->required();
  sub->add_option("KEY", o.path, "the key path below the root, keys separated by '\\'")->required();
  sub->add_option("VALUE", o.value, "the value name")->required();
  return sub;
}

// Arguments shared by the settings commands and check-setup. The latter fills only app and
// section, and setting is used by set alone.
struct SettingOptions {
  std::string app, section, key, setting;
};

// The settings counterpart of AddRegistryCommand, with the same demand that o stays alive until
// parsing and the command are done.
CLI::App* AddSettingCommand(CLI::App& parent, const char* name, const char* help, SettingOptions& o) {
  CLI::App* sub = parent.add_subcommand(name, help);
  sub->add_option("APP", o.app, "the application name")->required();
  sub->add_option("SECTION", o.section, "the section")->required();
  sub->add_option("KEY", o.key, "the entry")->required();
  return sub;
}

struct ConfigOptions {
  bool json = false;
  bool csv = false;
};

// The value in force, with the real path where an empty setting means a
// default folder.
std::string Effective(const settings::Report& r) {
  // A value that is set is shown as it is. The two folder keys below are the ones whose empty
  // value is replaced by a path; other empty settings stay empty.
  if (!r.value.empty()) return r.value;
  if (r.key == "registry.dir") return settings::RegistryDir();
  if (r.key == "outbox.dir") return settings::OutboxDir();
  return r.value;
}

// Adds the variable's name or the file's path where the origin has one: an origin of "file"
// becomes "file " and the path. Other origins are returned unchanged.
std::string Origin(const settings::Report& r) {
  if (r.origin == "environment") return "environment " + r.env;
  if (r.origin == "file") return "file " + r.file;
  return r.origin;
}

// The lines that say what is wrong with the configuration in force.
std::vector<std::string> ConfigurationProblems(const std::vector<settings::Report>& reports,
                                               const std::vector<std::string>& unknown) {
  std::vector<std::string> lines;
  lines.reserve(unknown.size());
  // An unknown key comes without the file it was found in, so the message names both places to
  // look.
  for (const auto& key : unknown)
    lines.push_back("unknown key \"" + key + "\" in " + settings::SystemConfigFilePath() + " or " +
                    settings::ConfigFilePath());
  for (const auto& r : reports)
    if (!r.problem.empty())
      lines.push_back(r.key + " = \"" + r.value + "\" (" + Origin(r) + "): " + r.problem);
  return lines;
}

// Prints the settings in force after the problems found in them. Both forms of output use the same
// reports, and any problem makes the exit status kRefused although the settings are still printed.
int Config(const ConfigOptions& o) {
  const auto reports = settings::Describe();
  const auto unknown = settings::UnknownFileKeys();
  const auto problems = ConfigurationProblems(reports, unknown);
  // Problems go out as error lines whichever form is chosen; the JSON also carries them, as
  // problem fields and the list of unknown keys.
  for (const auto& line : problems) Complain("config", line);
  const std::string file = settings::ConfigFilePath(), system = settings::SystemConfigFilePath();
  // A secret is shown only as being set or not.
  auto shown = [](const settings::Report& r) {
    // An empty secret falls through to Effective, so the reader can tell one that is not set from
    // one shown as "(set)".
    return r.secret && !r.value.empty() ? std::string("(set)") : Effective(r);
  };
  if (o.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : reports) {
      // JSON keeps the origin and the variable's name in separate fields, where the table joins
      // them through Origin.
      nlohmann::json entry = {
          {"key", r.key}, {"value", shown(r)}, {"origin", r.origin}, {"environment", r.env}};
      // The file and problem keys appear only when they have something to say, so a reader must
      // allow for their absence.
      if (!r.file.empty()) entry["file"] = r.file;
      if (!r.problem.empty()) entry["problem"] = r.problem;
      list.push_back(entry);
    }
    PrintJson({{"file", file}, {"systemFile", system}, {"settings", list}, {"unknownKeys", unknown}});
  } else {
    std::error_code ec;
    // The error code keeps exists from throwing, so a path that cannot be examined is marked
    // "(none)" like one that is not there.
    auto state = [&](const std::string& f) { return std::filesystem::exists(f, ec) ? "" : " (none)"; };
    std::cout << "system file: " << system << state(system) << "\nfile: " << file << state(file) << "\n";
    std::vector<std::vector<std::string>> rows;
    rows.reserve(reports.size());
    for (const auto& r : reports) rows.push_back({r.key, shown(r), Origin(r)});
    PrintTable({"KEY", "VALUE", "FROM"}, rows, o.csv);
  }
  return problems.empty() ? kOk : kRefused;
}

}  // namespace

// Returns false in one case, a file named in QUORL_CONFIG that is not found; an empty variable
// counts as not set. Unknown keys and malformed values bring warnings and still return true.
bool CheckConfiguration(const std::string& command) {
  // A file named on purpose that is not there would leave every setting at
  // its default without a word.
  if (const char* named = std::getenv("QUORL_CONFIG"); named && *named) {
    std::error_code ec;
    if (!std::filesystem::exists(named, ec)) {
      Complain("configuration", std::string("the file ") + named + " named by QUORL_CONFIG does not exist");
      return false;
    }
  }
  // The config command reports the same problems itself, as errors, so warning here would show
  // them twice.
  if (command != "config")
    for (const auto& line : ConfigurationProblems(settings::Describe(), settings::UnknownFileKeys()))
      Warn(line);
  return true;
}

// Each subcommand has its own options object, held by a shared pointer that its callbacks capture,
// because parsing and the command itself come after this function has returned.
void AddRegistryCommands(CLI::App& app, Run& run) {
  {
    auto o = std::make_shared<SettingOptions>();
    CLI::App* sub =
        app.add_subcommand("check-setup",
                           "check the data locations (XMLDir, QuestionPoolDir, TestResultsDir, StudentIdDir) "
                           "of the settings of APP "
                           "and SECTION; exit status 1 when one does not respond or does not exist");
    sub->add_option("APP", o->app, "the application name")->required();
    sub->add_option("SECTION", o->section, "the section")->required();
    OnChosen(
        sub, run, [o] { return "check-setup " + o->app + " " + o->section; },
        [o] {
          // The registry store's own damage: lines every read skips.
          std::string damage;
          // Gathered before the settings are tested, so that it can be printed in both outcomes:
          // damaged lines may be the very reason why a setting seems to be absent.
          for (const auto& p : RegistryProblems()) damage += ProblemText(p) + "\n";
          // Without any of its settings there is nothing to check: a name
          // mistyped, or an installation never set up.
          bool any = false;
          // Absence is told by the marker passed as the default, so a location set to an empty
          // text still counts as set. Once one is found, the remaining lookups are skipped.
          for (const char* entry : {"XMLDir", "QuestionPoolDir", "TestResultsDir", "StudentIdDir"})
            any = any || GetSetting(o->app, o->section, entry, kAbsent) != kAbsent;
          if (!any) {
            std::cout << damage;
            Complain("check-setup " + o->app + " " + o->section,
                     "no data location is set for " + o->app + " " + o->section + " (quorl settings set " +
                         o->app + " " + o->section + " XMLDir DIR)");
            return kRefused;
          }
          std::string messages = CheckSetup().Run(o->app, o->section);
          // The carriage returns in the messages are turned into line feeds, so that each message
          // gets its own line on a terminal.
          for (char& c : messages)
            if (c == '\r') c = '\n';
          // Added before the test for emptiness, so damaged lines alone are enough to give exit
          // status 1 even when the locations themselves bring no message.
          messages += damage;
          std::cout << (messages.empty() ? "every data location is fine\n" : messages);
          return messages.empty() ? kOk : kRefused;
        });
  }
  {
    CLI::App* registry =
        app.add_subcommand("registry", "read, write and delete text values of the registry store");
    registry->require_subcommand(1);
    auto get = std::make_shared<RegistryOptions>();
    CLI::App* sub = AddRegistryCommand(*registry, "get", "print a text value (empty when absent)", *get);
    OnChosen(
        sub, run, [get] { return "registry get " + get->path; },
        [get] {
          auto root = Root(*get);
          if (!root) return kUsage;
          // An absent value prints an empty line and still succeeds, unlike settings get, which
          // reports absence as a failure.
          std::cout << Registry().fGetstring(*root, get->path, get->value) << "\n";
          return kOk;
        });
    auto set = std::make_shared<RegistryOptions>();
    sub = AddRegistryCommand(*registry, "set", "store DATA as a text value, creating the key when needed",
                             *set);
    sub->add_option("DATA", set->data, "the text")->required();
    OnChosen(
        sub, run, [set] { return "registry set " + set->path; },
        [set] {
          auto root = Root(*set);
          if (!root) return kUsage;
          Registry store;
          store.fSaveString(*root, set->path, set->value, set->data);
          // The registry reports no failure of its own: read the value back.
          if (store.fGetstring(*root, set->path, set->value) != set->data) {
            Complain("registry set " + set->path, "the value was not stored");
            return kRefused;
          }
          return kOk;
        });
    auto del = std::make_shared<RegistryOptions>();
    sub = AddRegistryCommand(*registry, "delete", "delete a value (nothing when absent)", *del);
    OnChosen(
        sub, run, [del] { return "registry delete " + del->path; },
        [del] {
          auto root = Root(*del);
          if (!root) return kUsage;
          // Succeeds whether or not the value was there, whereas settings delete fails when there
          // was nothing to delete.
          Registry().fDeleteValue(*root, del->path, del->value);
          return kOk;
        });
  }
  {
    CLI::App* settings = app.add_subcommand(
        "settings", "read, write and delete per-user application settings (APP SECTION KEY)");
    settings->require_subcommand(1);
    auto get = std::make_shared<SettingOptions>();
    CLI::App* sub = AddSettingCommand(*settings, "get", "print a setting; exit status 1 when absent", *get);
    OnChosen(
        sub, run, [get] { return "settings get " + get->key; },
        [get] {
          // The marker is the default, so an empty setting is printed as an empty line with
          // success, and only a truly absent one is refused.
          std::string value = GetSetting(get->app, get->section, get->key, kAbsent);
          if (value == kAbsent) {
            Complain("settings get " + get->app + " " + get->section + " " + get->key, "no such setting");
            return kRefused;
          }
          std::cout << value << "\n";
          return kOk;
        });
    auto set = std::make_shared<SettingOptions>();
    sub = AddSettingCommand(*settings, "set", "store a setting", *set);
    sub->add_option("SETTING", set->setting, "the text")->required();
    OnChosen(
        sub, run, [set] { return "settings set " + set->key; },
        [set] {
          SaveSetting(set->app, set->section, set->key, set->setting);
          return kOk;
        });
    auto del = std::make_shared<SettingOptions>();
    sub = AddSettingCommand(*settings, "delete", "delete a setting; exit status 1 when absent", *del);
    OnChosen(
        sub, run, [del] { return "settings delete " + del->key; },
        [del] {
          // The library's result tells whether a setting was removed; false becomes the error line
          // below and exit status 1.
          if (DeleteSetting(del->app, del->section, del->key)) return kOk;
          Complain("settings delete " + del->app + " " + del->section + " " + del->key, "no such setting");
          return kRefused;
        });
  }
  {
    auto o = std::make_shared<ConfigOptions>();
    CLI::App* sub = app.add_subcommand(
        "config",
        "print the library's settings in force and where each comes from (set, environment, file, default); "
        "warns on unknown keys and malformed values (exit status 1 then)");
    // Kept so that --csv can exclude it, since Config looks at json first.
    auto* json = sub->add_flag("--json", o->json, "print the settings as one JSON document");
    sub->add_flag("--csv", o->csv, "print the table as CSV")->excludes(json);
    OnChosen(
        sub, run, [] { return std::string("config"); }, [o] { return Config(*o); });
  }
}

}  // namespace quorl::tool

// check-setup, registry get|set|delete, settings get|set|delete and config.
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "platform/settings_report.h"
#include "store/registry_store.h"
#include "quorl/quorl.h"

namespace quorl::tool {

namespace {

// A value no stored setting holds: tells an absent setting from an empty one.
constexpr const char* kAbsent = "\x1f(absent)\x1f";

struct RegistryOptions {
  std::string root, path, value, data;
};

// "<file> line <n> is not a registry entry (<reason>): skipped".
std::string ProblemText(const store::RegistryProblem& p) {
  return p.path + " line " + std::to_string(p.line) + " is not a registry entry (" + p.reason + "): skipped";
}

// Warns on standard error of each line of the root's file that is no entry.
void WarnOfBadLines(const std::string& what, int32_t root) {
  try {
    for (const auto& p : store::RegistryProblems(root)) Complain(what, ProblemText(p));
  } catch (const Error& e) {
    ReportError(what, e);
  }
}

// The root handle named by o.root; nothing (with the error line written) when
// no root has that name.
std::optional<int32_t> Root(const RegistryOptions& o) {
  auto root = RegistryRootByName(o.root);
  if (!root) {
    Complain("registry", "no registry root named " + o.root + " (HKEY_CURRENT_USER, HKLM, ...)");
    return root;
  }
  WarnOfBadLines("registry", *root);
  return root;
}

CLI::App* AddRegistryCommand(CLI::App& parent, const char* name, const char* help, RegistryOptions& o) {
  CLI::App* sub = parent.add_subcommand(name, help);
  sub->add_option("ROOT", o.root, "HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS "
                                  "(or HKCR, HKCU, HKLM, HKU)")
      ->required();
  sub->add_option("KEY", o.path, "the key path below the root, keys separated by '\\'")->required();
  sub->add_option("VALUE", o.value, "the value name")->required();
  return sub;
}

struct SettingOptions {
  std::string app, section, key, setting;
};

CLI::App* AddSettingCommand(CLI::App& parent, const char* name, const char* help, SettingOptions& o) {
  CLI::App* sub = parent.add_subcommand(name, help);
  sub->add_option("APP", o.app, "the application name")->required();
  sub->add_option("SECTION", o.section, "the section")->required();
  sub->add_option("KEY", o.key, "the entry")->required();
  return sub;
}

struct ConfigOptions {
  bool json = false;
};

int Config(const ConfigOptions& o) {
  const auto reports = settings::Describe();
  const auto unknown = settings::UnknownFileKeys();
  const std::string file = settings::ConfigFilePath();
  for (const auto& key : unknown) Complain("config", "unknown key \"" + key + "\" in " + file);
  for (const auto& r : reports)
    if (!r.problem.empty()) Complain("config", r.key + " = \"" + r.value + "\" (" + r.origin + "): " + r.problem);
  // A secret is shown only as being set or not.
  auto shown = [](const settings::Report& r) { return r.secret && !r.value.empty() ? std::string("(set)") : r.value; };
  if (o.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : reports) {
      nlohmann::json entry = {{"key", r.key}, {"value", shown(r)}, {"origin", r.origin}, {"environment", r.env}};
      if (!r.problem.empty()) entry["problem"] = r.problem;
      list.push_back(entry);
    }
    PrintJson({{"file", file}, {"settings", list}, {"unknownKeys", unknown}});
  } else {
    std::cout << "file: " << file << "\n";
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : reports) {
      std::string origin = r.origin == "environment" ? "environment " + r.env : r.origin;
      rows.push_back({r.key, shown(r), origin});
    }
    PrintTable({"KEY", "VALUE", "FROM"}, rows);
  }
  return unknown.empty() && std::all_of(reports.begin(), reports.end(), [](const auto& r) { return r.problem.empty(); })
             ? kOk
             : kRefused;
}

}  // namespace

void AddRegistryCommands(CLI::App& app, Run& run) {
  {
    auto o = std::make_shared<SettingOptions>();
    CLI::App* sub = app.add_subcommand(
        "check-setup",
        "check the data locations (XMLDir, QuestionPoolDir, TestResultsDir, StudentIdDir) of the settings of APP "
        "and SECTION; exit status 1 when one does not respond or does not exist");
    sub->add_option("APP", o->app, "the application name")->required();
    sub->add_option("SECTION", o->section, "the section")->required();
    OnChosen(sub, run, [o] { return "check-setup " + o->app + " " + o->section; }, [o] {
      // The registry store's own damage: lines every read skips.
      std::string damage;
      for (const auto& p : store::RegistryProblems()) damage += ProblemText(p) + "\n";
      // Without any of its settings there is nothing to check: a name
      // mistyped, or an installation never set up.
      bool any = false;
      for (const char* entry : {"XMLDir", "QuestionPoolDir", "TestResultsDir", "StudentIdDir"})
        any = any || GetSetting(o->app, o->section, entry, kAbsent) != kAbsent;
      if (!any) {
        std::cout << damage;
        Complain("check-setup " + o->app + " " + o->section,
                 "no data location is set for " + o->app + " " + o->section +
                     " (quorl settings set " + o->app + " " + o->section + " XMLDir DIR)");
        return kRefused;
      }
      std::string messages = CheckSetup().Run(o->app, o->section);
      for (char& c : messages)
        if (c == '\r') c = '\n';
      messages += damage;
      std::cout << (messages.empty() ? "every data location is fine\n" : messages);
      return messages.empty() ? kOk : kRefused;
    });
  }
  {
    CLI::App* registry = app.add_subcommand("registry", "read, write and delete text values of the registry store");
    registry->require_subcommand(1);
    auto get = std::make_shared<RegistryOptions>();
    CLI::App* sub = AddRegistryCommand(*registry, "get", "print a text value (empty when absent)", *get);
    OnChosen(sub, run, [get] { return "registry get " + get->path; }, [get] {
      auto root = Root(*get);
      if (!root) return kUsage;
      std::cout << Registry().fGetstring(*root, get->path, get->value) << "\n";
      return kOk;
    });
    auto set = std::make_shared<RegistryOptions>();
    sub = AddRegistryCommand(*registry, "set", "store DATA as a text value, creating the key when needed", *set);
    sub->add_option("DATA", set->data, "the text")->required();
    OnChosen(sub, run, [set] { return "registry set " + set->path; }, [set] {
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
    OnChosen(sub, run, [del] { return "registry delete " + del->path; }, [del] {
      auto root = Root(*del);
      if (!root) return kUsage;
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
    OnChosen(sub, run, [get] { return "settings get " + get->key; }, [get] {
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
    OnChosen(sub, run, [set] { return "settings set " + set->key; }, [set] {
      SaveSetting(set->app, set->section, set->key, set->setting);
      return kOk;
    });
    auto del = std::make_shared<SettingOptions>();
    sub = AddSettingCommand(*settings, "delete", "delete a setting; exit status 1 when absent", *del);
    OnChosen(sub, run, [del] { return "settings delete " + del->key; }, [del] {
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
    sub->add_flag("--json", o->json, "print the settings as one JSON document");
    OnChosen(sub, run, [] { return std::string("config"); }, [o] { return Config(*o); });
  }
}

}  // namespace quorl::tool

/*
 * Offers registry-like access to stored values in two styles on top of the registry store. The
 * Registry members work on the fields Key, SubKey, Value and Data and swallow store errors, so a
 * failed read looks like an empty string. The setting functions keep their values under one fixed
 * path of the current user's root and let store errors reach the caller.
 */
#include "quorl/store/registry.h"

#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "store/registry_store.h"

namespace quorl {

namespace {

std::string SettingsKey(const std::string& appName, const std::string& section) {
  // Application "App" with section "Main" gives "Software\Application Settings\App\Main".
  return "Software\\Application Settings\\" + appName + "\\" + section;
}

}  // namespace

int32_t Registry::HKEY_CLASSES_ROOT() const { return store::kClassesRoot; }
int32_t Registry::HKEY_CURRENT_USER() const { return store::kCurrentUser; }
int32_t Registry::HKEY_LOCAL_MACHINE() const { return store::kLocalMachine; }
int32_t Registry::HKEY_USERS() const { return store::kUsers; }
int32_t Registry::HKEY_PERFORMANCE_DATA() const { return store::kPerformanceData; }

// Data is overwritten even when nothing was found, and is then empty.
void Registry::ReadValue() { Data = fGetstring(Key, SubKey, Value); }

void Registry::WriteValue() { fSaveString(Key, SubKey, Value, Data); }

void Registry::fDeleteValue(int32_t HKey, const std::string& strPath, const std::string& strValue) {
  try {
    store::DeleteRegistryValue(HKey, strPath, strValue);
  } catch (const Error&) {
    // Registry members report nothing; the store is unchanged.
  }
}

std::string Registry::fGetstring(int32_t HKey, const std::string& strPath, const std::string& strValue) {
  try {
    std::optional<store::RegistryValue> v = store::ReadRegistryValue(HKey, strPath, strValue);
    // A missing value, a number and a store error all give the same empty string, so callers
    // cannot tell them apart.
    if (!v || v->type != store::RegistryType::String) return "";
    // The text ends at its first NUL, as a C string would: "ab", NUL, "cd" gives "ab". Without a
    // NUL, find returns npos and substr keeps everything.
    return v->data.substr(0, v->data.find('\0'));
  } catch (const Error&) {
    return "";
  }
}

void Registry::fSaveString(int32_t HKey, const std::string& strPath, const std::string& strValue,
                           const std::string& strdata) {
  try {
    // The last member is the number, which a String value does not use.
    store::WriteRegistryValue(HKey, strPath, strValue, {store::RegistryType::String, strdata, 0});
  } catch (const Error&) {
    // Registry members report nothing; the store is unchanged.
  }
}

std::vector<RegistryProblem> RegistryProblems(int32_t root) { return store::RegistryProblems(root); }
std::vector<RegistryProblem> RegistryProblems() { return store::RegistryProblems(); }

std::optional<int32_t> RegistryRootByName(const std::string& name) {
  static const struct {
    const char* name;
    const char* short_name;
    int32_t root;
  } kRoots[] = {
      {"HKEY_CLASSES_ROOT", "HKCR", store::kClassesRoot},
      {"HKEY_CURRENT_USER", "HKCU", store::kCurrentUser},
      {"HKEY_LOCAL_MACHINE", "HKLM", store::kLocalMachine},
      {"HKEY_USERS", "HKU", store::kUsers},
      {"HKEY_PERFORMANCE_DATA", "", store::kPerformanceData},
  };
  // HKEY_PERFORMANCE_DATA has no short name. The test for an empty short name keeps an empty
  // `name` from matching it.
  for (const auto& r : kRoots)
    if (EqualsAsciiIgnoreCase(name, r.name) || (*r.short_name && EqualsAsciiIgnoreCase(name, r.short_name)))
      return r.root;
  return std::nullopt;
}

std::string GetSetting(const std::string& appName, const std::string& section, const std::string& key,
                       const std::string& defaultValue) {
  std::optional<store::RegistryValue> v =
      store::ReadRegistryValue(store::kCurrentUser, SettingsKey(appName, section), key);
  // A value stored as a number also yields the default. Unlike fGetstring, text is returned whole,
  // with any NUL in it.
  if (!v || v->type != store::RegistryType::String) return defaultValue;
  return v->data;
}

void SaveSetting(const std::string& appName, const std::string& section, const std::string& key,
                 const std::string& setting) {
  store::WriteRegistryValue(store::kCurrentUser, SettingsKey(appName, section), key,
                            {store::RegistryType::String, setting, 0});
}

bool DeleteSetting(const std::string& appName, const std::string& section, const std::string& key) {
  // False means there was no such value; a store failure raises instead.
  return store::DeleteRegistryValue(store::kCurrentUser, SettingsKey(appName, section), key);
}

QUORL_REGISTER_CLASS(Registry)

}  // namespace quorl

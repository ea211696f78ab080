// quorl::Registry reads, writes and deletes text values of the registry:
// a value is addressed by a root handle (one of the five predefined roots),
// a key path below it ('\' between keys) and a value name. The registry is
// a file-backed store in the folder of the setting registry.dir; key paths
// and value names are compared without letter case, values are typed (text
// or a 32-bit number), and every write is atomic and safe against writers
// in other processes. Registry members report no failure: a missing root,
// key or value reads as empty text and a failed write changes nothing.
//
// The per-user application settings (GetSetting, SaveSetting,
// DeleteSetting) are text values in the same store, under the current-user
// root at the key "Software\Application Settings\<application>\<section>".
//
// Thread-safety: an object is used by one thread; the store itself may be
// used from any thread and any process at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT Registry : public Object {
 public:
  const char* ClassName() const override { return "Registry"; }

  int32_t Key = 0;     // the root handle ReadValue and WriteValue use
  std::string Value;   // the value name
  std::string SubKey;  // the key path below the root
  std::string Data;    // filled by ReadValue, written by WriteValue

  // The predefined root handles.
  int32_t HKEY_CLASSES_ROOT() const;
  int32_t HKEY_CURRENT_USER() const;
  int32_t HKEY_LOCAL_MACHINE() const;
  int32_t HKEY_USERS() const;
  int32_t HKEY_PERFORMANCE_DATA() const;

  // Data = fGetstring(Key, SubKey, Value).
  void ReadValue();
  // fSaveString(Key, SubKey, Value, Data).
  void WriteValue();
  // Deletes the value strValue of the key strPath; nothing when it is absent.
  void fDeleteValue(int32_t HKey, const std::string& strPath, const std::string& strValue);
  // The text of a text value up to its first NUL; empty when the value is
  // absent, is a number value, or cannot be read.
  std::string fGetstring(int32_t HKey, const std::string& strPath, const std::string& strValue);
  // Stores strdata as a text value, creating the key when needed.
  void fSaveString(int32_t HKey, const std::string& strPath, const std::string& strValue,
                   const std::string& strdata);
};

// The root handle of a root's name ("HKEY_LOCAL_MACHINE", letter case
// ignored; also the short forms HKCR, HKCU, HKLM, HKU), or nothing.
QUORL_EXPORT std::optional<int32_t> RegistryRootByName(const std::string& name);

// A line of a root's file that is no registry entry: every read skips it,
// and writes keep it as it is.
struct RegistryProblem {
  std::string path;      // the root's file
  std::size_t line = 0;  // from 1
  std::string reason;    // "it has fewer than four tab-separated fields", ...
};

// The lines of the root's file that are no entries, in file order (none for
// a handle that is not a root), and those of every root's file. Raise error
// 75 naming the file when a root's file exists but cannot be read.
QUORL_EXPORT std::vector<RegistryProblem> RegistryProblems(int32_t root);
QUORL_EXPORT std::vector<RegistryProblem> RegistryProblems();

// The per-user setting (application, section, entry), or `defaultValue`
// when it is absent or is not text. Raises error 75 naming the store's file
// when the store cannot be read.
QUORL_EXPORT std::string GetSetting(const std::string& appName, const std::string& section,
                                    const std::string& key, const std::string& defaultValue = "");
// Stores a per-user setting. Raises error 75 when the store cannot be written
// (nothing is changed then).
QUORL_EXPORT void SaveSetting(const std::string& appName, const std::string& section, const std::string& key,
                              const std::string& setting);
// Deletes a per-user setting; true when it existed. Raises as SaveSetting does.
QUORL_EXPORT bool DeleteSetting(const std::string& appName, const std::string& section,
                                const std::string& key);

}  // namespace quorl

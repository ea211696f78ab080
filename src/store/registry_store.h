// The file-backed registry store. Each of the five roots is one text file
// in the folder of the setting registry.dir ("<ROOT NAME>.reg", such as
// HKEY_LOCAL_MACHINE.reg), holding one value a line:
//
//   <key path> TAB <value name> TAB <type> TAB <data>
//
// with the type "sz" (text) or "dword" (a 32-bit number in decimal), and
// backslash, tab, line feed, carriage return and NUL written as \\, \t, \n,
// \r and \0. Lines starting with '#' are comments. Key paths use '\' between
// keys (leading, trailing and repeated separators do not count); key paths
// and value names are compared without letter case, and a key keeps the
// spelling it was first written with.
//
// Every write takes the root's lock file (<ROOT NAME>.lock, flock), reads the
// file, changes it and replaces it whole through a temporary file and a
// rename, so two processes writing at once never lose each other's values
// and a reader never sees half a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorl::store {

// The predefined root handles, as 32-bit values.
inline constexpr int32_t kClassesRoot = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kCurrentUser = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t kLocalMachine = static_cast<int32_t>(0x80000002u);
inline constexpr int32_t kUsers = static_cast<int32_t>(0x80000003u);
inline constexpr int32_t kPerformanceData = static_cast<int32_t>(0x80000004u);

enum class RegistryType { String, Number };

struct RegistryValue {
  RegistryType type = RegistryType::String;
  std::string data;     // the text of a String value
  uint32_t number = 0;  // the value of a Number value
};

// The name of a root handle ("HKEY_LOCAL_MACHINE"), or empty for any other value.
std::string RegistryRootName(int32_t root);

// The value, or nothing when the root, key or value does not exist. Raises
// error 75 naming the file when the root's file cannot be read or is not in
// the store's format.
std::optional<RegistryValue> ReadRegistryValue(int32_t root, const std::string& key, const std::string& name);
// Creates or replaces a value (creating the key). Raises error 5 for a root
// handle that is not one of the five, and error 75 naming the file when the
// store cannot be read or written; the stored values are unchanged then.
void WriteRegistryValue(int32_t root, const std::string& key, const std::string& name,
                        const RegistryValue& value);
// Deletes a value; true when it existed. Raises as WriteRegistryValue does.
bool DeleteRegistryValue(int32_t root, const std::string& key, const std::string& name);

}  // namespace quorl::store

// The file-backed registry store. Each of the five roots is one text file
// in the folder of the setting registry.dir ("<ROOT NAME>.reg", such as
// HKEY_LOCAL_MACHINE.reg), holding one value a line:
//
//   <key path> TAB <value name> TAB <type> TAB <data>
//
// with the type "sz" (text) or "dword" (a 32-bit number in decimal), and
// backslash, tab, line feed, carriage return and NUL written as \\, \t, \n,
// \r and \0. Lines starting with '#' are comments. A line that is not in
// this form is skipped by every read (the root's other values still read),
// reported by RegistryProblems with its line number, and kept as it is by
// writes. A CR before a line's end is not part of the line (a file with
// CRLF line ends reads as one with LF). Key paths use '\' between
// keys (leading, trailing and repeated separators do not count); key paths
// and value names are compared without letter case, and a key keeps the
// spelling it was first written with.
//
// Every write takes the root's lock file (<ROOT NAME>.lock, flock), reads the
// file, changes it and replaces it whole through a temporary file and a
// rename, so two processes writing at once never lose each other's values
// and a reader never sees half a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorl/store/registry.h"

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

// A line of a root file that is no registry entry (public, for hosts).
using quorl::RegistryProblem;

// The name of a root handle ("HKEY_LOCAL_MACHINE"), or empty for any other value.
std::string RegistryRootName(int32_t root);

// The lines of the root's file that are no entries, in file order (none
// for a handle that is not a root), and of every root's file. Raise error 75
// naming the file when a root's file exists but cannot be read.
std::vector<RegistryProblem> RegistryProblems(int32_t root);
std::vector<RegistryProblem> RegistryProblems();

// The value, or nothing when the root, key or value does not exist. Raises
// error 75 naming the file when the root's file cannot be read.
std::optional<RegistryValue> ReadRegistryValue(int32_t root, const std::string& key, const std::string& name);
// Creates or replaces a value (creating the key). Raises error 5 for a root
// handle that is not one of the five, and error 75 naming the file when the
// store cannot be read or written; the stored values are unchanged then.
void WriteRegistryValue(int32_t root, const std::string& key, const std::string& name,
                        const RegistryValue& value);
// Deletes a value; true when it existed. Raises as WriteRegistryValue does.
bool DeleteRegistryValue(int32_t root, const std::string& key, const std::string& name);

}  // namespace quorl::store

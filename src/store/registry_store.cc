/*
 * Keeps each registry root in a text file of its own, one value per line with four tab-separated
 * fields: key, name, type and data. Reads parse the whole file and search it in order. Writes and
 * deletes go through Update, which holds the root's lock while it reads the entries, changes them
 * and replaces the file. Keys are brought to one form before they are compared, and case is
 * ignored. Lines that do not parse are carried along, so a write puts them back unchanged.
 */
#include "store/registry_store.h"

#include <charconv>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/settings.h"

namespace quorl::store {

namespace {

// Holds either a value or an unreadable line. A non-empty bad_line marks the second kind, and code
// that searches entries must skip it.
struct Entry {
  std::string key;
  std::string name;
  RegistryValue value;
  // A line that is no entry, kept as it was so that a write does not lose
  // it; empty for an entry.
  std::string bad_line = {};
};

// "a\\b\" and "\a\\b" name the same key "a\b".
std::string NormalKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '\\') {
      // A separator is added only after other text, which drops leading and doubled ones; a single
      // trailing one is removed after the loop.
      if (!out.empty() && out.back() != '\\') out += '\\';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Raw tabs and line feeds would split a field or a line, and ReadEntries would strip a carriage
// return at the line's end. Each escape written here needs its counterpart in Unescape.
void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
}

bool Unescape(const std::string& field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // A backslash at the very end has nothing to escape, so the field is refused. On false, `out`
    // holds the part decoded so far.
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      default:
        return false;
    }
  }
  return true;
}

std::string RootPath(const std::string& root_name, const char* suffix) {
  return settings::RegistryDir() + "/" + root_name + suffix;
}

// Reads one line into `e`; the reason it is no entry otherwise.
std::optional<std::string> ParseLine(const std::string& line, Entry& e) {
  std::string fields[4];
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The last field runs to the end of the line, so a further raw tab there becomes part of the
    // data.
    std::size_t tab = i < 3 ? line.find('\t', start) : line.size();
    if (tab == std::string::npos) return "it has fewer than four tab-separated fields";
    if (!Unescape(line.substr(start, tab - start), fields[i])) return "it holds an unknown escape";
    start = tab + 1;
  }
  // Keys are normalized on reading too, so a file edited by hand with extra backslashes still
  // matches the normalized keys that Find is given.
  e.key = NormalKey(fields[0]);
  e.name = fields[1];
  if (fields[2] == "sz") {
    e.value.type = RegistryType::String;
    e.value.data = fields[3];
  } else if (fields[2] == "dword") {
    e.value.type = RegistryType::Number;
    const std::string& d = fields[3];
    auto [ptr, ec] = std::from_chars(d.data(), d.data() + d.size(), e.value.number);
    // from_chars stops at the first character that is no digit, so the pointer check is what
    // refuses "12x"; a number out of range sets `ec`.
    if (ec != std::errc() || ptr != d.data() + d.size() || d.empty())
      return "its dword is not a 32-bit number";
  } else {
    return "its type \"" + fields[2] + "\" is neither sz nor dword";
  }
  return std::nullopt;
}

// The root file's entries and bad lines in file order. A bad line is
// skipped by every read (the other values still read) and noted in
// `problems` when given. A CR before a line end is no part of the line.
std::vector<Entry> ReadEntries(const std::string& path, std::vector<RegistryProblem>* problems = nullptr) {
  std::vector<Entry> entries;
  std::optional<std::string> text = platform::ReadFile(path);
  if (!text) {
    // A missing file is an empty root, but one that exists and cannot be read must raise.
    // Otherwise Update would take it for empty and replace it with the new entry alone.
    if (platform::FileExists(path)) RaiseRuntime(errc::kPathFileAccess, path + ": cannot be read");
    return entries;
  }
  std::size_t line_no = 0;
  std::size_t pos = 0;
  while (pos < text->size()) {
    std::size_t end = text->find('\n', pos);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(pos, end - pos);
    pos = end + 1;
    // Blank and comment lines are counted too, so a reported number matches the line in the file,
    // starting at 1.
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // These lines make no entry, so the next write leaves them out; Format supplies its own
    // heading.
    if (line.empty() || line[0] == '#') continue;
    Entry e;
    if (std::optional<std::string> why = ParseLine(line, e)) {
      if (problems) problems->push_back({path, line_no, *why});
      // A new Entry is built because ParseLine may have filled the key and name of `e` before it
      // failed.
      entries.push_back(Entry{{}, {}, {}, std::move(line)});
      continue;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string Format(const std::vector<Entry>& entries) {
  std::string out = "# quorl registry store: key, value name, type, data (tab-separated)\n";
  for (const Entry& e : entries) {
    // Bad lines go out raw. Escaping them would double their backslashes on each write.
    if (!e.bad_line.empty()) {
      out += e.bad_line;
      out += '\n';
      continue;
    }
    AppendEscaped(out, e.key);
    out += '\t';
    AppendEscaped(out, e.name);
    out += '\t';
    if (e.value.type == RegistryType::String) {
      out += "sz\t";
      AppendEscaped(out, e.value.data);
    } else {
      out += "dword\t";
      out += std::to_string(e.value.number);
    }
    out += '\n';
  }
  return out;
}

std::vector<Entry>::iterator Find(std::vector<Entry>& entries, const std::string& key,
                                  const std::string& name) {
  // A bad line has an empty key and name, so without the first test it would match a search for an
  // empty key and name. If several entries match, the first one counts.
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (it->bad_line.empty() && EqualsIgnoreCase(it->key, key) && EqualsIgnoreCase(it->name, name)) return it;
  return entries.end();
}

// Runs `change` on the root's entries under its lock and writes them back
// when it reports a change.
template <class Change>
bool Update(int32_t root, Change&& change) {
  std::string root_name = RegistryRootName(root);
  if (root_name.empty()) RaiseRuntime(errc::kInvalidArgument, "no registry root " + std::to_string(root));
  // The folder must exist before the lock file can be made in it. The lock is taken before the
  // read, so no other Update can change the file between this read and the write. It has its own
  // file because the ".reg" file is replaced by each write.
  platform::CreateFolders(settings::RegistryDir());
  platform::FileLock lock(RootPath(root_name, ".lock"));
  const std::string path = RootPath(root_name, ".reg");
  std::vector<Entry> entries = ReadEntries(path);
  // When nothing changed, as in deleting a value that is not there, the file is not rewritten.
  if (!change(entries)) return false;
  platform::WriteFileAtomic(path, Format(entries));
  return true;
}

}  // namespace

std::string RegistryRootName(int32_t root) {
  switch (root) {
    case kClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case kCurrentUser:
      return "HKEY_CURRENT_USER";
    case kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case kUsers:
      return "HKEY_USERS";
    case kPerformanceData:
      return "HKEY_PERFORMANCE_DATA";
    default:
      return "";
  }
}

std::vector<RegistryProblem> RegistryProblems(int32_t root) {
  std::vector<RegistryProblem> problems;
  const std::string root_name = RegistryRootName(root);
  // Called only for the problems it notes; the entries are dropped. An unknown root gives an empty
  // list.
  if (!root_name.empty()) ReadEntries(RootPath(root_name, ".reg"), &problems);
  return problems;
}

std::vector<RegistryProblem> RegistryProblems() {
  std::vector<RegistryProblem> all;
  for (int32_t root : {kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kPerformanceData}) {
    std::vector<RegistryProblem> some = RegistryProblems(root);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

std::optional<RegistryValue> ReadRegistryValue(int32_t root, const std::string& key,
                                               const std::string& name) {
  std::string root_name = RegistryRootName(root);
  // Reading from an unknown root finds nothing, whereas writing or deleting there raises in
  // Update.
  if (root_name.empty()) return std::nullopt;
  std::vector<Entry> entries = ReadEntries(RootPath(root_name, ".reg"));
  auto it = Find(entries, NormalKey(key), name);
  if (it == entries.end()) return std::nullopt;
  return it->value;
}

void WriteRegistryValue(int32_t root, const std::string& key, const std::string& name,
                        const RegistryValue& value) {
  const std::string k = NormalKey(key);
  Update(root, [&](std::vector<Entry>& entries) {
    auto it = Find(entries, k, name);
    if (it != entries.end()) {
      // Only the value is replaced; the entry keeps its place and the stored spelling of its key
      // and name.
      it->value = value;
      return true;
    }
    // A new value under a key that exists takes the key's spelling.
    std::string spelling = k;
    // With "Software\App" already stored, a new value for "software\app" is filed under
    // "Software\App", so one key does not appear in two spellings.
    for (const Entry& e : entries)
      if (e.bad_line.empty() && EqualsIgnoreCase(e.key, k)) {
        spelling = e.key;
        break;
      }
    // bad_line is left at its empty default, which marks this as a real entry.
    entries.push_back({spelling, name, value});
    return true;
  });
}

bool DeleteRegistryValue(int32_t root, const std::string& key, const std::string& name) {
  const std::string k = NormalKey(key);
  // The result of the change passes through Update, so true means that a value was removed and the
  // file written.
  return Update(root, [&](std::vector<Entry>& entries) {
    auto it = Find(entries, k, name);
    if (it == entries.end()) return false;
    entries.erase(it);
    return true;
  });
}

}  // namespace quorl::store

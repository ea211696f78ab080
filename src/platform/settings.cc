/*
 * Looks up settings as text from four sources, the strongest first: a value stored by Set, an
 * environment variable, the configuration files, the default in kKeys. Get walks that order, and
 * the typed functions turn its text into numbers or switches, using a fixed value when the text
 * fails its check. Describe applies the same order and checks to report where a value came from.
 * One State behind one mutex holds the stored and file values; the files are read at first need
 * and kept until Reload.
 */
#include "quorl/platform/settings.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "frame/text.h"
#include "platform/files.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl::settings {

namespace {

struct Key {
  const char* name;
  const char* env;
  // Kept as text like the other sources, so a default passes through the same checks as a
  // configured value.
  const char* fallback;
};

// Every setting of the library. The acceptance word must equal what the
// object server's login page answers; the course-server keys have no
// default because they belong to an installation.
constexpr Key kKeys[] = {
    {"login.acceptance_word", "QUORL_LOGIN_ACCEPTANCE_WORD", "Validated"},
    {"course_server.access_key", "QUORL_COURSE_ACCESS_KEY", ""},
    {"course_server.second_key", "QUORL_COURSE_SECOND_KEY", ""},
    {"http.connect_timeout_ms", "QUORL_HTTP_CONNECT_TIMEOUT_MS", "10000"},
    {"http.timeout_ms", "QUORL_HTTP_TIMEOUT_MS", "60000"},
    {"registry.dir", "QUORL_REGISTRY_DIR", ""},
    {"outbox.dir", "QUORL_OUTBOX_DIR", ""},
    {"roster.lock_timeout_ms", "QUORL_ROSTER_LOCK_TIMEOUT_MS", "30000"},
    {"analysis.min_students", "QUORL_ANALYSIS_MIN_STUDENTS", "10"},
    {"analysis.mastery", "QUORL_ANALYSIS_MASTERY", "0.8"},
    {"http.ca_file", "QUORL_HTTP_CA_FILE", ""},
    {"http.verify_tls", "QUORL_HTTP_VERIFY_TLS", "true"},
    {"object_server.user", "QUORL_OBJECT_SERVER_USER", ""},
    {"object_server.password_file", "QUORL_OBJECT_SERVER_PASSWORD_FILE", ""},
};

// `mu` guards the other members. Set's values stay apart from the files' values, so loading the
// files cannot overwrite them.
struct State {
  std::mutex mu;
  bool loaded = false;
  std::map<std::string, std::string> file_values;
  std::map<std::string, std::string> file_of;  // key -> the file its value came from
  std::map<std::string, std::string> set_values;
};

// Built on first use, so settings can be read while other static objects are still being
// constructed.
State& state() {
  static State s;
  return s;
}

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

std::string ConfigPath() {
  if (const char* p = std::getenv("QUORL_CONFIG"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/quorl/quorl.conf";
  return HomeDir() + "/.config/quorl/quorl.conf";
}

// The system-wide file, read before the user's (whose lines win): for a
// service account's defaults. $QUORL_SYSTEM_CONFIG moves it (tests).
std::string SystemConfigPath() {
  if (const char* p = std::getenv("QUORL_SYSTEM_CONFIG"); p && *p) return p;
  return "/etc/quorl/quorl.conf";
}

// The caller holds the mutex. An unreadable file counts as empty, and a key given twice keeps its
// later value, which is also how a second file overrides the first.
void ReadFileLocked(State& s, const std::string& path) {
  const std::string text = platform::ReadFile(path).value_or("");
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline ends at the text's end; `at` then passes the size and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c". A '#' after the start
    // of a line belongs to the value.
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(t.substr(0, eq));
    s.file_values[key] = Trim(t.substr(eq + 1));
    s.file_of[key] = path;
  }
}

void LoadFileLocked(State& s) {
  s.file_values.clear();
  s.file_of.clear();
  ReadFileLocked(s, SystemConfigPath());
  ReadFileLocked(s, ConfigPath());
  // Set even when neither file could be read, so missing files are not tried again before Reload.
  s.loaded = true;
}

const Key* FindKey(const std::string& name) {
  for (const auto& k : kKeys)
    if (name == k.name) return &k;
  return nullptr;
}

bool IsMs(const std::string& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // strtol must have consumed the whole text: "250ms" stops at 'm' and fails. Empty text also
  // leaves `end` at the terminator, hence the separate test. "0" passes, "-5" does not.
  return end && *end == '\0' && !text.empty() && v >= 0;
}

// Callers pass the same number as the default in kKeys, because Describe names that default as the
// one used; change both together.
long ToMs(const std::string& text, long fallback) {
  return IsMs(text) ? std::strtol(text.c_str(), nullptr, 10) : fallback;
}

// A whole number of students, at least 1.
bool IsStudentCount(const std::string& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The upper bound counts too: "1000001" is refused and the default of 10 applies.
  return end && *end == '\0' && !text.empty() && v >= 1 && v <= 1000000;
}

// A share above 0 and at most 1 ("0.8"), as decimal text in any locale;
// `value` gets it.
bool IsShare(const std::string& text, double* value = nullptr) {
  try {
    const double v = ToDouble(text);
    // Written before the range check, so "1.5" stores 1.5 and returns false; callers must look at
    // the result first.
    if (value) *value = v;
    return v > 0 && v <= 1;
  } catch (const Error&) {
    return false;
  }
}

// "true" or "false" (also 1/0, yes/no, on/off, any letter case); `value` gets it.
bool IsSwitch(const std::string& text, bool* value = nullptr) {
  std::string lower;
  for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  bool on = false;
  if (lower == "true" || lower == "1" || lower == "yes" || lower == "on") {
    on = true;
  } else if (!(lower == "false" || lower == "0" || lower == "no" || lower == "off")) {
    return false;
  }
  if (value) *value = on;
  return true;
}

}  // namespace

std::string Get(const std::string& key) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (auto it = s.set_values.find(key); it != s.set_values.end()) return it->second;
  const Key* k = FindKey(key);
  if (k) {
    // A variable that is set but empty still wins over the files: with an empty
    // QUORL_HTTP_TIMEOUT_MS, a file's 5000 is ignored and HttpTimeoutMs falls back to 60000.
    if (const char* e = std::getenv(k->env); e != nullptr) return e;
  }
  if (!s.loaded) LoadFileLocked(s);
  if (auto it = s.file_values.find(key); it != s.file_values.end()) return it->second;
  return k ? k->fallback : "";
}

void Set(const std::string& key, const std::string& value) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.set_values[key] = value;
}

// Also drops the values stored by Set; a caller that still needs them must set them again.
void Reload() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.set_values.clear();
  LoadFileLocked(s);
}

std::string AcceptanceWord() { return Get("login.acceptance_word"); }
std::string CourseAccessKey() { return Get("course_server.access_key"); }
std::string CourseSecondKey() { return Get("course_server.second_key"); }
long HttpConnectTimeoutMs() { return ToMs(Get("http.connect_timeout_ms"), 10000); }
long HttpTimeoutMs() { return ToMs(Get("http.timeout_ms"), 60000); }
long RosterLockTimeoutMs() { return ToMs(Get("roster.lock_timeout_ms"), 30000); }

long AnalysisMinStudents() {
  const std::string text = Get("analysis.min_students");
  return IsStudentCount(text) ? std::strtol(text.c_str(), nullptr, 10) : 10;
}

double AnalysisMastery() {
  double value = 0;
  return IsShare(Get("analysis.mastery"), &value) ? value : 0.8;
}

std::string HttpCaFile() { return Get("http.ca_file"); }

bool HttpVerifyTls() {
  // Anything but a clear "off" keeps verification on: a typo must never turn
  // it off.
  bool on = true;
  return IsSwitch(Get("http.verify_tls"), &on) ? on : true;
}

std::string ObjectServerUser() { return Get("object_server.user"); }
std::string ObjectServerPasswordFile() { return Get("object_server.password_file"); }

std::string RegistryDir() {
  std::string dir = Get("registry.dir");
  // An empty setting, which is also the default, means the per-user data folder.
  if (!dir.empty()) return dir;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/quorl/registry";
  return HomeDir() + "/.local/share/quorl/registry";
}

std::string ConfigFilePath() { return ConfigPath(); }
std::string SystemConfigFilePath() { return SystemConfigPath(); }

// Repeats Get's order of sources instead of calling Get, which would lock the same non-recursive
// mutex again. A change to the order must be made in both.
std::vector<Report> Describe() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.loaded) LoadFileLocked(s);
  std::vector<Report> reports;
  for (const Key& k : kKeys) {
    Report r{k.name, k.env, k.fallback, "default", "", frame::EndsWith(k.name, "_key"), ""};
    if (auto it = s.set_values.find(k.name); it != s.set_values.end()) {
      r.value = it->second;
      r.origin = "set";
    } else if (const char* e = std::getenv(k.env); e != nullptr) {
      r.value = e;
      r.origin = "environment";
    } else if (auto f = s.file_values.find(k.name); f != s.file_values.end()) {
      r.value = f->second;
      r.origin = "file";
      r.file = s.file_of[k.name];
    }
    // Checks go by the name's ending, so a new "_ms" setting is covered without a line of its own.
    if (frame::EndsWith(k.name, "_ms") && !IsMs(r.value))
      r.problem = "not a whole number of milliseconds; " + std::string(k.fallback) + " is used";
    if (r.key == "analysis.min_students" && !IsStudentCount(r.value))
      r.problem = "not a whole number of students of at least 1; " + std::string(k.fallback) + " is used";
    if (r.key == "analysis.mastery" && !IsShare(r.value))
      r.problem = "not a share above 0 and at most 1; " + std::string(k.fallback) + " is used";
    if (r.key == "http.verify_tls" && !IsSwitch(r.value))
      r.problem = "not true or false; certificates are verified";
    reports.push_back(r);
  }
  return reports;
}

// Names from the loaded files that kKeys lacks, such as misspelt ones, in sorted order and once
// each even when both files hold them.
std::vector<std::string> UnknownFileKeys() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.loaded) LoadFileLocked(s);
  std::vector<std::string> unknown;
  for (const auto& [key, value] : s.file_values)
    if (!FindKey(key)) unknown.push_back(key);
  return unknown;
}

std::string OutboxDir() {
  std::string dir = Get("outbox.dir");
  if (!dir.empty()) return dir;
  std::string registry = RegistryDir();
  while (registry.size() > 1 && registry.back() == '/') registry.pop_back();
  const auto slash = registry.rfind('/');
  if (slash == std::string::npos) return "outbox";
  // The outbox sits beside the registry: "/data/registry/" loses its last slash, the remaining one
  // is at 5, and "/data/" gives "/data/outbox". For "/registry" the slash is at 0 and the root is
  // kept, giving "/outbox".
  return registry.substr(0, slash == 0 ? 1 : slash + 1) + "outbox";
}

}  // namespace quorl::settings

// The library's settings: one configuration file of `key = value` lines
// (comments start with '#'), each key overridable by an environment variable.
// The file is $QUORL_CONFIG when set, otherwise
// $XDG_CONFIG_HOME/quorl/quorl.conf (~/.config/quorl/quorl.conf); the
// system-wide /etc/quorl/quorl.conf ($QUORL_SYSTEM_CONFIG when set) is read
// before it, a key of the user's file winning. They are read once per
// process, on first use; Reload() reads them again.
//
// | key                          | environment                    | default     |
// |------------------------------|--------------------------------|-------------|
// | login.acceptance_word        | QUORL_LOGIN_ACCEPTANCE_WORD    | Validated   |
// | course_server.access_key     | QUORL_COURSE_ACCESS_KEY        | (empty)     |
// | course_server.second_key     | QUORL_COURSE_SECOND_KEY        | (empty)     |
// | http.connect_timeout_ms      | QUORL_HTTP_CONNECT_TIMEOUT_MS  | 10000       |
// | http.timeout_ms              | QUORL_HTTP_TIMEOUT_MS          | 60000       |
// | registry.dir                 | QUORL_REGISTRY_DIR             | ~/.local/share/quorl/registry |
// | outbox.dir                   | QUORL_OUTBOX_DIR               | ~/.local/share/quorl/outbox |
// | roster.lock_timeout_ms       | QUORL_ROSTER_LOCK_TIMEOUT_MS   | 30000       |
// | analysis.min_students        | QUORL_ANALYSIS_MIN_STUDENTS    | 10          |
// | analysis.mastery             | QUORL_ANALYSIS_MASTERY         | 0.8         |
// | http.ca_file                 | QUORL_HTTP_CA_FILE             | (empty)     |
// | http.verify_tls              | QUORL_HTTP_VERIFY_TLS          | true        |
// | object_server.user           | QUORL_OBJECT_SERVER_USER       | (empty)     |
// | object_server.password_file  | QUORL_OBJECT_SERVER_PASSWORD_FILE | (empty)  |
//
// An empty registry.dir means $XDG_DATA_HOME/quorl/registry when XDG_DATA_HOME
// is set, otherwise ~/.local/share/quorl/registry. An empty outbox.dir means
// the folder "outbox" beside the registry store (in the registry folder's
// parent).
//
// Thread-safety: reading is safe from any thread; Set and Reload are for
// start-up and tests.
#pragma once

#include <string>
#include <vector>

#include "quorl/frame/export.h"

namespace quorl::settings {

// The value of a key: environment override, then the file, then the default.
QUORL_EXPORT std::string Get(const std::string& key);
// Sets a value for this process (above file and environment); for hosts and tests.
QUORL_EXPORT void Set(const std::string& key, const std::string& value);
// Forgets values set with Set and reads the file again.
QUORL_EXPORT void Reload();

QUORL_EXPORT std::string AcceptanceWord();
QUORL_EXPORT std::string CourseAccessKey();
QUORL_EXPORT std::string CourseSecondKey();
QUORL_EXPORT long HttpConnectTimeoutMs();
QUORL_EXPORT long HttpTimeoutMs();
// How long a change of a local roster waits for another process of this
// library that holds the roster, in milliseconds.
QUORL_EXPORT long RosterLockTimeoutMs();
QUORL_EXPORT std::string RegistryDir();
// The fewest students a question's statistics are given for (ItemAnalysis);
// a value that is no whole number of at least 1 gives the default, 10.
QUORL_EXPORT long AnalysisMinStudents();
// The share of an objective's questions a student must get right to master
// it (ItemAnalysis); a value that is no number above 0 and at most 1 gives
// the default, 0.8.
QUORL_EXPORT double AnalysisMastery();
// Where failed course-server submissions are kept (quorl::Outbox).
QUORL_EXPORT std::string OutboxDir();
// The certificates (PEM) that https servers are checked against instead of
// the system's; "" for the system's store.
QUORL_EXPORT std::string HttpCaFile();
// Whether https servers' certificates and names are checked: true unless the
// setting says false (0, no, off); a value that is neither keeps checking.
QUORL_EXPORT bool HttpVerifyTls();
// The account the object server's login is made with (HTTP Basic credentials
// on the key request); "" sends none unless ~/.netrc has the server.
QUORL_EXPORT std::string ObjectServerUser();
// The file holding that account's password (its first line); it must be
// readable by its owner only.
QUORL_EXPORT std::string ObjectServerPasswordFile();

// What a setting is and where its value in force comes from, for a host that
// shows the configuration in force (the quorl tool's `config`).
struct Report {
  std::string key;
  std::string env;     // the environment variable that overrides it
  std::string value;   // the value in force (as Get returns it)
  std::string origin;  // "set", "environment", "file" or "default"
  // Empty, or why the value in force is not used as it stands (a timeout
  // that is no whole number of milliseconds, so the default is used).
  std::string problem;
  bool secret = false;  // a key that must not be shown
  std::string file;     // for origin "file": the file that set it
};

// The user's configuration file (whether it exists or not).
QUORL_EXPORT std::string ConfigFilePath();
// The system-wide file read before it: /etc/quorl/quorl.conf, or
// $QUORL_SYSTEM_CONFIG.
QUORL_EXPORT std::string SystemConfigFilePath();
// Every setting of the library, in the order of the table above.
QUORL_EXPORT std::vector<Report> Describe();
// The keys of the configuration files that are no setting of the library.
QUORL_EXPORT std::vector<std::string> UnknownFileKeys();

}  // namespace quorl::settings

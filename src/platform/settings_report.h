// What the settings are and where each value comes from, for a host that
// shows the configuration in force (the quorl tool's `config`).
#pragma once

#include <string>
#include <vector>

namespace quorl::settings {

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
std::string ConfigFilePath();
// The system-wide file read before it: /etc/quorl/quorl.conf, or
// $QUORL_SYSTEM_CONFIG.
std::string SystemConfigFilePath();
// Every setting of the library, in table order.
std::vector<Report> Describe();
// The keys of the configuration files that are no setting of the library.
std::vector<std::string> UnknownFileKeys();

}  // namespace quorl::settings

// Runs the built quorl tool as a child process: arguments, standard input,
// extra environment variables; collects its exit status and both outputs.
// Every run gets its own registry folder and configuration files, the user's
// (empty at first) and the system-wide one (none) inside the folder given to
// the runner, unless the test sets them itself.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct ToolResult {
  int status = -1;  // the exit status; -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

class ToolRunner {
 public:
  // `home`: a folder for the runner's registry and configuration file.
  explicit ToolRunner(std::string home);

  // Environment variables set for every later run ("" unsets one).
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }

  // Called with the process id of each run once it is started (a test that
  // signals the tool: Ctrl-C in the middle of an import).
  void OnStart(std::function<void(int pid)> hook) { on_start_ = std::move(hook); }

  ToolResult Run(const std::vector<std::string>& args, const std::string& input = "") const;

  // Runs the tool on a pseudo-terminal (standard input, output and error
  // all on it) and returns everything it wrote there, with its status.
  ToolResult RunOnTerminal(const std::vector<std::string>& args) const;

 private:
  std::vector<std::string> Environment() const;
  std::string home_;
  std::map<std::string, std::string> env_;
  std::function<void(int pid)> on_start_;
};

/*
 * Starts the tool with a built environment, waits for it to end and turns its wait status and
 * output into a ToolResult. Run connects the three standard streams to files in the home folder,
 * while RunOnTerminal reads them all from one pseudo-terminal. Both take their variables from
 * Environment, so a SetEnv call counts for the runs after it.
 */
#include "tools/tool_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pointers lead into the strings of `texts`, which must outlive them and stay unchanged. The
// closing null marks the end of the list for exec.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (auto& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// A tool killed by a signal has no exit status and yields -1.
int StatusOf(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

}  // namespace

ToolRunner::ToolRunner(std::string home) : home_(std::move(home)) {
  env_["QUORL_REGISTRY_DIR"] = home_ + "/registry";
  env_["QUORL_CONFIG"] = home_ + "/quorl.conf";
  env_["QUORL_SYSTEM_CONFIG"] = home_ + "/system.conf";
  // The tool refuses a QUORL_CONFIG that names no file: an empty one.
  if (!std::ifstream(home_ + "/quorl.conf")) std::ofstream(home_ + "/quorl.conf");
}

// Names in env_ replace inherited ones. An empty value still hides the inherited variable but adds
// none itself, which is how "" unsets it.
std::vector<std::string> ToolRunner::Environment() const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    if (env_.count(name) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : env_)
    if (!value.empty()) env.push_back(name + "=" + value);
  return env;
}

// Files instead of pipes let the tool write any amount without blocking on a reader. The counter
// is shared by all runners, so each run has its own file names.
ToolResult ToolRunner::Run(const std::vector<std::string>& args, const std::string& input) const {
  static int counter = 0;
  const std::string base = home_ + "/run" + std::to_string(++counter);
  const std::string in_path = base + ".in", out_path = base + ".out", err_path = base + ".err";
  std::ofstream(in_path, std::ios::binary) << input;

  std::vector<std::string> argv{QUORL_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = Environment();
  auto argp = Pointers(argv);
  auto envp = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  // The child is not yet waited for here, so its process id is still valid for a signal.
  if (on_start_) on_start_(static_cast<int>(pid));
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  ToolResult r;
  r.status = StatusOf(wstatus);
  r.out = ReadFile(out_path);
  r.err = ReadFile(err_path);
  return r;
}

// Everything lands in `out`, `err` stays empty, and the OnStart hook is not called.
ToolResult ToolRunner::RunOnTerminal(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{QUORL_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = Environment();
  auto argp = Pointers(argv);
  auto envp = Pointers(env);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    // Only reached past on failure; _exit then leaves without flushing stdio buffers copied from
    // the parent.
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  ToolResult r;
  char buf[4096];
  // Reading comes before waiting, since a tool that fills the terminal's buffer would otherwise
  // block forever.
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      r.out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EOF, or EIO once the child has closed the terminal
    }
  }
  close(master);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  r.status = StatusOf(wstatus);
  return r;
}

// The pieces every command of the quorl tool shares: the registration of a
// command group on the argument parser, the outcome of a command as an exit
// status, error lines, aligned tables, JSON output and the progress line.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "quorl/frame/error.h"

namespace quorl::tool {

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kRefused = 1;  // refused or failed: a document that does not load, a login refused...
inline constexpr int kUsage = 2;    // wrong usage, or the library raised an error

// What the parser hands on: the command chosen, as a function run after
// parsing, and the words naming it in an error line ("get FILE").
struct Run {
  std::function<int()> command;
  std::string what;
};

// Each command group adds its commands to `app`; the callback of a chosen
// command sets `run`.
void AddObjectCommands(CLI::App& app, Run& run);    // get, put, delete, check
void AddListingCommands(CLI::App& app, Run& run);   // list, exam-info, summary
void AddRosterCommands(CLI::App& app, Run& run);    // roster ...
void AddRegistryCommands(CLI::App& app, Run& run);  // check-setup, registry, settings, config
void AddServeCommands(CLI::App& app, Run& run);     // serve, login, digest, demo
void AddOutboxCommands(CLI::App& app, Run& run);    // outbox list, send, discard
void AddAnalysisCommands(CLI::App& app, Run& run);  // analysis
void AddAccountCommands(CLI::App& app, Run& run);   // account add, passwd, role, delete, list
void AddStoreCommands(CLI::App& app, Run& run);     // store copy, check

// Sets `run` to `command` when `sub` is the command chosen.
void OnChosen(CLI::App* sub, Run& run, std::function<std::string()> what, std::function<int()> command);

// --login URL: the login handshake run before the command.
struct LoginOption {
  std::string url;
  void Add(CLI::App* sub);
  // Runs the handshake when a URL was given; false (with the error line
  // written) when the server refused it.
  bool Perform() const;
};

// Writes "quorl: <what>: <message>" to standard error.
void Complain(const std::string& what, const std::string& message);
// Writes "quorl: <what>: 0x<number> <description>" to standard error.
void ReportError(const std::string& what, const Error& e);
// "0x80040001".
std::string HexNumber(int32_t number);

// Prints rows under a header line, each column as wide as its widest cell
// (counted in characters), separated by two spaces.
void PrintTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);
// Prints one JSON document on standard output.
void PrintJson(const nlohmann::json& doc);

// A progress line on standard error ("<label>: <count>/<total>, <rate>/s"),
// shown only when standard error is a terminal and not silenced; redrawn in
// place at most every tenth of a second, ended with a newline by Finish.
class Progress {
 public:
  Progress(std::string label, bool quiet);
  ~Progress();
  bool Shown() const { return shown_; }
  void Update(long count, long total);
  void Finish(long count, long total);

 private:
  void Draw(long count, long total);
  std::string label_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

// Reads a whole stream; for `put` and `roster import`.
std::string ReadAll(std::istream& in);

}  // namespace quorl::tool

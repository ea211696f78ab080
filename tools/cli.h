// The pieces every command of the quorl tool shares: the registration of a
// command group on the argument parser, the outcome of a command as an exit
// status, error lines, aligned tables, JSON output and the progress line.
#pragma once

#include <CLI/CLI.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quorl/frame/date.h"
#include "quorl/frame/error.h"

namespace quorl::tool {

// Exit statuses, the table --help and the manual page print.
inline constexpr int kOk = 0;
inline constexpr int kRefused = 1;      // the operation failed or found problems
inline constexpr int kUsage = 2;        // wrong usage: a command, option or value the tool does not take
inline constexpr int kUnreachable = 3;  // the server could not be reached (connection, timeout, host)

// The exit status of a raised error: kUnreachable for a failed HTTP
// exchange, kRefused for anything else.
int StatusOf(const Error& e);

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

// Before a command runs: false (the line written) when $QUORL_CONFIG names
// a file that does not exist; otherwise warns of unknown keys and malformed
// values (except for `config`, which reports them itself).
bool CheckConfiguration(const std::string& command);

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
// Writes "quorl: warning: <message>" to standard error.
void Warn(const std::string& message);

// Why the last request to a server was refused: "the server answered 403:
// <its text>"; empty when the last exchange succeeded or none was made.
std::string ServerRefusal();
// Why the document `file` (ObjName `obj_name` on a server) does not load: the
// server's refusal, "no such file", "not a well-formed XML document: ...", or
// "the server holds no such document"; `fallback` when none of these holds
// (the document is well-formed but not what the class reads).
std::string LoadFailure(const std::string& obj_name, const std::string& file, const std::string& fallback);

// A folder argument (DIR, --login URL): an object URL without its final '/'
// names the folder itself, so the '/' is added (with a warning, once per run).
std::string FolderArgument(const std::string& dir);

// Reads a password from the terminal without echo, after `prompt` on
// standard error. Throws std::runtime_error when standard input is no terminal.
std::string ReadHidden(const std::string& prompt);
// One line of `in` without its line end.
std::string ReadLine(std::istream& in);
// Writes "quorl: <what>: 0x<number> <description>" to standard error.
void ReportError(const std::string& what, const Error& e);
// "0x80040001".
std::string HexNumber(int32_t number);

// Prints rows under a header line, each column as wide as its widest cell
// (counted in characters), separated by two spaces; with `csv`, as CSV
// records (RFC 4180, the header first) instead.
void PrintTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                bool csv = false);
// A date as ISO 8601 local time without zone: "2026-12-19T00:48:58".
std::string IsoDate(const Date& date);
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

// The help formatter of every command: descriptions wrapped so that no line
// of --help passes 80 columns.
std::shared_ptr<CLI::Formatter> WrappingFormatter();
// `text` wrapped at `width` columns, continuation lines indented by `indent`.
std::string Wrap(const std::string& text, std::size_t width, std::size_t indent = 0);

// Checks the command words and options of `argv` against the commands of
// `app` before parsing: a word that is no command, or an option that is none
// of the command's, is reported with the nearest names ("quorl: 'lst' is not
// a command. Did you mean 'list'?"). False (the line written) on such a typo.
bool CheckWords(CLI::App& app, int argc, char** argv);
// The restricted Damerau-Levenshtein distance (adjacent transpositions count one).
std::size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace quorl::tool

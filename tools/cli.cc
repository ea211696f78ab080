/*
 * Gives the tool's commands their common behaviour on the command line. Parsing only records the
 * chosen command in a Run, which is carried out later. Results go to standard output as tables or
 * JSON, while error lines and the progress display go to standard error, so output can be piped
 * without them.
 */
#include "cli.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>

#include "quorl/store/object_url.h"
#include "quorl/store/security.h"

namespace quorl::tool {

// `what` is evaluated in the callback, once the options have their values, and not at
// registration. `run` is held by reference and must outlive the parse.
void OnChosen(CLI::App* sub, Run& run, std::function<std::string()> what, std::function<int()> command) {
  sub->callback([&run, what = std::move(what), command = std::move(command)] {
    run.what = what();
    run.command = command;
  });
}

void LoginOption::Add(CLI::App* sub) {
  sub->add_option("--login", url, "run the login handshake with the object server at URL first");
}

// No URL means that no login was asked for, which counts as success. A refusal has already been
// reported here when false is returned.
bool LoginOption::Perform() const {
  if (url.empty()) return true;
  Security security;
  if (security.Login(url)) return true;
  Complain("login " + url, "the server refused the login");
  return false;
}

void Complain(const std::string& what, const std::string& message) {
  std::cerr << "quorl: " << what << ": " << message << "\n";
}

std::string HexNumber(int32_t number) {
  char buf[16];
  // The cast prints negative numbers by their bit pattern: -2147221503 becomes 0x80040001, and 457
  // becomes 0x000001C9.
  std::snprintf(buf, sizeof buf, "0x%08" PRIX32, static_cast<uint32_t>(number));
  return buf;
}

void ReportError(const std::string& what, const Error& e) {
  Complain(what, HexNumber(e.Number()) + " " + e.Description());
}

namespace {

// Characters in UTF-8 text: bytes that do not continue a sequence.
size_t Width(const std::string& s) {
  // Continuation bytes have the form 10xxxxxx, so a two-byte letter such as é counts once and
  // columns stay aligned.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// Measures the header and all rows before printing, so each column fits its widest cell. Cells
// beyond the header's columns are left out.
void PrintTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths(header.size(), 0);
  auto measure = [&](const std::vector<std::string>& row) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  };
  measure(header);
  for (const auto& row : rows) measure(row);
  auto print = [&](const std::vector<std::string>& row) {
    std::string line;
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      line += row[i];
      // Pads to the column width plus two spaces, but not after the row's last cell. In a column
      // of width 4, "q1" is followed by 4 spaces.
      if (i + 1 < row.size()) line += std::string(widths[i] - Width(row[i]) + 2, ' ');
    }
    std::cout << line << "\n";
  };
  print(header);
  for (const auto& row : rows) print(row);
}

void PrintJson(const nlohmann::json& doc) { std::cout << doc.dump(2) << "\n"; }

Progress::Progress(std::string label, bool quiet)
    : label_(std::move(label)), shown_(!quiet && isatty(STDERR_FILENO) == 1) {
  start_ = last_ = std::chrono::steady_clock::now();
}

Progress::~Progress() {
  // Ends a line that Finish did not close, so that a following error message starts on a line of
  // its own.
  if (drawn_) std::cerr << "\n";
}

void Progress::Update(long count, long total) {
  if (!shown_) return;
  auto now = std::chrono::steady_clock::now();
  // The first update is drawn at once, later ones at least 100 ms apart: of updates at 0, 50 and
  // 120 ms, the second is skipped.
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  Draw(count, total);
}

// Ignores the time limit so that the final count is shown, then clears drawn_ so the destructor
// adds no second line end.
void Progress::Finish(long count, long total) {
  if (!shown_) return;
  Draw(count, total);
  std::cerr << "\n";
  drawn_ = false;
}

void Progress::Draw(long count, long total) {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::ostringstream line;
  line << "\r" << label_ << ": " << count;
  // A negative total means that it is unknown, and only the count is shown. With 2 of 2 after half
  // a second the line ends in "2/2, 4/s".
  if (total >= 0) line << "/" << total;
  if (seconds > 0) {
    line.setf(std::ios::fixed);
    line.precision(0);
    line << ", " << count / seconds << "/s";
  }
  line << "\x1b[K";  // clears what a longer earlier line left
  std::cerr << line.str() << std::flush;
  drawn_ = true;
}

std::string ReadAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quorl::tool

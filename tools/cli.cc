/*
 * Gives the commands their shared plumbing: running a chosen command after parsing, wording
 * failures, asking for input and printing results. Results go to standard output, while errors,
 * warnings, prompts and progress go to standard error, so piped output stays parseable. Refusal
 * messages are built from the last server reply, so they have to be asked for before another
 * request is made. Progress expects Update calls and then Finish; its destructor ends the line
 * when Finish was not reached.
 */
#include "cli.h"

#include <termios.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>

#include "csv.h"
#include "quorl/platform/server_reply.h"
#include "quorl/store/object_url.h"
#include "quorl/store/security.h"
#include "quorl/store/stored_document.h"

namespace quorl::tool {

// `what` runs inside the parser's callback, when the option values it reads are filled in, while
// `command` is only stored for later. The callback holds `run` by reference, so `run` has to
// outlive the parse.
void OnChosen(CLI::App* sub, Run& run, std::function<std::string()> what, std::function<int()> command) {
  sub->callback([&run, what = std::move(what), command = std::move(command)] {
    run.what = what();
    run.command = command;
  });
}

int StatusOf(const Error& e) { return e.Number() == errc::kHttpRequestFailed ? kUnreachable : kRefused; }

void LoginOption::Add(CLI::App* sub) {
  sub->add_option("--login", url, "run the login handshake with the object server at URL first")
      ->type_name("URL");
}

bool LoginOption::Perform() const {
  if (url.empty()) return true;
  const std::string folder = FolderArgument(url);
  Security security;
  if (security.Login(folder)) return true;
  const std::string refusal = ServerRefusal();
  Complain("login " + folder, refusal.empty() ? "the server refused the login" : refusal);
  return false;
}

void Complain(const std::string& what, const std::string& message) {
  std::cerr << "quorl: " << what << ": " << message << "\n";
}

void Warn(const std::string& message) { std::cerr << "quorl: warning: " << message << "\n"; }

std::string ServerRefusal() {
  const ServerReply reply = LastServerReply();
  // Status 0 counts as no refusal, like 200 to 299; anything else is reported. A 403 whose text is
  // "no access\r\n" gives "the server answered 403: no access", without the line end.
  if (reply.Status == 0 || (reply.Status >= 200 && reply.Status <= 299)) return "";
  std::string text = reply.Text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return "the server answered " + std::to_string(reply.Status) + (text.empty() ? "" : ": " + text);
}

std::string LoadFailure(const std::string& obj_name, const std::string& file, const std::string& fallback) {
  // Asked before the fetch below, which can make a request of its own and so change the last
  // reply.
  std::string refusal = ServerRefusal();
  if (!refusal.empty()) return refusal;
  std::string text;
  try {
    if (!FetchStoredText(obj_name.empty() ? "Object" : obj_name, file, text)) {
      refusal = ServerRefusal();
      if (!refusal.empty()) return refusal;
      if (IsURL(file)) return "the server holds no such document";
      std::error_code ec;
      return std::filesystem::exists(file, ec) ? "cannot be read" : "no such file";
    }
  } catch (const Error&) {
    return fallback;  // the request itself failed: the caller's error said so
  }
  const std::string problem = XmlProblem(text);
  return problem.empty() ? fallback : "not a well-formed XML document: " + problem;
}

std::string FolderArgument(const std::string& dir) {
  // A URL with a '?' is left alone, since a slash appended there would land in the query. After
  // the first warning later URLs still get their slash; only the message is held back.
  if (!IsURL(dir) || dir.back() == '/' || dir.find('?') != std::string::npos) return dir;
  static bool warned = false;
  if (!warned) Warn("taking " + dir + " as the folder " + dir + "/");
  warned = true;
  return dir + "/";
}

std::string ReadLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ReadHidden(const std::string& prompt) {
  if (!::isatty(STDIN_FILENO))
    throw std::runtime_error("standard input is no terminal to ask for the password");
  std::cerr << prompt << std::flush;
  termios saved{};
  bool restore = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (restore) {
    // Works on a copy so that `saved` can bring back the exact settings. Only ECHO is cleared, so
    // line editing still works, and TCSAFLUSH drops terminal input not yet read.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line = ReadLine(std::cin);
  if (restore) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::cerr << "\n";
  return line;
}

std::string HexNumber(int32_t number) {
  char buf[16];
  // The cast keeps the bit pattern of a negative number: -2147221503 prints as 0x80040001.
  std::snprintf(buf, sizeof buf, "0x%08" PRIX32, static_cast<uint32_t>(number));
  return buf;
}

void ReportError(const std::string& what, const Error& e) {
  Complain(what, HexNumber(e.Number()) + " " + e.Description());
}

namespace {

// Characters in UTF-8 text: bytes that do not continue a sequence.
size_t Width(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void PrintTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                bool csv) {
  if (csv) {
    std::cout << CsvRecord(header);
    for (const auto& row : rows) std::cout << CsvRecord(row);
    return;
  }
  std::vector<size_t> widths(header.size(), 0);
  auto measure = [&](const std::vector<std::string>& row) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], Width(row[i]));
  };
  measure(header);
  for (const auto& row : rows) measure(row);
  auto print = [&](const std::vector<std::string>& row) {
    std::string line;
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      line += row[i];
      // Pads by characters, not bytes: in a column 6 wide, a cell of 5 characters gets 6 - 5 + 2 =
      // 3 spaces. The unsigned subtraction cannot wrap because each printed row was measured
      // first. A row's last cell gets no padding.
      if (i + 1 < row.size()) line += std::string(widths[i] - Width(row[i]) + 2, ' ');
    }
    std::cout << line << "\n";
  };
  print(header);
  for (const auto& row : rows) print(row);
}

std::string IsoDate(const Date& date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", date.Year(), date.Month(), date.Day(),
                date.Hour(), date.Minute(), date.Second());
  return buf;
}

void PrintJson(const nlohmann::json& doc) { std::cout << doc.dump(2) << "\n"; }

Progress::Progress(std::string label, bool quiet)
    : label_(std::move(label)), shown_(!quiet && isatty(STDERR_FILENO) == 1) {
  start_ = last_ = std::chrono::steady_clock::now();
}

Progress::~Progress() {
  if (drawn_) std::cerr << "\n";
}

void Progress::Update(long count, long total) {
  if (!shown_) return;
  auto now = std::chrono::steady_clock::now();
  // The first call draws at once because drawn_ is still false; later calls within 100 ms of the
  // last accepted one are dropped. Finish skips this test so that the final count appears.
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  Draw(count, total);
}

void Progress::Finish(long count, long total) {
  if (!shown_) return;
  Draw(count, total);
  std::cerr << "\n";
  // Keeps the destructor from writing a second newline.
  drawn_ = false;
}

void Progress::Draw(long count, long total) {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::ostringstream line;
  line << "\r" << label_ << ": " << count;
  if (total >= 0) line << "/" << total;
  if (seconds > 0) {
    // Without fixed, a precision of 0 would print 250 as 2e+02. A count of 500 after 2 seconds
    // shows as 250/s, the average since construction.
    line.setf(std::ios::fixed);
    line.precision(0);
    line << ", " << static_cast<double>(count) / seconds << "/s";
  }
  line << "\x1b[K";  // clears what a longer earlier line left
  std::cerr << line.str() << std::flush;
  drawn_ = true;
}

std::string ReadAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quorl::tool

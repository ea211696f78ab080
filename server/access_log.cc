#include "server/access_log.h"

#include <iostream>
#include <mutex>

#include "server/pages.h"
#include "server/query.h"

namespace quorl::server {

namespace {

// A value as the log shows it: printable, short, "-" when empty.
std::string LogValue(const std::string& value) {
  std::string out = value.size() > 200 ? value.substr(0, 200) + "..." : value;
  for (char& c : out)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) c = '?';
  return out.empty() ? "-" : out;
}

}  // namespace

std::string AccessLogLine(LogMode mode, const AccessRecord& record) {
  const Target target = SplitTarget(record.target);
  const auto params = ParseQuery(target.query);
  auto param = [&](const char* name) {
    auto it = params.find(name);
    return LogValue(it == params.end() ? std::string() : it->second);
  };
  std::string line;
  if (mode == LogMode::kVerbose) line += record.peer + ' ';
  line += LogValue(record.method) + ' ' + LogValue(target.page) + " ObjName=" + param("ObjName") +
          " FileName=" + param("FileName") + ' ' + std::to_string(record.status) +
          " in=" + std::to_string(record.bytes_in) + " out=" + std::to_string(record.bytes_out) + ' ' +
          std::to_string(record.milliseconds) + "ms";
  if (mode == LogMode::kVerbose && record.status >= 400)
    line += " \"" + Printable(record.reply_text.substr(0, 200)) + '"';
  return line;
}

void LogToStandardError(const std::string& line) {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  std::cerr << line << '\n';
}

}  // namespace quorl::server

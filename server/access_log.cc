/*
 * Builds one log line from a finished exchange: the raw target is split into page and query, and
 * each value taken from them is cleaned before it joins the line. Writing is separate and
 * serialised by a lock.
 */
#include "server/access_log.h"

#include <algorithm>
#include <iostream>
#include <mutex>

#include "server/pages.h"
#include "server/query.h"

namespace quorl::server {

namespace {

// A value as the log shows it: printable, without spaces (they separate
// the fields), short, "-" when empty.
std::string LogValue(const std::string& value) {
  // Cutting comes first, so a 250-byte value reaches Printable as 203 bytes: 200 and the dots.
  std::string out = Printable(value.size() > 200 ? value.substr(0, 200) + "..." : value);
  std::replace(out.begin(), out.end(), ' ', '?');
  return out.empty() ? "-" : out;
}

}  // namespace

std::string AccessLogLine(LogMode mode, const AccessRecord& record) {
  const Target target = SplitTarget(record.target);
  const auto params = ParseQuery(target.query);
  auto param = [&](const char* name) { return LogValue(FirstParam(params, name)); };
  std::string line;
  if (mode == LogMode::kVerbose) line += record.peer + ' ';
  line += LogValue(record.method) + ' ' + LogValue(target.page) + " ObjName=" + param("ObjName") +
          " FileName=" + param("FileName") + ' ' + std::to_string(record.status) +
          " in=" + std::to_string(record.bytes_in) + " out=" + std::to_string(record.bytes_out) + ' ' +
          std::to_string(record.milliseconds) + "ms";
  // Spaces may stay here, since the quoted text is the last field.
  if (mode == LogMode::kVerbose && record.status >= 400)
    line += " \"" + Printable(record.reply_text.substr(0, 200)) + '"';
  return line;
}

void LogToStandardError(const std::string& line) {
  // One mutex for all callers keeps lines from interleaving.
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  std::cerr << line << '\n';
}

}  // namespace quorl::server

// The object server's access log: one line per reply, written after it was
// sent. Normal: method, page, ObjName, FileName, status, bytes received and
// sent, milliseconds ("POST SaveLorvixObject.asp ObjName=Exam
// FileName=a.xml 200 in=20 out=0 3ms"); verbose puts the client's
// "address:port" first and adds the text of a refusal (status 400 and up).
// Login values, other query values and bodies are never logged.
#pragma once

#include <cstddef>
#include <string>

#include "server/object_server.h"

namespace quorl::server {

// What the log knows of one exchange.
struct AccessRecord {
  std::string peer;    // "127.0.0.1:53122"
  std::string method;  // as sent, or "" when the request line could not be read
  std::string target;  // the raw request target
  int status = 0;
  std::size_t bytes_in = 0;   // the request body's
  std::size_t bytes_out = 0;  // the reply body's
  long long milliseconds = 0;
  std::string reply_text;  // the reply's body (only a refusal's is logged)
};

// The line of `record` in `mode` (not kQuiet), without the newline.
std::string AccessLogLine(LogMode mode, const AccessRecord& record);

// Where lines go when the options name no sink: standard error, one whole
// line at a time.
void LogToStandardError(const std::string& line);

}  // namespace quorl::server

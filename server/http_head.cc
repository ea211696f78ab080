/*
 * Decides, before any parsing, whether a request head is unambiguous enough to accept. HeadFault
 * first settles where lines end, then splits them, checks the request line through
 * ReadRequestLine, and walks the header fields while counting those that affect framing. Rules
 * that compare fields wait until the walk is over, and the first fault found becomes the reply
 * text. Nothing is kept between calls.
 */
#include "server/http_head.h"

#include <cstddef>
#include <vector>

#include "quorl/frame/text.h"

namespace quorl::server {

namespace {

bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61. Bytes from 0x80 up stay
  // above 'z', so they are refused.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// A field value byte: visible characters, obs-text, space and tab.
bool IsValueChar(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }

// Returns a view into the same bytes, empty when the input is all blanks; the head must outlive
// it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

const char* const kPrefix = "Bad request: ";

}  // namespace

// Splits at the first two spaces only, so any extra space ends up in a later part: "GET  /
// HTTP/1.1" gives an empty target and the version "/ HTTP/1.1", which HeadFault then refuses.
RequestLine ReadRequestLine(std::string_view head) {
  RequestLine line;
  std::string_view first = head.substr(0, head.find("\r\n"));
  const std::size_t sp1 = first.find(' ');
  line.method = std::string(first.substr(0, sp1));
  if (sp1 == std::string_view::npos) return line;
  const std::size_t sp2 = first.find(' ', sp1 + 1);
  line.target = std::string(
      first.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1));
  if (sp2 != std::string_view::npos) line.version = std::string(first.substr(sp2 + 1));
  return line;
}

std::optional<std::string> HeadFault(std::string_view head) {
  // Every CR and LF belongs to a CRLF.
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n'))
      return std::string(kPrefix) + "a CR in the request head that does not end a line";
    if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r'))
      return std::string(kPrefix) + "a line of the request head ends in a bare LF";
  }
  // These views point into `head`. Bytes after the last CRLF are dropped, and the blank line
  // ending the head becomes an empty entry.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < head.size();) {
    const std::size_t end = head.find("\r\n", start);
    if (end == std::string_view::npos) break;
    lines.push_back(head.substr(start, end - start));
    start = end + 2;
  }
  if (lines.empty()) return std::string(kPrefix) + "no request line";
  const RequestLine request = ReadRequestLine(head);
  // The exact, case-sensitive match also catches a missing version or trailing blanks.
  if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0")
    return std::string(kPrefix) + "the request line could not be read";
  const bool http10 = request.version == "HTTP/1.0";

  int content_lengths = 0, hosts = 0;
  bool transfer_encoding = false;
  std::vector<std::string_view> codings;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty()) break;  // the end of the head
    if (line.front() == ' ' || line.front() == '\t')
      return std::string(kPrefix) + "obsolete line folding in the request head";
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      return std::string(kPrefix) + "a header line without a name and a colon";
    const std::string_view name = line.substr(0, colon);
    // A space is no token character, so "Host : a" is refused here rather than read as Host.
    for (unsigned char c : name)
      if (!IsTokenChar(c))
        return std::string(kPrefix) + "the header name \"" + std::string(Trim(name)) +
               "\" has whitespace or another character not allowed in a name";
    const std::string_view value = Trim(line.substr(colon + 1));
    for (unsigned char c : value)
      if (!IsValueChar(c))
        return std::string(kPrefix) + "a control character in the value of " + std::string(name);
    if (EqualsIgnoreCase(name, "Content-Length")) {
      if (++content_lengths > 1) return std::string(kPrefix) + "more than one Content-Length";
      // Eighteen digits at most keeps the number below 2^63, so it fits a signed 64-bit integer;
      // signs and lists such as "5, 5" fail the digit test.
      if (value.empty() || value.size() > 18 ||
          value.find_first_not_of("0123456789") != std::string_view::npos)
        return std::string(kPrefix) + "Content-Length \"" + std::string(value) +
               "\" is no single decimal number";
    } else if (EqualsIgnoreCase(name, "Transfer-Encoding")) {
      transfer_encoding = true;
      // Codings add up across repeated fields, and empty list items are skipped. With no comma
      // left, `start` becomes size + 1 and ends the loop.
      for (std::size_t start = 0; start <= value.size();) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        const std::string_view coding = Trim(value.substr(start, comma - start));
        if (!coding.empty()) codings.push_back(coding);
        start = comma + 1;
      }
    } else if (EqualsIgnoreCase(name, "Host")) {
      ++hosts;
    }
  }
  // Checked after the loop because the two fields may come in either order.
  if (transfer_encoding) {
    if (content_lengths > 0) return std::string(kPrefix) + "Content-Length beside Transfer-Encoding";
    if (http10) return std::string(kPrefix) + "Transfer-Encoding in an HTTP/1.0 request";
    // "gzip, chunked" yields two codings and an empty value none; both are refused.
    if (codings.size() != 1 || !EqualsIgnoreCase(codings[0], "chunked"))
      return std::string(kPrefix) + "the only transfer coding accepted is a single chunked";
  }
  if (hosts > 1) return std::string(kPrefix) + "more than one Host";
  // HTTP/1.0 may omit Host, though the check above still refuses two.
  if (hosts == 0 && !http10) return std::string(kPrefix) + "an HTTP/1.1 request without Host";
  return std::nullopt;
}

}  // namespace quorl::server

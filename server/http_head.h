// The strict reading of a request head (request line and header fields,
// RFC 9112) made before the HTTP parser sees it, so that no request can be
// framed two ways: by this server and by a proxy in front of it.
//
// Refused (each with a text naming the problem): a CR or LF that is not part
// of a CRLF, obsolete line folding (a line starting with a space or tab), a
// field name with any byte outside the token characters (whitespace before
// the colon among them), a control byte in a value, more than one
// Content-Length or one that is not a plain decimal number, Content-Length
// beside Transfer-Encoding, any transfer coding but a single final
// `chunked`, Transfer-Encoding in an HTTP/1.0 request, and an HTTP/1.1
// request without exactly one Host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorl::server {

// The request line's parts, as far as they could be read.
struct RequestLine {
  std::string method;
  std::string target;
  std::string version;  // "HTTP/1.1"
};

// The request line of `head` (what precedes its first CRLF); parts that are
// missing stay empty.
RequestLine ReadRequestLine(std::string_view head);

// Why `head` (the bytes up to and including the empty line that ends it)
// must be refused with 400, or nothing when it may be parsed.
std::optional<std::string> HeadFault(std::string_view head);

}  // namespace quorl::server

// The one HTTP client of the library, over libcurl. Exchanges are synchronous
// and keep their connection alive per thread (one reused handle per thread).
// Timeouts come from the settings (http.connect_timeout_ms, http.timeout_ms).
// A failed exchange (refused connection, timeout, malformed URL) raises
// quorl::Error errc::kHttpRequestFailed whose description names the URL and
// the reason ("The HTTP request could not be carried out: <URL>: <reason>").
// The HTTP status is reported, never judged here. Only http and https URLs
// are fetched, and redirects are not followed.
//
// Headers on the wire are libcurl's Host, Accept and (POST) Content-Length,
// an empty Expect on POSTs, and exactly the caller's headers; no Content-Type
// is added when the caller gives none. A header given with an empty value is
// sent with an empty value. A conditional save sends "If-Match" among the
// caller's headers, with the "ETag" a load's reply carried (HttpReply::Header).
//
// https servers' certificates and host names are verified against the
// system's store, or the PEM file of setting http.ca_file; only setting
// http.verify_tls to false turns the check off.
//
// Every exchange goes through the HTTP transport in force (HttpTransport
// below: libcurl's unless another was installed), so that a test can wrap the
// real transport and make one exchange fail (a refused connection, a server
// error, a reply cut short) before passing the others on to the real server.
//
// Thread-safety: safe from any thread; each thread uses its own handle.
// Install a transport at start-up or in a test's set-up.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/replaceable.h"

namespace quorl::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  long status = 0;
  std::string text;
  // The reply's headers in the order received, values without the
  // surrounding blanks.
  HttpHeaders headers;
  // The value of the first header `name` (letter case ignored), or "".
  std::string Header(const std::string& name) const;
};

// POST with `body` (possibly empty) and only the given headers beyond what
// the exchange itself needs (an empty "Expect:" is always sent).
HttpReply HttpPost(const std::string& url, const std::string& body = "", const HttpHeaders& headers = {});
// GET with the given headers.
HttpReply HttpGet(const std::string& url, const HttpHeaders& headers = {});

// Who a request authenticates as (HTTP Basic): a user with a password, or,
// with no user, the machine of the URL looked up in ~/.netrc when `netrc`.
struct HttpCredentials {
  std::string user;
  std::string password;
  bool netrc = false;
};

// HttpPost that authenticates with `credentials`. They go on this request
// only; libcurl never sends them to another host (redirects are not followed).
HttpReply HttpPostWithCredentials(const std::string& url, const std::string& body,
                                  const HttpCredentials& credentials);

// One exchange as the functions above hand it to the transport.
struct HttpRequest {
  const std::string& url;
  const std::string* body = nullptr;  // a POST's (possibly empty); null for a GET
  const HttpHeaders& headers;
  const HttpCredentials* credentials = nullptr;
};

// Carries out exchanges: raises errc::kHttpRequestFailed as described above
// when one cannot be carried out, and reports the status without judging it.
class HttpTransport {
 public:
  virtual ~HttpTransport();
  virtual HttpReply Exchange(const HttpRequest& request) = 0;
};

// The libcurl transport.
std::shared_ptr<HttpTransport> CurlTransport();
// Where the transport in force is installed.
Replaceable<HttpTransport>& InstalledHttpTransport();
// The transport in force: libcurl's unless another was installed.
HttpTransport& GetHttpTransport();
// Installs a transport; null restores libcurl's.
inline void SetHttpTransport(std::shared_ptr<HttpTransport> transport) {
  InstalledHttpTransport().Install(std::move(transport));
}

// Installs a transport for the guard's lifetime, then puts back the one in
// force before.
class ScopedHttpTransport : public ScopedReplacement<HttpTransport> {
 public:
  explicit ScopedHttpTransport(std::shared_ptr<HttpTransport> transport)
      : ScopedReplacement(InstalledHttpTransport(), std::move(transport)) {}
};

}  // namespace quorl::platform

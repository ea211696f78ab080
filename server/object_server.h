// The object server: the server pages the library talks to, served over
// HTTP by its own connection layer on Boost.Beast (127.0.0.1 on an
// ephemeral port unless the options say otherwise). The pages keep documents in the server's storage
// (storage.h), by default the folder store of a data folder (folder_storage.h: files of one flat folder;
// ObjName does not change where a file goes). `quorl serve` runs it for a site; tests and the demo run it on
// loopback.
//
// Pages (matched by their last path segment, so any sub-path works; GET and
// POST alike; query values are %XX-decoded, '+' is kept as it is):
//   LoadLorvixObject.asp?ObjName=..&FileName=..    reply: the stored text, or
//                                                  empty when there is none
//   SaveLorvixObject.asp?ObjName=..&FileName=..    body stored (through a
//                                                  temporary file and a
//                                                  rename); reply empty
//   DeleteLorvixObject.asp?ObjName=..&FileName=..  reply empty when deleted,
//                                                  otherwise a message
//   LoginKey.asp                                   reply: a fresh login key
//                                                  (32 hex digits: 128 random
//                                                  bits); with accounts only
//                                                  for an account's HTTP Basic
//                                                  credentials (access.h)
//   Login.asp?LoginKey=..&LoginValue=..            reply: the acceptance word
//                                                  (settings) when LoginValue
//                                                  is the digest of a key this
//                                                  server issued, otherwise
//                                                  "Invalid login"
// Roster pages (the stored file is a `students` document of `student`
// elements):
//   LoadLorvixObject.asp?ObjName=Students&...&CourseID=..&SectionID=..&StudentID=..
//     with any of the three given and not empty: the roster holding only the
//     students whose classRef, sectionRef and id texts equal every given
//     value (letter case ignored); the root's attributes and its other
//     children stay. Without them the stored text as above.
//   DeleteLorvixObject.asp?ObjName=Student&FileName=..&StudentID=..
//     removes the students whose id equals StudentID (letter case ignored)
//     and writes the roster back as a save does; the file itself stays.
//     Reply empty, or a message (and nothing changed) when the roster does
//     not exist, is no XML, StudentID is missing or empty, or no such
//     student is held.
// A file name that would leave the root (a separator, "." or "..", a NUL,
// empty), or that names one of the storage's own files (a save's temporary
// file, a roster's lock file), is refused with status 400 and a message:
// those files are never served nor listed. An unknown page gets 404.
// A save with ObjName Students and the deletion of a student wait for the
// roster's lock (up to the setting roster.lock_timeout_ms); a roster held
// longer answers 503 with a message.
// A save whose body is not well-formed XML is refused with 400 and the
// reader's message, and the stored document stays as it was.
// With require_login every page but LoginKey.asp and Login.asp answers 403
// unless the query carries LoginKey and LoginValue of an issued key that has
// not expired. With accounts_file the same holds, and the key's account must
// have a role that allows the request (the table in access.h).
//
// Every refusal, whether a page's or one the connection layer makes itself
// (ambiguous framing, a request line, URL or header it cannot read, a body
// over max_body, a deadline missed, too many connections), carries a
// plain-text body naming the problem: no reply with an error status is ever
// empty, so no client can read a refusal as "saved".
//
// Connections (http_connection.h): strict HTTP/1.1 framing, pipelining and
// keep-alive for keep_alive_max requests; workers are taken only while a
// page runs, so slow clients cost a connection, not a worker; deadlines for
// the idle wait, the head and the whole request; bounds on open connections
// in all and per client address; HTTPS with tls_cert_file and tls_key_file.
//
// Requests are recorded only after RecordRequests(n) (tests and the demo),
// the last n of them. Tests can script the next replies: a scripted reply is
// used once, in order, by the next request of any page, and stands in for
// that page entirely (nothing is stored, no login is checked).
//
// The access log (options.log) gets one line per request: method, page,
// ObjName, FileName, status, bytes received and sent, milliseconds; verbose
// adds the client's address and the text of each refusal. Login values,
// other query values and bodies are never logged.
//
// Thread-safety: all public methods may be called from any thread while the
// server runs. Page handlers run on the server's threads, concurrently.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorl::server {

enum class LogMode {
  kQuiet,    // no access log
  kNormal,   // one line per request
  kVerbose,  // the line plus the client's address and each refusal's text
};

struct ServerOptions {
  int port = 0;                    // 0: an ephemeral port
  std::string bind = "127.0.0.1";  // the address listened on
  bool require_login = false;      // object and listing pages need a valid login pair
  // An accounts file (accounts.h): keys only for its accounts, requests
  // checked against their roles (access.h). Empty: no accounts.
  std::string accounts_file;
  std::size_t max_body = 64u << 20;           // bytes; a larger request body is refused with 413
  double key_lifetime_seconds = 12 * 3600.0;  // an issued login key is valid this long
  std::size_t max_keys = 100000;              // issued keys kept; the oldest are dropped beyond
  int workers = 0;                            // 0: sized from the machine's processors
  double keep_alive_seconds = 5;              // an idle kept-alive connection is closed after this
  int keep_alive_max = 1000;                  // requests served on one connection
  double head_timeout_seconds =
      10;  // a request's head (line and headers) arrives within this of its first byte
  double request_timeout_seconds = 30;   // its head and body within this (a reply is written within it too)
  int max_connections = 1000;            // open connections in all; past it: 503
  int max_connections_per_client = 256;  // open connections from one client address; past it: 503
  // HTTPS: a PEM certificate (chain) and its private key. Both empty: plain
  // HTTP.
  std::string tls_cert_file;
  std::string tls_key_file;
  LogMode log = LogMode::kQuiet;
  // Where log lines go (without the newline); null: standard error.
  std::function<void(const std::string&)> log_sink;
};

// A header of a request or reply: name and value as sent.
using HeaderField = std::pair<std::string, std::string>;

struct RecordedRequest {
  std::string method;  // "POST"
  std::string url;     // the full URL as the client sent it: "http://127.0.0.1:PORT/app/Load...?..."
  std::string target;  // the request target: "/app/LoadLorvixObject.asp?ObjName=..."
  std::vector<HeaderField> headers;
  std::string body;
  int client_port = 0;  // the client's source port: equal for requests on one kept-alive connection
  std::string Header(const std::string& name) const;  // first match ignoring case, or ""
};

struct ScriptedReply {
  std::string text;
  int status = 200;
  // Headers sent with the reply beside the server's own (Content-Type,
  // Content-Length): "ETag", ... A Content-Type here replaces the server's.
  std::vector<HeaderField> headers = {};
};

// A page handler of a later class: receives the request (decoded query
// parameters, headers, body) and fills the reply (status, text, headers).
struct PageRequest {
  std::string method;  // "POST" or "GET"
  std::string page;    // last path segment
  // The section that serves the request ("results/"), or "" when a page of
  // that name does (see ObjectServer::AddPage).
  std::string section;
  std::string path;                                // the whole path
  std::string query;                               // the raw query text (after the first '?')
  std::multimap<std::string, std::string> params;  // decoded query parameters
  std::vector<HeaderField> headers;                // the request's headers, in the order sent
  std::string body;
  std::string client_address;                         // the peer's IP address ("127.0.0.1")
  std::string Header(const std::string& name) const;  // first match ignoring case, or ""
  bool HasHeader(const std::string& name) const;      // whether it was sent at all
};
using PageHandler = std::function<ScriptedReply(const PageRequest&)>;

class ObjectStorage;

// Sets the C library's heap for a process that serves, so that resident
// memory stays flat whatever the worker count and however large the bodies:
// two arenas (by default each thread that allocates gets one of its own,
// and what a large body leaves in one is not reused by the others), and
// blocks of kServingMmapThreshold bytes and more (bodies, their parses'
// buffers) in mappings of their own, returned to the system when freed
// (fixed: by default the C library raises the threshold once such a block
// is freed, and later bodies then stay in the arenas). `quorl serve` calls
// it first thing.
inline constexpr int kServingMmapThreshold = 128 * 1024;
void LimitServingHeap();

class ObjectServer {
 public:
  // Documents are kept in the folder `root`, which is created when missing.
  explicit ObjectServer(std::filesystem::path root, ServerOptions options = {});
  // Documents are kept in `storage` (not null: std::invalid_argument).
  explicit ObjectServer(std::shared_ptr<ObjectStorage> storage, ServerOptions options = {});
  ~ObjectServer();  // stops the server
  ObjectServer(const ObjectServer&) = delete;
  ObjectServer& operator=(const ObjectServer&) = delete;

  // Binds options.bind on options.port and serves on threads of its own.
  // Throws std::runtime_error when the address cannot be bound.
  void Start();
  void Stop();
  int Port() const;
  // "http://ADDRESS:PORT/" ("https://" with TLS; 127.0.0.1 when bound to
  // every address)
  std::string BaseUrl() const;
  // The data folder of the folder store; empty for any other storage.
  const std::filesystem::path& Root() const;

  // Keeps the last `limit` requests from now on (0: records none, the
  // default).
  void RecordRequests(std::size_t limit);
  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();
  // The next request (of any page) gets this reply instead of the page's own.
  void ScriptReply(ScriptedReply reply);
  void ScriptReply(const std::string& text, int status = 200) { ScriptReply(ScriptedReply{text, status}); }

  // Adds or replaces the handler of a page (by its last path segment). A
  // name ending in '/' ("results/") names a section: its handler serves the
  // requests whose path's last folder is that name (".../results/NAME", NAME
  // possibly empty) and whose last segment names no page.
  void AddPage(const std::string& page, PageHandler handler);
  // When true, object pages answer only requests carrying a valid login pair.
  void RequireLogin(bool on);

  // Starts the server and serves until SIGINT or SIGTERM, then stops it
  // (requests in progress are answered). `started` is called once serving
  // (for the start line). Returns 0.
  int RunUntilSignal(const std::function<void()>& started = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorl::server

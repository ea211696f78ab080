// The object server: the server pages the library talks to, served over
// HTTP on 127.0.0.1 (an ephemeral port) by cpp-httplib, storing documents as
// files in one flat root folder (ObjName does not change where a file goes).
// Tests and the demo run against it.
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
//                                                  (16 hex digits)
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
// empty) is refused with status 400 and a message. An unknown page gets 404.
// With RequireLogin(true) every page but LoginKey.asp and Login.asp answers
// 403 unless the query carries LoginKey and LoginValue of an issued key.
//
// Every request is recorded (headers as httplib parsed them: a header sent
// with an empty value is not among them). Tests can script the next replies:
// a scripted reply is used once, in order, by the next request of any page,
// and stands in for that page entirely (nothing is stored, no login is
// checked).
//
// Thread-safety: all public methods may be called from any thread while the
// server runs. Page handlers run on the server's threads, concurrently.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorl::server {

struct RecordedRequest {
  std::string method;  // "POST"
  std::string url;     // the full URL as the client sent it: "http://127.0.0.1:PORT/app/Load...?..."
  std::string target;  // the request target: "/app/LoadLorvixObject.asp?ObjName=..."
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int client_port = 0;  // the client's source port: equal for requests on one kept-alive connection
  std::string Header(const std::string& name) const;  // first match ignoring case, or ""
};

struct ScriptedReply {
  std::string text;
  int status = 200;
};

// A page handler of a later class: receives the request (decoded query
// parameters, body) and fills the reply.
struct PageRequest {
  std::string method;                              // "POST" or "GET"
  std::string page;                                // last path segment
  std::string path;                                // the whole path
  std::string query;                               // the raw query text (after the first '?')
  std::multimap<std::string, std::string> params;  // decoded query parameters
  std::string body;
};
using PageHandler = std::function<ScriptedReply(const PageRequest&)>;

class ObjectServer {
 public:
  // `root` is created when missing.
  explicit ObjectServer(std::filesystem::path root);
  ~ObjectServer();  // stops the server
  ObjectServer(const ObjectServer&) = delete;
  ObjectServer& operator=(const ObjectServer&) = delete;

  // Binds 127.0.0.1 on an ephemeral port and serves on a thread of its own.
  void Start();
  void Stop();
  int Port() const;
  // "http://127.0.0.1:PORT/"
  std::string BaseUrl() const;
  const std::filesystem::path& Root() const;

  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();
  // The next request (of any page) gets this reply instead of the page's own.
  void ScriptReply(ScriptedReply reply);
  void ScriptReply(const std::string& text, int status = 200) { ScriptReply(ScriptedReply{text, status}); }

  // Adds or replaces the handler of a page (by its last path segment).
  void AddPage(const std::string& page, PageHandler handler);
  // When true, object pages answer only requests carrying a valid login pair.
  void RequireLogin(bool on);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorl::server

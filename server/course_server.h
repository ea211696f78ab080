// The course server for tests and the demo: a loopback HTTP server on
// 127.0.0.1 (an ephemeral port, cpp-httplib) standing in for the course
// service that results are reported to.
//
//   GET  <course path>?...&key=K   the course-server document registered for
//                                  the path (AddCourse) when K is an accepted
//                                  key; 403 "Invalid key" otherwise; 404 "No
//                                  such course" for a path without one
//   POST <any path>                a submission: answered with the next
//                                  scripted reply, otherwise the submit reply
//                                  ("success" unless changed)
//
// Every request is recorded (method, URL, headers, body), the last
// kMaxRecorded of them. Each connection serves one request, so Stop() never
// waits for an idle kept-alive connection.
//
// Thread-safety: all public methods may be called from any thread while the
// server runs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/object_server.h"

namespace quorl::server {

class CourseServer {
 public:
  static constexpr std::size_t kMaxRecorded = 1000;

  CourseServer();
  ~CourseServer();  // stops the server
  CourseServer(const CourseServer&) = delete;
  CourseServer& operator=(const CourseServer&) = delete;

  // Binds 127.0.0.1 on an ephemeral port and serves on a thread of its own.
  void Start();
  void Stop();
  int Port() const;
  // "http://127.0.0.1:PORT/"
  std::string BaseUrl() const;

  // The keys a course fetch may carry.
  void AcceptKeys(std::vector<std::string> keys);
  // Serves `document` for GET requests of `path` (the path part of the
  // target, such as "/courses/C3.asp"; the query is not compared).
  void AddCourse(const std::string& path, const std::string& document);
  // The reply to a submission when none is scripted.
  void SetSubmitReply(const std::string& text, int status = 200);
  // The next request (GET or POST) gets this reply instead, once.
  void ScriptReply(const std::string& text, int status = 200);

  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorl::server

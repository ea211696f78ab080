/*
 * Answers HTTP requests on a loopback port from state that the test sets up, and keeps a record of
 * what arrived. Start binds the port and runs the accept loop on its own thread; each GET or POST
 * then goes to Impl::Handle, which records it and picks a reply under one mutex. The setters
 * change the same state under that mutex, so a new key, course or scripted reply counts from the
 * next request handled. Stop ends the loop and joins the thread, but leaves courses, keys, script
 * and records in place for a later Start.
 */
#include "server/course_server.h"

#include <httplib.h>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "frame/hex_text.h"

namespace quorl::server {

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kXml = "text/xml";

// The value of the last `key` parameter of a raw query, %XX-decoded.
std::string KeyParam(const std::string& query) {
  // For "key=a&key=b" the first pass ends at 5 and finds "a", the second starts at 6 and finds
  // "b"; start then becomes 12, past the size of 11, which ends the loop.
  std::string found;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(start, end - start);
    if (pair.rfind("key=", 0) == 0) found = frame::PercentDecode(pair.substr(4));
    start = end + 1;
  }
  return found;
}

}  // namespace

struct CourseServer::Impl {
  // Non-null only between a completed Start and Stop; both test it to make a repeated call do
  // nothing.
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;  // guards everything below
  std::deque<RecordedRequest> requests;
  std::deque<ScriptedReply> script;
  std::map<std::string, std::string> courses;
  std::vector<std::string> keys;
  ScriptedReply submit_reply{"success", 200};

  void Handle(const httplib::Request& hreq, httplib::Response& hres) {
    const std::string& target = hreq.target;
    const std::size_t qmark = target.find('?');
    const std::string path = target.substr(0, qmark);
    const std::string query = qmark == std::string::npos ? std::string() : target.substr(qmark + 1);

    RecordedRequest record;
    record.method = hreq.method;
    record.target = target;
    record.url = "http://" + hreq.get_header_value("Host") + target;
    for (const auto& [key, value] : hreq.headers) {
      // httplib adds these entries to the headers itself, so they are left out of what the client
      // sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT")
        continue;
      record.headers.emplace_back(key, value);
    }
    record.body = hreq.body;
    record.client_port = hreq.remote_port;

    ScriptedReply reply;
    bool xml = false;
    {
      std::lock_guard<std::mutex> lock(mu);
      requests.push_back(std::move(record));
      if (requests.size() > kMaxRecorded) requests.pop_front();
      // A scripted reply comes before the path and key checks, so it can stand in for any outcome,
      // even on a path without a course.
      if (!script.empty()) {
        reply = std::move(script.front());
        script.pop_front();
      } else if (hreq.method == "POST") {
        reply = submit_reply;
      } else if (auto it = courses.find(path); it == courses.end()) {
        reply = {"No such course", 404};
      } else {
        const std::string key = KeyParam(query);
        bool accepted = false;
        // KeyParam gives an empty string for a missing key, so an empty entry in the list must not
        // match.
        for (const auto& k : keys) accepted = accepted || (!k.empty() && k == key);
        reply = accepted ? ScriptedReply{it->second, 200} : ScriptedReply{"Invalid key", 403};
        xml = accepted;
      }
    }
    hres.status = reply.status;
    hres.set_content(reply.text, xml ? kXml : kText);
  }
};

CourseServer::CourseServer() : impl_(std::make_unique<Impl>()) {}

CourseServer::~CourseServer() { Stop(); }

void CourseServer::Start() {
  if (impl_->http) return;
  auto http = std::make_unique<httplib::Server>();
  http->set_tcp_nodelay(true);
  http->set_keep_alive_max_count(1);
  // The raw pointer stays valid because Stop, which the destructor calls, joins the serving thread
  // before Impl goes.
  auto handle = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->Handle(req, res);
  };
  // Unlike ".", this class also matches line breaks, so a decoded path containing one still
  // reaches Handle.
  http->Get("[\\s\\S]*", handle);
  http->Post("[\\s\\S]*", handle);
  int port = http->bind_to_any_port("127.0.0.1");
  // Nothing is stored in impl_ yet, so a failed bind leaves the server stopped and Start can be
  // called again.
  if (port <= 0) throw std::runtime_error("course server: cannot bind 127.0.0.1");
  httplib::Server* raw = http.get();
  impl_->thread = std::thread([raw] { raw->listen_after_bind(); });
  // stop() is ignored until the accept loop runs.
  while (!raw->is_running()) std::this_thread::yield();
  impl_->port = port;
  impl_->http = std::move(http);
}

void CourseServer::Stop() {
  if (!impl_->http) return;
  impl_->http->stop();
  // The thread still uses the server object until listen_after_bind returns, so the join must
  // precede the reset.
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->http.reset();
  impl_->port = 0;
}

int CourseServer::Port() const { return impl_->port; }

std::string CourseServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

void CourseServer::AcceptKeys(std::vector<std::string> keys) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Replaces the whole list: keys accepted earlier stop working unless given again.
  impl_->keys = std::move(keys);
}

void CourseServer::AddCourse(const std::string& path, const std::string& document) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->courses[path] = document;
}

void CourseServer::SetSubmitReply(const std::string& text, int status) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->submit_reply = {text, status};
}

void CourseServer::ScriptReply(const std::string& text, int status) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->script.push_back({text, status});
}

std::vector<RecordedRequest> CourseServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return {impl_->requests.begin(), impl_->requests.end()};
}

void CourseServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->requests.clear();
}

}  // namespace quorl::server

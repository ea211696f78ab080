// The server's core: requests are parsed and recorded here, scripted
// replies stand in for pages, and each request is handed to the handler of
// its page. The pages themselves live in the *_pages.cc files.
#include "server/object_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "quorl/frame/text.h"
#include "server/pages.h"

namespace quorl::server {

namespace {

namespace fs = std::filesystem;

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kXml = "text/xml";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes only. A '+' stays a '+': the library escapes its
// values with %XX and inserts query parts as they are, so '+' is never a
// space here.
std::string PercentDecode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Splits a raw query ("a=1&b=x%20y") into decoded pairs, in order.
std::multimap<std::string, std::string> ParseQuery(const std::string& query) {
  std::multimap<std::string, std::string> params;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string piece = query.substr(start, end - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      if (eq == std::string::npos)
        params.emplace(PercentDecode(piece), "");
      else
        params.emplace(PercentDecode(piece.substr(0, eq)), PercentDecode(piece.substr(eq + 1)));
    }
    start = end + 1;
  }
  return params;
}

// httplib's workers wait out the whole keep-alive timeout on an idle
// connection without noticing stop(). Shutting down the sockets the server
// accepted (local port `port`, connected) wakes them at once; the workers
// still close the descriptors themselves.
void ShutDownAcceptedSockets(int port) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.ss_family != AF_INET)
      continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != port) continue;
    sockaddr_storage peer{};
    len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (quorl::EqualsIgnoreCase(key, name)) return value;
  return "";
}

struct ObjectServer::Impl {
  explicit Impl(fs::path root) : context(std::move(root)) {}

  PageContext context;

  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;  // guards everything below
  std::vector<RecordedRequest> requests;
  std::deque<ScriptedReply> script;
  std::map<std::string, PageHandler> pages;
  bool require_login = false;

  void Handle(const httplib::Request& hreq, httplib::Response& hres) {
    // The raw target, not httplib's decoded view: query parts and validation
    // strings arrive unencoded and must be read exactly as sent.
    const std::string& target = hreq.target;
    size_t qmark = target.find('?');
    PageRequest req;
    req.method = hreq.method;
    req.path = target.substr(0, qmark);
    req.query = qmark == std::string::npos ? std::string() : target.substr(qmark + 1);
    req.page = req.path.substr(req.path.rfind('/') + 1);
    req.params = ParseQuery(req.query);
    req.body = hreq.body;

    RecordedRequest record;
    record.method = hreq.method;
    record.target = target;
    record.url = "http://" + hreq.get_header_value("Host") + target;
    for (const auto& [key, value] : hreq.headers) {
      // httplib adds the peer's address as pseudo headers; they were not sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT")
        continue;
      record.headers.emplace_back(key, value);
    }
    record.body = hreq.body;
    record.client_port = hreq.remote_port;

    std::optional<ScriptedReply> reply;
    PageHandler handler;
    bool login_required = false;
    {
      std::lock_guard<std::mutex> lock(mu);
      requests.push_back(std::move(record));
      if (!script.empty()) {
        reply = std::move(script.front());
        script.pop_front();
      } else if (auto it = pages.find(req.page); it != pages.end()) {
        handler = it->second;
        login_required = require_login && req.page != "LoginKey.asp" && req.page != "Login.asp";
      }
    }

    if (!reply) {
      if (!handler) {
        reply = Message(404, "No such page \"" + Printable(req.page) + "\"");
      } else if (login_required &&
                 !context.logins.IsValidPair(FirstParam(req, "LoginKey"), FirstParam(req, "LoginValue"))) {
        reply = Message(403, "Login required");
      } else {
        try {
          reply = handler(req);
        } catch (const std::exception& e) {
          reply = Message(500, std::string("Server error: ") + e.what());
        }
      }
    }

    hres.status = reply->status;
    bool xml = req.page == "LoadLorvixObject.asp" && reply->status == 200;
    hres.set_content(reply->text, xml ? kXml : kText);
  }
};

ObjectServer::ObjectServer(std::filesystem::path root) : impl_(std::make_unique<Impl>(std::move(root))) {
  AddObjectPages(*this, impl_->context);
  AddLoginPages(*this, impl_->context);
  AddListingPages(*this, impl_->context);
}

ObjectServer::~ObjectServer() { Stop(); }

void ObjectServer::Start() {
  if (impl_->http) return;
  auto http = std::make_unique<httplib::Server>();
  // httplib writes a reply's head and body separately; without this, Nagle's
  // algorithm and the client's delayed ACK add 40 ms to most exchanges.
  http->set_tcp_nodelay(true);
  auto handle = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->Handle(req, res);
  };
  // Every path, so that pages are found under any sub-path.
  http->Get("[\\s\\S]*", handle);
  http->Post("[\\s\\S]*", handle);

  int port = http->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("object server: cannot bind 127.0.0.1");
  httplib::Server* raw = http.get();
  impl_->thread = std::thread([raw] { raw->listen_after_bind(); });
  // stop() is ignored until the accept loop runs (the listener marks itself
  // running first thing), so wait for that before handing the server out.
  while (!raw->is_running()) std::this_thread::yield();
  impl_->port = port;
  impl_->http = std::move(http);
}

void ObjectServer::Stop() {
  if (!impl_->http) return;
  impl_->http->stop();
  ShutDownAcceptedSockets(impl_->port);
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->http.reset();
  impl_->port = 0;
}

int ObjectServer::Port() const { return impl_->port; }

std::string ObjectServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

const std::filesystem::path& ObjectServer::Root() const { return impl_->context.store.Root(); }

std::vector<RecordedRequest> ObjectServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

void ObjectServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->requests.clear();
}

void ObjectServer::ScriptReply(ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->script.push_back(std::move(reply));
}

void ObjectServer::AddPage(const std::string& page, PageHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->pages[page] = std::move(handler);
}

void ObjectServer::RequireLogin(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->require_login = on;
}

}  // namespace quorl::server

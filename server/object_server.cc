// The server's core: requests are parsed and recorded here, scripted
// replies stand in for pages, and each request is handed to the handler of
// its page; connections are watched, refusals given a text and each request
// logged. The pages themselves live in the *_pages.cc files.
#include "server/object_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "quorl/frame/text.h"
#include "server/access_log.h"
#include "server/folder_storage.h"
#include "server/pages.h"
#include "server/query.h"

namespace quorl::server {

namespace {

namespace fs = std::filesystem;

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kXml = "text/xml";

using SteadyTime = std::chrono::steady_clock::time_point;

// A connection the server accepted: its descriptor and its peer as
// "address:port" (the key the handlers know it by).
struct Accepted {
  int fd;
  std::string peer;
};

std::string PeerKey(const std::string& address, int port) { return address + ":" + std::to_string(port); }

// The peer of `fd` when it is a connection accepted on local port `port`.
std::optional<std::string> AcceptedPeer(int fd, int port) {
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return std::nullopt;
  int local_port = 0;
  if (local.ss_family == AF_INET)
    local_port = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  else if (local.ss_family == AF_INET6)
    local_port = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
  if (local_port != port) return std::nullopt;
  sockaddr_storage peer{};
  len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return std::nullopt;
  char text[INET6_ADDRSTRLEN] = "";
  int peer_port = 0;
  if (peer.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&peer);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    peer_port = ntohs(in->sin_port);
  } else if (peer.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&peer);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    peer_port = ntohs(in6->sin6_port);
  }
  return PeerKey(text, peer_port);
}

// The connected sockets of this process whose local port is `port`: those
// the server accepted. httplib keeps them to its workers, so they are found
// among the process's descriptors.
std::vector<Accepted> AcceptedSockets(int port) {
  std::vector<Accepted> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    if (auto peer = AcceptedPeer(fd, port)) found.push_back({fd, std::move(*peer)});
  }
  return found;
}

// The bytes of `fd` received and not yet read.
int Unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// What a refusal cpp-httplib made itself is about.
std::string StatusText(int status) {
  switch (status) {
    case 400: return "Bad request: the request line, a header or the query could not be read";
    case 403: return "Forbidden";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 408: return "Request timeout";
    case 413: return "Request too large: the body is over the server's limit";
    case 414: return "Request URL too long";
    case 416: return "Range not satisfiable";
    case 431: return "Request header fields too large";
    case 500: return "Internal server error";
    case 503: return "Service unavailable";
    default: return "HTTP error " + std::to_string(status);
  }
}

// The worker count when the options leave it to the machine: connections
// mostly wait on the network and the disk, so several per processor.
int DefaultWorkers() {
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) cores = 2;
  return static_cast<int>(std::clamp(cores * 8u, 16u, 256u));
}

}  // namespace


namespace {

const std::string* FindHeader(const std::vector<HeaderField>& headers, const std::string& name) {
  for (const auto& [key, value] : headers)
    if (quorl::EqualsIgnoreCase(key, name)) return &value;
  return nullptr;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  const std::string* value = FindHeader(headers, name);
  return value ? *value : std::string();
}

std::string PageRequest::Header(const std::string& name) const {
  const std::string* value = FindHeader(headers, name);
  return value ? *value : std::string();
}

bool PageRequest::HasHeader(const std::string& name) const { return FindHeader(headers, name) != nullptr; }

namespace {

// httplib's server with its listening socket in reach, so that its listen
// backlog can be raised after the bind.
class HttpServer : public httplib::Server {
 public:
  int ListeningSocket() const { return static_cast<int>(svr_sock_); }
};

// What the thread that serves a request knows of it between the handler and
// the log line.
struct RequestNote {
  bool handled = false;    // a page handler saw it
  bool verbatim = false;   // a scripted reply: sent exactly as scripted
  SteadyTime start;
  std::size_t body_bytes = 0;
};
thread_local RequestNote t_note;

}  // namespace

struct ObjectServer::Impl {
  Impl(std::shared_ptr<ObjectStorage> storage, ServerOptions opts)
      : options(std::move(opts)),
        context(std::move(storage), options.key_lifetime_seconds, options.max_keys),
        require_login(options.require_login) {
    if (!options.log_sink) options.log_sink = LogToStandardError;
    if (options.workers <= 0) options.workers = DefaultWorkers();
  }

  ServerOptions options;
  PageContext context;

  std::unique_ptr<HttpServer> http;
  std::thread thread;
  std::atomic<bool> listening_done{false};
  int port = 0;

  mutable std::mutex mu;  // guards the members down to require_login
  std::deque<RecordedRequest> requests;
  std::size_t record_limit = 0;
  std::deque<ScriptedReply> script;
  std::map<std::string, PageHandler> pages;
  bool require_login = false;

  // The connection watch: each accepted connection by its peer, since when
  // it waits for a request head, or busy while a request is handled.
  struct Watched {
    SteadyTime since;
    bool busy = false;
  };
  std::mutex watch_mu;  // guards the members below
  std::condition_variable watch_cv;
  bool watching = false;
  std::map<std::string, Watched> connections;
  std::thread watchdog;

  void Began(const httplib::Request& hreq) {
    t_note = RequestNote{};
    t_note.start = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(watch_mu);
    connections[PeerKey(hreq.remote_addr, hreq.remote_port)].busy = true;
  }

  void Ended(const httplib::Request& hreq) {
    std::lock_guard<std::mutex> lock(watch_mu);
    connections[PeerKey(hreq.remote_addr, hreq.remote_port)] = Watched{std::chrono::steady_clock::now(), false};
  }

  // Every accepted connection that is not busy and has waited for its
  // request head longer than the options allow, with nothing of it unread
  // (a request that arrived whole while every worker was busy waits in the
  // socket and is never cut), is shut down; its worker then closes it.
  // With `all`, every connection that is not busy is shut down at once.
  void SweepConnections(bool all) {
    const auto now = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(options.head_timeout_seconds);
    std::vector<Accepted> sockets = AcceptedSockets(port);
    std::lock_guard<std::mutex> lock(watch_mu);
    std::map<std::string, Watched> seen;
    for (const Accepted& s : sockets) {
      auto it = connections.find(s.peer);
      Watched w = it == connections.end() ? Watched{now, false} : it->second;
      if (!w.busy && (all || (now - w.since > limit && Unread(s.fd) == 0))) {
        // Checked again right before: the descriptor may have been closed
        // and reused since the scan.
        if (AcceptedPeer(s.fd, port) == s.peer) shutdown(s.fd, SHUT_RDWR);
        continue;
      }
      seen[s.peer] = w;
    }
    connections = std::move(seen);
  }

  void Watch() {
    const double period = std::clamp(options.head_timeout_seconds / 4, 0.01, 1.0);
    std::unique_lock<std::mutex> lock(watch_mu);
    while (watching) {
      watch_cv.wait_for(lock, std::chrono::duration<double>(period));
      if (!watching) break;
      lock.unlock();
      SweepConnections(false);
      lock.lock();
    }
  }

  void Log(const httplib::Request& hreq, const httplib::Response& hres) {
    if (options.log == LogMode::kQuiet) return;
    AccessRecord record;
    record.peer = PeerKey(hreq.remote_addr, hreq.remote_port);
    record.method = hreq.method;
    record.target = hreq.target;
    record.status = hres.status;
    record.bytes_in = t_note.handled ? t_note.body_bytes : hreq.body.size();
    record.bytes_out = hres.body.size();
    if (t_note.handled)
      record.milliseconds =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t_note.start)
              .count();
    record.reply_text = hres.body;
    options.log_sink(AccessLogLine(options.log, record));
  }

  void Handle(const httplib::Request& hreq, std::string body, httplib::Response& hres) {
    t_note.handled = true;
    t_note.body_bytes = body.size();
    // The raw target, not httplib's decoded view: query parts and validation
    // strings arrive unencoded and must be read exactly as sent.
    const std::string& target = hreq.target;
    Target parts = SplitTarget(target);
    PageRequest req;
    req.method = hreq.method;
    req.path = std::move(parts.path);
    req.query = std::move(parts.query);
    req.page = std::move(parts.page);
    req.params = ParseQuery(req.query);
    for (const auto& [key, value] : hreq.headers) {
      // httplib adds the peer's address as pseudo headers; they were not sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
      req.headers.emplace_back(key, value);
    }
    req.body = std::move(body);
    req.client_address = hreq.remote_addr;

    std::optional<ScriptedReply> reply;
    PageHandler handler;
    bool login_required = false;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (record_limit > 0) {
        RecordedRequest record;
        record.method = hreq.method;
        record.target = target;
        record.url = "http://" + hreq.get_header_value("Host") + target;
        record.headers = req.headers;
        record.body = req.body;
        record.client_port = hreq.remote_port;
        requests.push_back(std::move(record));
        while (requests.size() > record_limit) requests.pop_front();
      }
      if (!script.empty()) {
        reply = std::move(script.front());
        script.pop_front();
        t_note.verbatim = true;
      } else if (auto it = pages.find(req.page); it != pages.end()) {
        handler = it->second;
        login_required = require_login;
      }
    }

    if (!reply) {
      if (!handler) {
        reply = Message(404, "No such page \"" + Printable(req.page) + "\"");
      } else if (auto refusal = CheckAccess(context, req, login_required)) {
        reply = std::move(refusal);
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
    for (const auto& [key, value] : reply->headers) hres.set_header(key, value);
  }
};

ObjectServer::ObjectServer(std::filesystem::path root, ServerOptions options)
    : ObjectServer(std::make_shared<FolderStorage>(std::move(root)), std::move(options)) {}

ObjectServer::ObjectServer(std::shared_ptr<ObjectStorage> storage, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(storage), std::move(options))) {
  if (!impl_->context.storage) throw std::invalid_argument("object server: no storage given");
  if (!impl_->options.accounts_file.empty())
    impl_->context.accounts = std::make_shared<AccountsFile>(impl_->options.accounts_file);
  AddObjectPages(*this, impl_->context);
  AddLoginPages(*this, impl_->context);
  AddListingPages(*this, impl_->context);
}

ObjectServer::~ObjectServer() { Stop(); }

void ObjectServer::Start() {
  if (impl_->http) return;
  const ServerOptions& options = impl_->options;
  auto http = std::make_unique<HttpServer>();
  // httplib writes a reply's head and body separately; without this, Nagle's
  // algorithm and the client's delayed ACK add 40 ms to most exchanges.
  http->set_tcp_nodelay(true);
  const int workers = options.workers;
  http->new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
  http->set_read_timeout(options.read_timeout_seconds);
  http->set_write_timeout(options.write_timeout_seconds);
  http->set_keep_alive_timeout(options.keep_alive_seconds);
  http->set_keep_alive_max_count(static_cast<size_t>(std::max(1, options.keep_alive_max)));
  // A body announced over the limit is refused (413) before it is read.
  http->set_payload_max_length(options.max_body);

  Impl* impl = impl_.get();
  auto get = [impl](const httplib::Request& req, httplib::Response& res) {
    impl->Began(req);
    impl->Handle(req, req.body, res);
  };
  // POST bodies are read here rather than by httplib, so that a body of any
  // content type (a form-typed one too) is taken up to max_body.
  auto post = [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    impl->Began(req);
    std::string body;
    bool over = false;
    bool read = reader([&](const char* data, size_t length) {
      if (length > impl->options.max_body - body.size()) {
        over = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (over || !read) {
      // httplib has set 413 itself when the body it read went over the limit.
      over = over || res.status == 413;
      t_note.handled = true;
      res.status = over ? 413 : 400;
      res.set_content(over ? StatusText(413) : "Bad request: the request body could not be read", kText);
      res.set_header("Connection", "close");
      return;
    }
    impl->Handle(req, std::move(body), res);
  };
  // Every path, so that pages are found under any sub-path.
  http->Get("[\\s\\S]*", get);
  http->Post("[\\s\\S]*", post);
  // A refusal without a text (httplib's own: a request it cannot read, a
  // URL too long, a body too large) gets one naming the problem.
  http->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (t_note.verbatim || !res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(StatusText(res.status), kText);
        return httplib::Server::HandlerResponse::Handled;
      }));
  http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(StatusText(500), kText);
  });
  http->set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
    impl->Log(req, res);
    impl->Ended(req);
    t_note = RequestNote{};
  });

  // SO_REUSEADDR only: httplib's default also sets SO_REUSEPORT, with which
  // a second server binds a port that is in use and the kernel shares the
  // connections between the two.
  http->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int port = options.port;
  errno = 0;
  if (port == 0) {
    port = http->bind_to_any_port(options.bind);
  } else if (!http->bind_to_port(options.bind, port)) {
    port = -1;
  }
  const int bind_error = errno;
  if (port <= 0)
    throw std::runtime_error("object server: cannot bind " + options.bind +
                             (options.port ? ":" + std::to_string(options.port) : std::string()) +
                             (bind_error == EADDRINUSE ? ": address already in use" : std::string()));
  // httplib listens with a backlog of 5; many clients connecting at once
  // would see their connections dropped and retried a second later.
  ::listen(http->ListeningSocket(), SOMAXCONN);

  HttpServer* raw = http.get();
  impl_->listening_done = false;
  impl_->thread = std::thread([impl, raw] {
    raw->listen_after_bind();
    impl->listening_done = true;
  });
  // stop() is ignored until the accept loop runs (the listener marks itself
  // running first thing), so wait for that before handing the server out.
  while (!raw->is_running()) std::this_thread::yield();
  impl_->port = port;
  impl_->http = std::move(http);
  {
    std::lock_guard<std::mutex> lock(impl_->watch_mu);
    impl_->watching = true;
    impl_->connections.clear();
  }
  impl_->watchdog = std::thread([impl] { impl->Watch(); });
}

void ObjectServer::Stop() {
  if (!impl_->http) return;
  {
    std::lock_guard<std::mutex> lock(impl_->watch_mu);
    impl_->watching = false;
  }
  impl_->watch_cv.notify_all();
  if (impl_->watchdog.joinable()) impl_->watchdog.join();
  impl_->http->stop();
  // httplib's workers wait out the keep-alive timeout on an idle connection
  // without noticing stop(). Shutting down the accepted sockets that are not
  // in the middle of a request wakes them at once; a request being handled
  // is answered first, and its connection shut down once it is idle.
  while (!impl_->listening_done) {
    impl_->SweepConnections(true);
    std::unique_lock<std::mutex> lock(impl_->watch_mu);
    impl_->watch_cv.wait_for(lock, std::chrono::milliseconds(5));
  }
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->http.reset();
  impl_->port = 0;
}

int ObjectServer::Port() const { return impl_->port; }

std::string ObjectServer::BaseUrl() const {
  std::string host = impl_->options.bind;
  if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
  if (host == "::") host = "::1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(impl_->port) + "/";
}

const std::filesystem::path& ObjectServer::Root() const { return impl_->context.storage->Root(); }

void ObjectServer::RecordRequests(std::size_t limit) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->record_limit = limit;
  while (impl_->requests.size() > limit) impl_->requests.pop_front();
}

std::vector<RecordedRequest> ObjectServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return std::vector<RecordedRequest>(impl_->requests.begin(), impl_->requests.end());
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

int ObjectServer::RunUntilSignal(const std::function<void()>& started) {
  // Blocked before the server's threads exist, so they inherit the mask and
  // the signals reach only the sigwait below.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  Start();
  if (started) started();
  int sig = 0;
  sigwait(&set, &sig);
  Stop();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return 0;
}

}  // namespace quorl::server

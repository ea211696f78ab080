// The object server's connections: HTTP/1.1 over TCP (and TLS when the
// options name a certificate and key), on Boost.Beast and asio.
//
// Every connection is served by asynchronous reads and writes on one of
// `workers` threads, each running an io_context of its own (connections are
// dealt to them in turn, and a connection stays on its thread, so no
// handler wakes another thread). A thread is busy only while a request is
// handed to the server's handler; a client that sends slowly costs a
// connection, never a worker. A page that blocks (a roster lock held by
// another process) delays the other connections of its thread, not the rest.
//
// Framing is strict (http_head.h): an ambiguous head is refused with 400 and
// the connection closed; a request's body is always read (or the request
// refused) before the next request on the connection is read; pipelined
// requests are answered in order.
//
// Deadlines (ServerOptions): a connection waiting for the first byte of a
// request is closed after keep_alive_seconds; a request's head must arrive
// within head_timeout_seconds and its head and body within
// request_timeout_seconds of its first byte. A head that never arrived
// closes the connection without a reply; a body that did not is answered
// 408. Past max_connections open connections, or max_connections_per_client
// from one address, a new connection is answered 503 and closed.
//
// Every refusal made here carries a plain-text body naming the problem.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/access_log.h"
#include "server/object_server.h"

namespace quorl::server {

// A request as the connection read it.
struct HttpRequest {
  std::string method;
  std::string target;                // the raw request target
  std::vector<HeaderField> headers;  // in the order sent, names as spelled
  std::string body;
  std::string client_address;  // "127.0.0.1"
  int client_port = 0;
  bool tls = false;  // it came over HTTPS
};

// The reply to one: sent as it is, with Content-Length (and Connection) added.
struct HttpReply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<HeaderField> headers;
};

class HttpListener {
 public:
  using Handler = std::function<HttpReply(HttpRequest&)>;
  // Called once for every reply sent (a handler's and the listener's own refusals).
  using Logger = std::function<void(const AccessRecord&)>;

  HttpListener(const ServerOptions& options, Handler handler, Logger logger);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds and starts serving; throws std::runtime_error when the address
  // cannot be bound or the certificate and key cannot be used.
  void Start();
  // Stops accepting, closes connections that wait for a request, answers
  // those whose request is being handled, then returns.
  void Stop();
  int Port() const;
  bool Tls() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quorl::server

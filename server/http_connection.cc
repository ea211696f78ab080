/*
 * Accepts TCP or TLS connections, reads HTTP requests from them and writes back what the handler
 * returns. Start opens the listening socket and runs one thread per io_context; accepted
 * connections are dealt to the contexts in turn. Each Session then walks from idle through head,
 * body and busy to idle again or to closing, kept alive by the callbacks it has pending. The
 * counts and the session table in State are shared between threads under `mu`; a running session's
 * own fields are touched on its context's thread. Stop closes the acceptor, asks each session to
 * finish and joins the threads.
 */
#include "server/http_connection.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>

#include "quorl/frame/text.h"
#include "server/http_head.h"

namespace quorl::server {

namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr std::size_t kMaxRequestLine = 8192;  // longer: 414
constexpr std::size_t kMaxHead = 32768;        // longer: 431
constexpr std::size_t kReadSize = 16384;       // one read from a socket
constexpr std::size_t kKeptBuffer = 65536;     // a connection's buffer past this is released between requests
constexpr std::size_t kLingerBytes = 1 << 20;  // read and dropped at most after a refusal
constexpr int kMaxRefusing = 64;               // connections being refused at once; past it: closed at once
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

// to_string gives six decimals: "30.000000" is cut to "30." and then "30", and "2.500000" to
// "2.5".
std::string SecondsText(double s) {
  std::string text = std::to_string(s);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Whether a page's reply header may be sent as it is: a token name, no line
// breaks in the value, and none of the framing headers the layer writes.
bool SendableHeader(const std::string& name, const std::string& value) {
  if (name.empty() || value.find_first_of("\r\n") != std::string::npos) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7f || c == ':') return false;
  // Send sets these itself: the length from the body it holds, and Connection from its own choice
  // to keep or close. A second value from a page could contradict them.
  return !EqualsIgnoreCase(name, "Content-Length") && !EqualsIgnoreCase(name, "Transfer-Encoding") &&
         !EqualsIgnoreCase(name, "Connection");
}

class SessionBase {
 public:
  virtual ~SessionBase() = default;
  // Closes the connection now unless a request of it is being handled or
  // answered; such a one is closed once its reply is sent.
  virtual void StopWhenIdle() = 0;
};

}  // namespace

// Shared by the listener, the pending accept and every session, so it lives until the last of them
// is gone.
struct HttpListener::State : std::enable_shared_from_this<HttpListener::State> {
  ServerOptions options;
  Handler handler;
  Logger logger;

  // One io_context per worker, each run by its thread alone: a connection
  // stays on the context it was given, so its handlers need no strand and
  // wake no other thread.
  std::vector<std::unique_ptr<net::io_context>> contexts;
  // These keep each context's run from returning while it has no connections; Stop clears them.
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
  // Used only by Accept, which runs in Start before the threads exist and afterwards on the first
  // context, so it needs no lock.
  std::size_t next_context = 0;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<ssl::context> tls;
  std::vector<std::thread> threads;
  int port = 0;

  std::mutex mu;  // guards the members below
  bool stopping = false;
  int open = 0;
  int refusing = 0;
  std::map<std::string, int> per_client;
  // Weak, so the table keeps no session alive; the executor beside it lets Stop reach the session
  // on its own thread.
  std::map<std::uint64_t, std::pair<std::weak_ptr<SessionBase>, net::any_io_executor>> sessions;
  std::uint64_t next_id = 0;

  void Accept();
  void Accepted(tcp::socket socket);
  // Called from the session's destructor, so `mu` must not be held where the last reference to a
  // session may go. It undoes what Accepted counted: either `refusing`, or `open` and the
  // address's count, whose entry goes at zero so that the map does not grow with past clients.
  void Forget(std::uint64_t id, const std::string& address, bool counted) {
    std::lock_guard<std::mutex> lock(mu);
    sessions.erase(id);
    if (!counted) {
      --refusing;
      return;
    }
    --open;
    if (--per_client[address] <= 0) per_client.erase(address);
  }
};

namespace {

using State = HttpListener::State;

// One connection: reads requests one after another, hands each to the
// handler and writes its reply. All of it runs on the connection's strand.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  Session(std::shared_ptr<State> state, tcp::socket socket, std::uint64_t id, bool counted)
      : state_(std::move(state)),
        stream_(MakeStream(std::move(socket), *state_)),
        deadline_(stream_.get_executor()),
        id_(id),
        counted_(counted) {
    beast::error_code ec;
    auto peer = Lowest().socket().remote_endpoint(ec);
    if (!ec) {
      address_ = peer.address().to_string();
      port_ = peer.port();
    }
  }
  ~Session() override { state_->Forget(id_, address_, counted_); }

  static Stream MakeStream(tcp::socket socket, State& state) {
    if constexpr (kTls)
      return Stream(std::move(socket), *state.tls);
    else
      return Stream(std::move(socket));
  }

  const std::string& Address() const { return address_; }

  // Kept apart from the constructor because shared_from_this needs an owning pointer. Accepted
  // calls it on the accepting thread; the dispatch moves the work to the connection's own context.
  void Run() {
    net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
      if constexpr (kTls) {
        self->Lowest().expires_after(Seconds(self->HeadSeconds()));
        self->stream_.async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
          if (ec) return self->Close();
          self->Begin();
        });
      } else {
        self->Begin();
      }
    });
  }

  void StopWhenIdle() override {
    // Remembered for a busy session, whose write callback then shuts down instead of waiting for
    // another request.
    stop_ = true;
    if (phase_ != Phase::kBusy) Close();
  }

 private:
  // kBusy lasts from the whole request to the sent reply, refusals included; StopWhenIdle closes
  // at once in any other phase, and the body timer acts only in kBody.
  enum class Phase { kIdle, kHead, kBody, kBusy, kClosing };

  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }
  const ServerOptions& Options() const { return state_->options; }
  double HeadSeconds() const {
    // The head never gets longer than the whole request: with 10 s for heads and 5 s for requests
    // the limit is 5 s.
    return std::min(Options().head_timeout_seconds, Options().request_timeout_seconds);
  }

  void Begin() {
    // Answered without reading a request; over TLS the handshake has run, so the client can read
    // the reply.
    if (!counted_) {
      Refuse(503,
             "Service unavailable: too many connections are open (in all or from this address); try again "
             "later");
      return;
    }
    WaitForRequest();
  }

  // Between requests: a connection that sends nothing for the idle timeout
  // is closed.
  void WaitForRequest() {
    phase_ = Phase::kIdle;
    if (stop_) return Close();
    // Bytes already here belong to a request sent right behind the last one; waiting for more
    // could stall although it is complete.
    if (buffer_.size() > 0) return BeginRequest();
    Lowest().expires_after(Seconds(Options().keep_alive_seconds));
    stream_.async_read_some(buffer_.prepare(kReadSize),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->buffer_.commit(n);
                              if (ec) return self->Close();
                              self->BeginRequest();
                            });
  }

  void BeginRequest() {
    phase_ = Phase::kHead;
    // Both limits of the request count from here, not from each read, so a client sending a byte
    // at a time gains no time.
    start_ = Clock::now();
    Lowest().expires_at(start_ + Seconds(HeadSeconds()));
    ContinueHead();
  }

  std::string_view Buffered() const {
    auto data = buffer_.data();
    return std::string_view(static_cast<const char*>(data.data()), data.size());
  }

  void ContinueHead() {
    // Empty lines before a request line are ignored (RFC 9112 §2.2).
    std::string_view bytes = Buffered();
    std::size_t skip = 0;
    while (bytes.substr(skip, 2) == "\r\n") skip += 2;
    if (skip > 0) {
      buffer_.consume(skip);
      bytes = Buffered();
    }
    const std::size_t end = bytes.find("\r\n\r\n");
    // The size includes the blank line: "GET / HTTP/1.1" followed by two line ends has its mark at
    // 14 and a head of 18 bytes.
    if (end != std::string_view::npos) return OnHead(end + 4);
    const std::size_t line_end = bytes.find("\r\n");
    // An unfinished line counts with all bytes so far, so an endless one is refused without
    // waiting for its end.
    if ((line_end == std::string_view::npos ? bytes.size() : line_end) > kMaxRequestLine)
      return Refuse(414, "Request URL too long: the request line is over " + std::to_string(kMaxRequestLine) +
                             " bytes");
    if (bytes.size() > kMaxHead)
      return Refuse(
          431, "Request header fields too large: the head is over " + std::to_string(kMaxHead) + " bytes");
    stream_.async_read_some(buffer_.prepare(kReadSize),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->buffer_.commit(n);
                              // A head that did not arrive in time, or a
                              // client gone: closed without a reply.
                              if (ec) return self->Close();
                              self->ContinueHead();
                            });
  }

  void OnHead(std::size_t head_size) {
    const std::string_view head = Buffered().substr(0, head_size);
    RequestLine line = ReadRequestLine(head);
    record_ = AccessRecord{};
    record_.method = line.method;
    record_.target = line.target;
    // Any version text but "HTTP/1.0" is answered as 1.1; set before the checks, since their
    // refusals already use it.
    version_ = line.version == "HTTP/1.0" ? 10 : 11;
    // Checked again because a whole head can arrive in one read, which then never meets the check
    // in ContinueHead.
    if (head.find("\r\n") > kMaxRequestLine)
      return Refuse(414, "Request URL too long: the request line is over " + std::to_string(kMaxRequestLine) +
                             " bytes");
    if (auto fault = HeadFault(head)) return Refuse(400, *fault);

    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHead));
    parser_->body_limit(static_cast<std::uint64_t>(Options().max_body));
    // Stops the parser at the end of the head, so the method, length and Expect can be judged
    // before ReadBody takes the body.
    parser_->eager(false);
    beast::error_code ec;
    std::size_t used = parser_->put(net::buffer(head.data(), head.size()), ec);
    if (ec == http::error::body_limit)
      return Refuse(413, "Request too large: the body is over the server's limit of " +
                             std::to_string(Options().max_body) + " bytes");
    if (ec || !parser_->is_header_done())
      return Refuse(400, "Bad request: the request line or a header could not be read" +
                             (ec ? " (" + ec.message() + ")" : std::string()));
    // `head` looks into this buffer, so it is consumed only once the parser has taken its copy;
    // body bytes that came along stay for ReadBody.
    buffer_.consume(used);
    auto& req = parser_->get();
    if (req.method() != http::verb::get && req.method() != http::verb::post)
      return Refuse(405, "Method not allowed: the pages take GET and POST");
    if (auto length = parser_->content_length(); length && *length > Options().max_body)
      return Refuse(413, "Request too large: the body is over the server's limit of " +
                             std::to_string(Options().max_body) + " bytes");
    auto expect = req.find(http::field::expect);
    // The interim reply is sent only while the client may still be waiting for it: with body bytes
    // already buffered, or no body to come, it is left out.
    if (expect != req.end() && EqualsIgnoreCase(expect->value(), "100-continue") && !parser_->is_done() &&
        buffer_.size() == 0) {
      Lowest().expires_at(start_ + Seconds(Options().request_timeout_seconds));
      net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                       [self = this->shared_from_this()](beast::error_code write_ec, std::size_t) {
                         if (write_ec) return self->Close();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  // The body is read under the request's deadline; past it the request is
  // answered 408 (the stream's own timeout would close without a word).
  void ReadBody() {
    phase_ = Phase::kBody;
    if (parser_->is_done()) return Handle();
    // The stream's own limit is off so that `deadline_` alone ends the read; its cancel leaves the
    // socket open for the 408.
    Lowest().expires_never();
    timed_out_ = false;
    // Cancelling a timer cannot recall a wait whose callback is already queued; that callback
    // finds a newer number and does nothing.
    const std::uint64_t generation = ++generation_;
    deadline_.expires_at(start_ + Seconds(Options().request_timeout_seconds));
    deadline_.async_wait([self = this->shared_from_this(), generation](beast::error_code ec) {
      if (ec || generation != self->generation_ || self->phase_ != Phase::kBody) return;
      self->timed_out_ = true;
      beast::error_code ignored;
      // The read now ends with operation_aborted, which is why its callback tests `timed_out_`
      // before the error.
      self->Lowest().socket().cancel(ignored);
    });
    http::async_read(
        stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
          ++self->generation_;
          self->deadline_.cancel();
          if (self->timed_out_)
            return self->Refuse(408, "Request timeout: the request did not arrive whole within " +
                                         SecondsText(self->Options().request_timeout_seconds) + " seconds");
          if (ec == http::error::body_limit)
            return self->Refuse(413, "Request too large: the body is over the server's limit of " +
                                         std::to_string(self->Options().max_body) + " bytes");
          // The client ended the connection midway or the session was closed, so no reply is
          // tried.
          if (ec == http::error::end_of_stream || ec == net::error::eof ||
              ec == net::error::connection_reset || ec == net::error::operation_aborted)
            return self->Close();
          if (ec)
            return self->Refuse(400,
                                "Bad request: the request body could not be read (" + ec.message() + ")");
          self->Handle();
        });
  }

  // Runs the handler on this context's thread, so the other connections of the same context wait
  // until it returns. The parser is emptied and reset first, since the next request on the
  // connection needs a fresh one.
  void Handle() {
    phase_ = Phase::kBusy;
    handled_ = Clock::now();
    auto& req = parser_->get();
    HttpRequest request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    request.headers.reserve(8);
    // A header sent without a value says nothing (libcurl sends "Expect:"
    // to turn 100-continue off); pages see only those with one.
    for (const auto& field : req)
      if (!field.value().empty())
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = std::move(req.body());
    request.client_address = address_;
    request.client_port = port_;
    request.tls = kTls;
    // With keep_alive_max 3, the first two replies keep the connection and the third closes it; a
    // setting of 0 or less counts as 1.
    const bool keep = req.keep_alive() && !stop_ && ++served_ < std::max(1, Options().keep_alive_max);
    parser_.reset();
    record_.bytes_in = request.body.size();

    HttpReply reply;
    try {
      reply = state_->handler(request);
    } catch (const std::exception& e) {
      reply = HttpReply{500, kText, std::string("Internal server error: ") + e.what(), {}};
    }
    request = HttpRequest{};
    Send(std::move(reply), keep);
  }

  // Ends the connection after the reply, because the unread rest of the request would be taken for
  // the next one.
  void Refuse(int status, std::string text) {
    parser_.reset();
    handled_ = Clock::now();
    Send(HttpReply{status, kText, std::move(text), {}}, false);
  }

  // The reply and the log record are members because the asynchronous write uses them after this
  // returns; a session has one reply under way at a time.
  void Send(HttpReply reply, bool keep) {
    phase_ = Phase::kBusy;
    reply_ = {};
    reply_.version(version_);
    reply_.result(static_cast<unsigned>(reply.status));
    if (!reply.content_type.empty()) reply_.set(http::field::content_type, reply.content_type);
    for (auto& [name, value] : reply.headers)
      if (SendableHeader(name, value)) {
        // Replaces the type set above, so that one Content-Type is sent; other names are added, so
        // a repeated one such as Set-Cookie keeps both values.
        if (EqualsIgnoreCase(name, "Content-Type"))
          reply_.set(http::field::content_type, value);
        else
          reply_.insert(name, value);
      }
    reply_.keep_alive(keep);
    if (!keep) reply_.set(http::field::connection, "close");
    record_.peer = address_ + ":" + std::to_string(port_);
    record_.status = reply.status;
    record_.bytes_out = reply.body.size();
    if (state_->logger && reply.status >= 400) record_.reply_text = reply.body;
    reply_.body() = std::move(reply.body);
    // Sets Content-Length from the body, so the body must be in place by now.
    reply_.prepare_payload();
    Lowest().expires_after(Seconds(Options().request_timeout_seconds));
    http::async_write(
        stream_, reply_, [self = this->shared_from_this(), keep](beast::error_code ec, std::size_t) {
          self->record_.milliseconds =
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - self->handled_).count();
          if (self->state_->logger) self->state_->logger(self->record_);
          self->reply_ = {};
          if (ec) return self->Close();
          if (!keep || self->stop_) return self->Shutdown();
          if (self->buffer_.size() == 0 && self->buffer_.capacity() > kKeptBuffer)
            self->buffer_.shrink_to_fit();
          self->WaitForRequest();
        });
  }

  // A graceful close: no more is sent, and what the client still sends
  // (the rest of a refused request) is read and dropped for a moment, so
  // that the reply reaches it instead of a reset.
  void Shutdown() {
    phase_ = Phase::kClosing;
    if constexpr (kTls) {
      Lowest().expires_after(std::chrono::seconds(1));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->Close(); });
    } else {
      beast::error_code ignored;
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
      lingered_ = 0;
      Linger();
    }
  }

  // Each read gets a second of its own. The dropped bytes are counted: at 16384 a read, the 65th
  // full one passes the 1048576 limit.
  void Linger() {
    Lowest().expires_after(std::chrono::seconds(1));
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(kReadSize),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->lingered_ += n;
                              if (ec || self->lingered_ > kLingerBytes || self->stop_) return self->Close();
                              self->Linger();
                            });
  }

  // Closing ends pending operations with an error; their callbacks then let go of the session,
  // which is destroyed with the last of them. The new generation silences a body timer already
  // queued.
  void Close() {
    phase_ = Phase::kClosing;
    ++generation_;
    deadline_.cancel();
    beast::error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().close();
  }

  // Declared in this order because the stream is made with the state's TLS context and the timer
  // with the stream's executor.
  std::shared_ptr<State> state_;
  Stream stream_;
  net::steady_timer deadline_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> reply_;
  AccessRecord record_;
  std::string address_;
  int port_ = 0;
  std::uint64_t id_;
  bool counted_;
  Phase phase_ = Phase::kIdle;
  Clock::time_point start_, handled_;
  unsigned version_ = 11;
  int served_ = 0;
  bool stop_ = false;
  bool timed_out_ = false;
  std::uint64_t generation_ = 0;
  std::size_t lingered_ = 0;
};

}  // namespace

void HttpListener::State::Accept() {
  // Picked before the connection exists: with 2 workers, accepts go to contexts 0, 1, 0 and so on.
  net::io_context& target = *contexts[next_context++ % contexts.size()];
  acceptor->async_accept(target, [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    // Stop closes the acceptor on this same thread, so the test cannot race with it.
    if (ec == net::error::operation_aborted || !self->acceptor->is_open()) return;
    if (!ec) self->Accepted(std::move(socket));
    self->Accept();
  });
}

void HttpListener::State::Accepted(tcp::socket socket) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  auto peer = socket.remote_endpoint(ec);
  if (ec) return;
  const std::string address = peer.address().to_string();
  std::unique_lock<std::mutex> lock(mu);
  if (stopping) return;
  // `per_client[address]` makes an entry of 0 for a new address, which the branches below erase
  // again unless the connection is counted.
  const bool counted =
      open < options.max_connections && per_client[address] < options.max_connections_per_client;
  if (!counted && refusing >= kMaxRefusing) {
    if (per_client[address] == 0) per_client.erase(address);
    return;  // closed at once: even a refusal is past what is kept
  }
  if (counted) {
    ++open;
    ++per_client[address];
  } else {
    ++refusing;
    if (per_client[address] == 0) per_client.erase(address);
  }
  const std::uint64_t id = next_id++;
  auto executor = socket.get_executor();
  // Registered before it runs, and run (and let go of here) after the lock
  // is released: a session that ends takes the lock to leave the table.
  std::shared_ptr<SessionBase> session;
  std::function<void()> run;
  if (tls) {
    auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(shared_from_this(),
                                                                             std::move(socket), id, counted);
    run = [s] { s->Run(); };
    session = s;
  } else {
    auto s = std::make_shared<Session<beast::tcp_stream>>(shared_from_this(), std::move(socket), id, counted);
    run = [s] { s->Run(); };
    session = s;
  }
  sessions.emplace(id, std::make_pair(std::weak_ptr<SessionBase>(session), executor));
  lock.unlock();
  run();
}

HttpListener::HttpListener(const ServerOptions& options, Handler handler, Logger logger)
    : state_(std::make_shared<State>()) {
  state_->options = options;
  state_->handler = std::move(handler);
  state_->logger = std::move(logger);
}

HttpListener::~HttpListener() {
  // Stop throws only when memory runs out or a thread cannot be joined; a
  // destructor has no one to tell, and letting it escape would end the process.
  try {
    Stop();
  } catch (...) {
  }
}

// Does nothing when already started. The work is done on local objects, and State is filled in
// only after listen has succeeded, so a bad certificate, address or port leaves the listener as it
// was and Start may be called again.
void HttpListener::Start() {
  State& s = *state_;
  if (!s.contexts.empty()) return;
  const ServerOptions& options = s.options;
  const int workers = std::max(1, options.workers);
  std::vector<std::unique_ptr<net::io_context>> contexts;
  contexts.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) contexts.push_back(std::make_unique<net::io_context>(1));

  std::unique_ptr<ssl::context> tls;
  if (!options.tls_cert_file.empty() || !options.tls_key_file.empty()) {
    if (options.tls_cert_file.empty() || options.tls_key_file.empty())
      throw std::runtime_error("object server: TLS needs both a certificate and a key file");
    tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    beast::error_code ec;
    tls->use_certificate_chain_file(options.tls_cert_file, ec);
    if (ec)
      throw std::runtime_error("object server: cannot use the TLS certificate " + options.tls_cert_file +
                               ": " + ec.message());
    tls->use_private_key_file(options.tls_key_file, ssl::context::pem, ec);
    if (ec)
      throw std::runtime_error("object server: cannot use the TLS key " + options.tls_key_file + ": " +
                               ec.message());
  }

  const std::string where =
      options.bind + (options.port ? ":" + std::to_string(options.port) : std::string());
  beast::error_code ec;
  // make_address reads numeric addresses and resolves no names, so "localhost" is translated here.
  net::ip::address address =
      net::ip::make_address(options.bind == "localhost" ? "127.0.0.1" : options.bind, ec);
  if (ec) throw std::runtime_error("object server: cannot bind " + where + ": not an IP address");
  auto acceptor = std::make_unique<tcp::acceptor>(*contexts[0]);
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(options.port));
  // Puts the system's text in lower case to follow the colon: "Address already in use" ends as
  // "address already in use".
  auto fail = [&](const beast::error_code& e) {
    std::string reason = e.message();
    for (char& c : reason) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    throw std::runtime_error("object server: cannot bind " + where + ": " + reason);
  };
  if (acceptor->open(endpoint.protocol(), ec); ec) fail(ec);
  acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (acceptor->bind(endpoint, ec); ec) fail(ec);
  if (acceptor->listen(net::socket_base::max_listen_connections, ec); ec) fail(ec);

  // With port 0 the system picks one, so the number is read back from the socket.
  s.port = acceptor->local_endpoint().port();
  s.contexts = std::move(contexts);
  for (auto& context : s.contexts) s.guards.push_back(net::make_work_guard(*context));
  s.acceptor = std::move(acceptor);
  s.tls = std::move(tls);
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.stopping = false;
  }
  s.Accept();
  for (auto& context : s.contexts) s.threads.emplace_back([ioc = context.get()] { ioc->run(); });
}

// Lets replies under way finish, then ends all threads; afterwards Start may open the listener
// again. It must not be called from a handler, whose thread would have to join itself.
void HttpListener::Stop() {
  State& s = *state_;
  if (s.contexts.empty()) return;
  std::vector<std::pair<std::weak_ptr<SessionBase>, net::any_io_executor>> sessions;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // Set under the same lock as the copy: a connection registered before is in the list, and one
    // accepted later sees `stopping` and is dropped.
    s.stopping = true;
    for (auto& [id, entry] : s.sessions) sessions.push_back(entry);
  }
  // An acceptor must not be used by two threads at once, so it is closed on the thread that
  // accepts.
  net::post(s.acceptor->get_executor(), [acceptor = s.acceptor.get()] {
    beast::error_code ignored;
    acceptor->close(ignored);
  });
  for (auto& [weak, executor] : sessions)
    net::post(executor, [weak = weak] {
      if (auto session = weak.lock()) session->StopWhenIdle();
    });
  // With the acceptor closed and every connection ended, each context runs
  // out of work and its thread returns.
  s.guards.clear();
  for (auto& t : s.threads) t.join();
  s.threads.clear();
  s.acceptor.reset();
  // Destroying a context drops the callbacks it still holds and may end sessions, whose Forget
  // takes `mu`; it must not be held here.
  s.contexts.clear();
  s.tls.reset();
  s.port = 0;
}

int HttpListener::Port() const { return state_->port; }

// Goes by the settings, so it answers the same before Start and after Stop.
bool HttpListener::Tls() const {
  return !state_->options.tls_cert_file.empty() && !state_->options.tls_key_file.empty();
}

}  // namespace quorl::server

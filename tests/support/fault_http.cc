/*
 * Carries out HTTP exchanges for a test and spoils the ones it has armed. Arm adds to a list that
 * Exchange walks under the same mutex, counting the request for each entry whose text its URL
 * holds. The first entry to reach its number is copied out and decides how the request is handled,
 * after the lock is released, so a slow exchange holds up no other caller. The refusing address is
 * fixed once, when the object is built.
 */
#include "support/fault_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "frame/error_text.h"
#include "quorl/frame/error.h"

namespace platform = quorl::platform;

namespace {

// A port on 127.0.0.1 that was free a moment ago; nothing listens on it.
std::string RefusingBase() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Binding to port 0 lets the system pick a free port, and getsockname reads back which one it
  // was.
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    addr.sin_port = htons(9);  // discard: closed on a test machine
  if (s >= 0) ::close(s);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

// `url` with its scheme and host replaced by `base`.
std::string Rebased(const std::string& url, const std::string& base) {
  const std::size_t scheme = url.find("://");
  // The search starts past "://", whose own slashes would match first; a URL without a path gets
  // "/".
  const std::size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
  return base + (path == std::string::npos ? "/" : url.substr(path));
}

}  // namespace

FaultHttp::FaultHttp() : refusing_(RefusingBase()) {}

void FaultHttp::Arm(Fault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  armed_.push_back(Armed{std::move(fault)});
}

int FaultHttp::Fired() const {
  std::lock_guard<std::mutex> lock(mu_);
  return fired_;
}

platform::HttpReply FaultHttp::Exchange(const platform::HttpRequest& request) {
  std::optional<Fault> fault;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (Armed& a : armed_) {
      if (!a.fault.url_part.empty() && request.url.find(a.fault.url_part) == std::string::npos) continue;
      // Counting goes on after a fault is chosen: of two entries due on the same exchange, the one
      // armed first is carried out and the other has used up its turn.
      if (++a.seen == a.fault.nth && !fault) {
        fault = a.fault;
        ++fired_;
      }
    }
  }
  if (!fault) return real_->Exchange(request);
  switch (fault->kind) {
    case Kind::kRefuse: {
      const std::string refused = Rebased(request.url, refusing_);
      try {
        return real_->Exchange(
            platform::HttpRequest{refused, request.body, request.headers, request.credentials});
      } catch (const quorl::Error& e) {
        // The error names the URL the library asked for, as a refusal there would.
        std::string text = e.Description();
        const std::string shown = quorl::frame::QuoteUrl(refused);
        if (auto at = text.find(shown); at != std::string::npos)
          text.replace(at, shown.size(), quorl::frame::QuoteUrl(request.url));
        quorl::Raise(e.Number(), e.Source(), text);
      }
    }
    case Kind::kAnswer: {
      platform::HttpReply reply;
      reply.status = fault->status;
      reply.text = fault->text;
      return reply;
    }
    case Kind::kCutShort: {
      platform::HttpReply reply = real_->Exchange(request);
      // The check matters because resize would pad a shorter body with zero bytes.
      if (reply.text.size() > fault->keep) reply.text.resize(fault->keep);
      return reply;
    }
  }
  return real_->Exchange(request);
}

// RawHttp: a plain TCP connection to a server on 127.0.0.1, for requests no
// HTTP client would send and for reading replies byte for byte. Reads wait
// at most `read_timeout_seconds`, so a server that never answers fails the
// test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

// One reply as read off the wire.
struct RawHttpReply {
  int status = 0;  // 0: no reply arrived
  std::string head;
  std::string body;
  // The value of header `name` (exact spelling as the server sends it), or "".
  std::string Header(const std::string& name) const {
    const std::string key = "\r\n" + name + ": ";
    const std::size_t at = head.find(key);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
  }
};

class RawHttp {
 public:
  explicit RawHttp(int port, int read_timeout_seconds = 5) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{read_timeout_seconds, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd_);
      throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
  }
  ~RawHttp() { close(fd_); }
  RawHttp(const RawHttp&) = delete;
  RawHttp& operator=(const RawHttp&) = delete;

  // Sends all of `bytes` (or as much as the server takes before it closes).
  void Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  // The next reply: its head and as many body bytes as its Content-Length
  // says. Bytes past it stay for the next call.
  RawHttpReply Read() {
    RawHttpReply reply;
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return reply;
    reply.head = pending_.substr(0, end);
    if (reply.head.rfind("HTTP/1.", 0) == 0 && reply.head.size() >= 12)
      reply.status = std::atoi(reply.head.c_str() + 9);
    const std::string length = reply.Header("Content-Length");
    const std::size_t size = length.empty() ? 0 : std::stoul(length);
    while (pending_.size() < end + 4 + size)
      if (!Fill()) break;
    reply.body = pending_.substr(end + 4, size);
    pending_.erase(0, std::min(pending_.size(), end + 4 + size));
    return reply;
  }

  // True when the server closed the connection with nothing more to read
  // (within the read timeout).
  bool ClosedByServer() {
    if (!pending_.empty()) return false;
    char c;
    return recv(fd_, &c, 1, 0) == 0;
  }

  int fd() const { return fd_; }

 private:
  bool Fill() {
    char buf[16384];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string pending_;
};

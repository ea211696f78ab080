// FaultHttp: the real HTTP transport with faults that a test arms for chosen
// exchanges, so that what the library does when an exchange fails is tested
// against the real server on 127.0.0.1 for every exchange but the failing
// one. An exchange counts towards a fault when its URL holds the fault's
// text; the fault takes the nth of those. Its kinds:
//   - kRefuse: the exchange goes to a port on 127.0.0.1 where nothing
//     listens, so the real transport meets a refused connection (its error
//     names the URL the library asked for);
//   - kAnswer: answered with `status` and `text` in the server's place,
//     nothing reaching the server (a server that fails before it acts);
//   - kCutShort: carried out by the real server, then the reply's body cut
//     to its first `keep` bytes (a transfer that broke off).
// Install it with platform::ScopedHttpTransport.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/http_client.h"

class FaultHttp : public quorl::platform::HttpTransport {
 public:
  enum class Kind { kRefuse, kAnswer, kCutShort };
  struct Fault {
    Kind kind;
    int nth;               // counted from 1
    std::string url_part;  // "": every exchange counts
    long status;           // kAnswer
    std::string text;      // kAnswer
    std::size_t keep;      // kCutShort
  };
  static Fault Refuse(int nth, std::string url_part) {
    return {Kind::kRefuse, nth, std::move(url_part), 0, "", 0};
  }
  static Fault Answer(int nth, std::string url_part, long status, std::string text) {
    return {Kind::kAnswer, nth, std::move(url_part), status, std::move(text), 0};
  }
  static Fault CutShort(int nth, std::string url_part, std::size_t keep) {
    return {Kind::kCutShort, nth, std::move(url_part), 0, "", keep};
  }

  FaultHttp();
  explicit FaultHttp(Fault fault) : FaultHttp() { Arm(std::move(fault)); }

  void Arm(Fault fault);
  // How many exchanges a fault took so far.
  int Fired() const;

  quorl::platform::HttpReply Exchange(const quorl::platform::HttpRequest& request) override;

 private:
  struct Armed {
    Fault fault;
    int seen = 0;
  };
  std::shared_ptr<quorl::platform::HttpTransport> real_ = quorl::platform::CurlTransport();
  std::string refusing_;  // "http://127.0.0.1:<a port where nothing listens>"
  mutable std::mutex mu_;
  std::vector<Armed> armed_;
  int fired_ = 0;
};

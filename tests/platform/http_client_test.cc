/*
 * Checks the HTTP client's GET and POST: what they send, what they return and how they fail. Most
 * tests talk to the loopback object server and inspect its recorded requests. RawCapture shows the
 * bytes themselves where the server's parsing would hide a detail, and ports without a listener
 * provoke connection errors. The client reuses a connection within a thread, so several tests make
 * requests in sequence to show that nothing but the connection is carried over.
 */
#include "platform/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <set>
#include <string>
#include <thread>

#include "quorl/frame/error.h"
#include "quorl/platform/settings.h"
#include "support/loopback_server.h"

namespace {

using quorl::platform::HttpGet;
using quorl::platform::HttpPost;
using quorl::server::PageRequest;
using quorl::server::RecordedRequest;
using quorl::server::ScriptedReply;

// Header names libcurl itself puts on a request; anything else must come
// from the caller. (The object server does not see the empty Expect: httplib
// drops headers without a value; RawCapture below checks it on the wire.)
const std::set<std::string> kTransportHeaders = {"host", "accept", "content-length"};

std::string Lower(std::string s) {
  // tolower is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool HasHeader(const RecordedRequest& r, const std::string& name) {
  for (const auto& h : r.headers)
    if (Lower(h.first) == Lower(name)) return true;
  return false;
}

// The filter ignores case, but names are returned as they were sent, so the expected sets must
// match their spelling.
std::set<std::string> ExtraHeaders(const RecordedRequest& r) {
  std::set<std::string> extra;
  for (const auto& h : r.headers)
    if (kTransportHeaders.count(Lower(h.first)) == 0) extra.insert(h.first);
  return extra;
}

// A local port that nothing listens on: bound once, then released.
int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reports. The socket never
  // listens, so a connection to that port is refused.
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Accepts one connection on 127.0.0.1, keeps the request exactly as it
// arrived and answers "ok". The object server parses headers before anyone
// sees them; this shows the bytes on the wire.
class RawCapture {
 public:
  RawCapture() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns, even if accept() has not been reached.
    listen(listener_, 1);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: the listener is closed only after the thread using it has ended.
  ~RawCapture() {
    shutdown(listener_, SHUT_RDWR);  // wakes accept() when no client came
    Finish();
    close(listener_);
  }

  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  int Port() const { return port_; }
  // The request's header lines, without the request line.
  std::multiset<std::string> HeaderLines() {
    Finish();
    // A multiset ignores the order of the headers but still reveals one that was sent twice.
    std::multiset<std::string> lines;
    size_t start = raw_.find("\r\n") + 2;
    size_t end = raw_.find("\r\n\r\n");
    // For "P\r\nA: 1\r\n\r\n", start is 3 and end is 7. The line "A: 1" is taken, start moves to 9
    // and the loop ends.
    while (start < end) {
      size_t eol = raw_.find("\r\n", start);
      lines.insert(raw_.substr(start, eol - start));
      start = eol + 2;
    }
    return lines;
  }
  std::string RequestLine() {
    Finish();
    return raw_.substr(0, raw_.find("\r\n"));
  }
  std::string Body() {
    Finish();
    return raw_.substr(raw_.find("\r\n\r\n") + 4);
  }

 private:
  // Waits until the request has been answered.
  void Finish() {
    // raw_ has no lock, so the accessors must join the thread before reading it. The joinable()
    // test lets several of them be called in turn. Without a request the join would block, so call
    // them only after sending one.
    if (thread_.joinable()) thread_.join();
  }

  void Serve() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    char buf[4096];
    size_t head_end = std::string::npos;
    size_t wanted = 0;
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      raw_.append(buf, static_cast<size_t>(n));
      // The headers may arrive in several pieces, so the search runs over everything received
      // until their end is found. The length counts only when it stands before that point; without
      // one, no body is expected.
      if (head_end == std::string::npos && (head_end = raw_.find("\r\n\r\n")) != std::string::npos) {
        size_t cl = raw_.find("Content-Length: ");
        wanted = cl < head_end ? std::stoul(raw_.substr(cl + 16)) : 0;
      }
      // The client keeps its side open while it waits for the reply, so reading has to stop at the
      // announced length and not at the end of the stream.
      if (head_end != std::string::npos && raw_.size() >= head_end + 4 + wanted) break;
    }
    const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    // MSG_NOSIGNAL turns a connection closed by the client into an error return, where SIGPIPE
    // would end the test program. The size leaves out the terminating zero.
    send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
    close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::string raw_;
  std::thread thread_;
};

// Checks that `call` raises the failed-request error and that its description
// names `url`.
template <typename F>
void ExpectRequestFailure(F call, const std::string& url) {
  try {
    call();
    ADD_FAILURE() << "no error raised for " << url;
  } catch (const quorl::Error& e) {
    EXPECT_EQ(e.Number(), quorl::errc::kHttpRequestFailed);
    EXPECT_EQ(e.Source(), "Quorl");
    // rfind with position 0 tests only the beginning, because the text after the URL depends on
    // the cause.
    EXPECT_EQ(e.Description().rfind("The HTTP request could not be carried out: " + url + ": ", 0), 0u)
        << e.Description();
  }
}

class HttpClientTest : public LoopbackServerTest {
 protected:
  void SetUp() override {
    // The base class must set up first, since the next line already uses its server.
    LoopbackServerTest::SetUp();
    server().AddPage("Echo.asp", [](const PageRequest& r) { return ScriptedReply{r.body, 200}; });
  }
};

TEST_F(HttpClientTest, PostSendsBodyAndOnlyTheGivenHeaders) {
  const std::string body = "<exam><title>Final</title></exam>";
  auto reply = HttpPost(Url("app/Echo.asp?x=1"), body, {{"Content-Type", "text/xml"}, {"X-Trace", "abc"}});

  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.text, body);
  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/app/Echo.asp?x=1");
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.Header("Content-Type"), "text/xml");
  EXPECT_EQ(r.Header("X-Trace"), "abc");
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(body.size()));
  // Comparing the whole set also catches headers that nobody asked for, such as a user agent.
  EXPECT_EQ(ExtraHeaders(r), (std::set<std::string>{"Content-Type", "X-Trace"}));
}

// libcurl adds a form Content-Type to a POST by default, and "Expect: 100-continue" to large ones,
// so both must be suppressed. A header with an empty value needs special handling too, since
// libcurl takes "Name:" as a request to remove it; "X-Empty:" must still reach the wire.
TEST(HttpClientWireTest, PostSendsAnEmptyExpectAndNoHeaderOfItsOwn) {
  struct Case {
    std::string body;
    quorl::platform::HttpHeaders headers;
    std::multiset<std::string> extra_lines;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"<a/>", {}, {}},
      {"<a/>", {{"Content-Type", "text/xml"}, {"X-Empty", ""}}, {"Content-Type: text/xml", "X-Empty:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " with " + std::to_string(c.headers.size()) + " headers");
    // Each capture serves a single connection, so every case needs a new one.
    RawCapture capture;
    auto reply = HttpPost(capture.Url("/app/Save.asp?a=1"), c.body, c.headers);

    EXPECT_EQ(reply.text, "ok");
    EXPECT_EQ(capture.RequestLine(), "POST /app/Save.asp?a=1 HTTP/1.1");
    std::multiset<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(capture.Port()), "Accept: */*",
                                           "Expect:", "Content-Length: " + std::to_string(c.body.size())};
    expected.insert(c.extra_lines.begin(), c.extra_lines.end());
    EXPECT_EQ(capture.HeaderLines(), expected);
    EXPECT_EQ(capture.Body(), c.body);
  }
}

TEST_F(HttpClientTest, PostWithoutBodyIsAnEmptyPostWithNoContentType) {
  auto reply = HttpPost(Url("LoginKey.asp"));

  EXPECT_EQ(reply.status, 200);
  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].Header("Content-Length"), "0");
  EXPECT_FALSE(HasHeader(requests[0], "Content-Type"));
  EXPECT_TRUE(ExtraHeaders(requests[0]).empty());
}

// An error status is an ordinary reply, and deciding what 404 means is left to the caller. Only a
// request that cannot be carried out raises.
TEST_F(HttpClientTest, GetReportsStatusAndTextWithoutJudgingThem) {
  server().ScriptReply("no such thing", 404);
  auto reply = HttpGet(Url("Anything.asp"), {{"X-Trace", "1"}});

  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.text, "no such thing");
  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_FALSE(HasHeader(requests[0], "Expect"));
  EXPECT_EQ(ExtraHeaders(requests[0]), (std::set<std::string>{"X-Trace"}));
}

TEST_F(HttpClientTest, LargeBinaryBodiesArriveWhole) {
  // Large enough that libcurl would otherwise wait for "100 Continue".
  std::string body(3 * 1024 * 1024, 'x');
  // Scatters varied bytes through the body: offset 0 becomes a zero byte and offset 997 becomes
  // 229. Code that treated the body as a C string would cut it short.
  for (size_t i = 0; i < body.size(); i += 997) body[i] = static_cast<char>(i % 256);

  auto reply = HttpPost(Url("Echo.asp"), body);

  EXPECT_EQ(reply.status, 200);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of data.
  EXPECT_TRUE(reply.text == body) << "reply of " << reply.text.size() << " bytes differs";
}

// The first POST sets a body and headers, which the GET and the empty POST after it must not
// inherit.
TEST_F(HttpClientTest, NothingCarriesOverToTheNextRequestOnTheSameThread) {
  HttpPost(Url("Echo.asp"), "first body", {{"Content-Type", "text/xml"}, {"X-Once", "1"}});
  auto reply = HttpGet(Url("Echo.asp"));
  HttpPost(Url("Echo.asp"));

  EXPECT_EQ(reply.text, "");
  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].body, "");
  EXPECT_TRUE(ExtraHeaders(requests[1]).empty());
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].body, "");
  EXPECT_TRUE(ExtraHeaders(requests[2]).empty());
}

TEST_F(HttpClientTest, RequestsOfOneThreadShareAConnection) {
  HttpPost(Url("Echo.asp"), "a");
  HttpPost(Url("Echo.asp"), "b");

  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  // An equal client port means that both requests used the same TCP connection.
  EXPECT_EQ(requests[0].client_port, requests[1].client_port);
}

TEST_F(HttpClientTest, EachThreadHasItsOwnWorkingHandle) {
  auto work = [this](const std::string& tag) {
    std::string texts;
    for (int i = 0; i < 3; ++i) texts += HttpPost(Url("Echo.asp"), tag).text;
    return texts;
  };
  // launch::async forces real threads; a deferred call would run on the thread that calls get().
  auto first = std::async(std::launch::async, work, "1");
  auto second = std::async(std::launch::async, work, "2");

  EXPECT_EQ(first.get(), "111");
  EXPECT_EQ(second.get(), "222");
  EXPECT_EQ(work("m"), "mmm");
  // Three calls from each of three threads, the test's own included.
  EXPECT_EQ(server().Requests().size(), 9u);
}

TEST(HttpClientFailureTest, RefusedConnectionRaisesNamingTheUrl) {
  const std::string url =
      "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/LoadLorvixObject.asp?ObjName=Exam";
  ExpectRequestFailure([&] { HttpPost(url); }, url);
  ExpectRequestFailure([&] { HttpGet(url); }, url);
}

TEST(HttpClientFailureTest, MalformedOrForeignUrlRaises) {
  // libcurl itself knows the file and ftp schemes, so these rows check that the client accepts
  // only HTTP addresses and reports the rest with the same error.
  for (const std::string url :
       {"http://[::1/x.asp", "http://", "not a url", "file:///etc/passwd", "ftp://127.0.0.1/x.xml"}) {
    SCOPED_TRACE(url);
    ExpectRequestFailure([&] { HttpPost(url, "body"); }, url);
  }
}

TEST(HttpClientFailureTest, ErrorHidesTheLoginPairAndKeysAndStaysShort) {
  const std::string base = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
  // The bytes E2 80 A6 are an ellipsis in UTF-8. It replaces the values of the login pair and of
  // "key", while ordinary parameters such as ObjName and x remain readable.
  const std::string shown =
      base + "LoadLorvixObject.asp?ObjName=Exam&LoginKey=\xE2\x80\xA6&LoginValue=\xE2\x80\xA6";
  ExpectRequestFailure(
      [&] { HttpPost(base + "LoadLorvixObject.asp?ObjName=Exam&LoginKey=K1&LoginValue=0123abcd"); }, shown);
  ExpectRequestFailure([&] { HttpGet(base + "c.asp?key=secret1&x=1"); }, base + "c.asp?key=\xE2\x80\xA6&x=1");

  const std::string long_url = base + "x.asp?FileName=" + std::string(100000, 'a');
  try {
    HttpPost(long_url);
    FAIL() << "no error";
  } catch (const quorl::Error& e) {
    // The URL alone has over 100,000 characters, so the description must cut it, and the ellipsis
    // marks the cut.
    EXPECT_LT(e.Description().size(), 400u);
    EXPECT_NE(e.Description().find("\xE2\x80\xA6"), std::string::npos);
  }
}

TEST_F(HttpClientTest, TextsUnfitForTheRequestLineAreSentPercentEncoded) {
  HttpPost(server().BaseUrl() + "p.asp?a=b c&k=key\r\n&n=\xC3\xA9&e=%20");
  auto r = server().Requests();
  ASSERT_EQ(r.size(), 1u);
  // A space becomes %20, the line break becomes %0D%0A and so cannot end the request line, and the
  // two bytes of the accented letter are encoded one by one. The existing %20 stays and does not
  // turn into %2520.
  EXPECT_EQ(r[0].target, "/p.asp?a=b%20c&k=key%0D%0A&n=%C3%A9&e=%20");
}

TEST_F(HttpClientTest, TotalTimeoutComesFromTheSettings) {
  const std::string old_timeout = quorl::settings::Get("http.timeout_ms");
  quorl::settings::Set("http.timeout_ms", "150");
  // The page holds its reply until the test has seen the client give up.
  std::promise<void> release;
  // A shared_future can be copied into the page's handler, while the promise stays with the test.
  std::shared_future<void> released = release.get_future().share();
  server().AddPage("Stall.asp", [released](const PageRequest&) {
    released.wait();
    return ScriptedReply{"late", 200};
  });
  const std::string url = Url("Stall.asp");

  try {
    HttpPost(url);
    ADD_FAILURE() << "the stalled request did not time out";
  } catch (const quorl::Error& e) {
    EXPECT_EQ(e.Number(), quorl::errc::kHttpRequestFailed);
    EXPECT_NE(e.Description().find(url + ": "), std::string::npos) << e.Description();
    EXPECT_NE(e.Description().find("timed out"), std::string::npos) << e.Description();
  }
  // Without this the handler would stay blocked in wait().
  release.set_value();
  // The settings are shared with the tests that follow, so the former value is put back.
  quorl::settings::Set("http.timeout_ms", old_timeout);

  // The same thread must be able to make a normal request after a timeout.
  EXPECT_EQ(HttpPost(Url("Echo.asp"), "again").text, "again");
}

}  // namespace

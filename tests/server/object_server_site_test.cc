// The object server as a site runs it: refusals with a text, limits, login,
// slow clients, keep-alive, bounded state and the access log, all through
// real HTTP on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"
#include "quorl/platform/clock.h"
#include "quorl/store/security.h"
#include "server/object_server.h"
#include "server/pages.h"
#include "support/server_site.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quorl::platform::HttpPost;
using quorl::server::LogMode;
using quorl::server::ObjectServer;
using quorl::server::ServerOptions;

#ifndef QUORL_DATABASE_STORE_TESTS
// A plain TCP connection to the server, for requests no HTTP client would
// send. Reads wait at most five seconds, so a server that never answers
// fails the test instead of hanging it.
class RawConnection {
 public:
  // Connects inside the constructor, so a caller that gets an object can send at once. The receive
  // timeout makes a blocked recv return -1 after five seconds. ReadReply then hands back what it
  // has, and ClosedByServer answers false.
  explicit RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect");
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void Send(const std::string& bytes) {
    size_t sent = 0;
    // One send may take only part of the bytes, so the loop goes on from where the last one
    // stopped. MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
    // SIGPIPE would end the whole test process.
    while (sent < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the server may refuse before reading everything
      sent += static_cast<size_t>(n);
    }
  }
  // One reply: its head and as much body as its Content-Length says (or
  // whatever arrives before the server closes or the read times out).
  std::string ReadReply() {
    std::string out;
    char buf[4096];
    for (;;) {
      size_t end = out.find("\r\n\r\n");
      if (end != std::string::npos) {
        // The test cl < end keeps the same words inside a body from being taken for the header.
        // The name with its colon and space is 16 characters long, and the 4 is the blank line
        // after the head. With end at 100 and a length of 12, the reply is complete at 116 bytes.
        size_t cl = out.find("Content-Length: ");
        if (cl != std::string::npos && cl < end &&
            out.size() >= end + 4 + std::stoul(out.substr(cl + 16, out.find("\r\n", cl) - cl - 16)))
          return out;
      }
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      // Zero means the server closed and -1 means a timeout or an error. Both end the read with
      // the partial text, so a caller sees a short or empty reply and no exception.
      if (n <= 0) return out;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  // True when the server closed the connection (within the read timeout).
  bool ClosedByServer() {
    char c;
    // Only an orderly close gives 0. A timeout gives -1 and a waiting byte gives 1, so unread
    // reply data also counts as not closed, and that byte is consumed.
    return recv(fd_, &c, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
};

struct RawReply {
  // Stays 0 when the text that came back doesn't begin with an HTTP/1.1 status line, for example
  // when nothing arrived.
  int status = 0;
  std::string content_type;
  std::string body;
};

RawReply Exchange(int port, const std::string& request) {
  RawConnection conn(port);
  conn.Send(request);
  std::string text = conn.ReadReply();
  RawReply reply;
  // The prefix is nine characters, so the three digits of the code start at index 9: "HTTP/1.1 404
  // Not Found" gives 404.
  if (text.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::stoi(text.substr(9, 3));
  size_t end = text.find("\r\n\r\n");
  std::string head = text.substr(0, end);
  size_t ct = head.find("Content-Type: ");
  // The head was cut before its final line break, so a Content-Type in last place has no "\r\n"
  // after it. The find then gives npos, the count becomes huge, and substr stops at the end of the
  // head, which is still the right value.
  if (ct != std::string::npos) reply.content_type = head.substr(ct + 14, head.find("\r\n", ct) - ct - 14);
  if (end != std::string::npos) reply.body = text.substr(end + 4);
  return reply;
}

#endif

// The server over a store of the test's kind (support/server_site.h). The
// cases of the HTTP layer alone (framing, limits, connections, the log) and
// of the login keys' own table run over the folder store only.
class SiteServerTest : public StoreSiteTest {
 protected:
  ObjectServer& Start(ServerOptions options = {}) {
    // Replaces any sink the caller set, so Log sees every line of the server started here. The
    // lock is needed because a line can be written while the test thread is reading log_. The sink
    // holds a pointer to this fixture.
    options.log_sink = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(log_mu_);
      log_.push_back(line);
    };
    return site().Start(std::move(options));
  }
  std::string Url(const std::string& rest) const { return site().Url(rest); }
  // The name goes into the query unescaped, so it must be plain URL text. Tests also append
  // further parameters to the result, such as "&LoginKey=...".
  std::string SaveUrl(const std::string& name) const {
    return Url("SaveLorvixObject.asp?ObjName=Exam&FileName=" + name);
  }
  std::string LoadUrl(const std::string& name) const {
    return Url("LoadLorvixObject.asp?ObjName=Exam&FileName=" + name);
  }
  // The log lines so far. The line of a request is written just after its
  // reply was sent, so the client may see the reply first: with `wait_for`,
  // waits (five seconds at most) until that many lines are there.
  std::vector<std::string> Log(size_t wait_for = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(log_mu_);
        // With the default of 0 the first pass returns at once. After the deadline it returns
        // whatever is there, so callers check the size before they index. The copy is made under
        // the lock.
        if (log_.size() >= wait_for || std::chrono::steady_clock::now() > deadline) return log_;
      }
      // Runs after the inner block has released the mutex, so the sink can add its line between
      // two looks.
      std::this_thread::yield();
    }
  }

  std::mutex log_mu_;
  std::vector<std::string> log_;
};

#ifndef QUORL_DATABASE_STORE_TESTS
TEST_P(SiteServerTest, EveryRefusalCarriesAPlainTextNamingTheProblem) {
  ServerOptions options;
  options.max_body = 4096;
  ObjectServer& server = Start(options);
  // A page that throws is the way to provoke the 500 case below; the text of the exception must
  // turn up in the reply.
  server.AddPage("Broken.asp", [](const quorl::server::PageRequest&) -> quorl::server::ScriptedReply {
    throw std::runtime_error("disk on fire");
  });
  // Connection: close makes the end of the reply visible to ReadReply even without a length. The
  // string ends after one header line, so each case adds its own headers and then the empty line
  // that ends the head.
  const std::string host = "Host: 127.0.0.1\r\nConnection: close\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
    const char* mentions;
  };
  // The sizes are picked against max_body: 5000 and 9000 are both over 4096. The form-typed one is
  // also over the 8 KB that httplib itself allows such bodies, so the two limits have to give the
  // same kind of refusal.
  const Case cases[] = {
      {"unreadable request line", "NONSENSE\r\n\r\n", 400, "Bad request"},
      {"unknown page", "GET /Nothing.asp HTTP/1.1\r\n" + host + "\r\n", 404, "Nothing.asp"},
      {"body over the limit",
       "POST /SaveLorvixObject.asp?FileName=a.xml HTTP/1.1\r\n" + host + "Content-Length: 5000\r\n\r\n" +
           std::string(5000, 'x'),
       413, "too large"},
      {"form-typed body over the limit",
       "POST /SaveLorvixObject.asp?FileName=a.xml HTTP/1.1\r\n" + host +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 9000\r\n\r\n" +
           std::string(9000, 'x'),
       413, "too large"},
      {"URL too long",
       "GET /LoadLorvixObject.asp?FileName=" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414,
       "too long"},
      {"page that fails", "GET /Broken.asp HTTP/1.1\r\n" + host + "\r\n", 500, "disk on fire"},
      {"save that is not XML",
       "POST /SaveLorvixObject.asp?FileName=a.xml HTTP/1.1\r\n" + host + "Content-Length: 7\r\n\r\ngarbage",
       400, "not well-formed XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawReply reply = Exchange(server.Port(), c.request);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body.find(c.mentions), std::string::npos) << reply.body;
    EXPECT_EQ(reply.content_type.rfind("text/plain", 0), 0u) << reply.content_type;
  }
  // Three of the cases try to save a.xml, two too large and one malformed. None may leave a file
  // behind.
  EXPECT_FALSE(fs::exists(server.Root() / "a.xml"));
}

TEST_P(SiteServerTest, ARawQuestionMarkInTheQueryIsRefusedWithAPlainText) {
  ObjectServer& server = Start();
  // With the document in place, a server that dropped the "?x" would answer "<a/>", so the refusal
  // can't be mistaken for a missing document.
  site().Seed("a.xml", "<a/>");
  RawReply raw = Exchange(server.Port(),
                          "GET /LoadLorvixObject.asp?ObjName=Exam&FileName=a.xml?x HTTP/1.1\r\n"
                          "Host: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(raw.status, 400);
  EXPECT_NE(raw.body.find("Bad request"), std::string::npos) << raw.body;
  EXPECT_EQ(raw.content_type.rfind("text/plain", 0), 0u) << raw.content_type;
  // The same through the library's client, which sends the '?' as it is.
  auto reply = HttpPost(Url("LoadLorvixObject.asp?ObjName=Exam&FileName=a.xml?x"));
  EXPECT_EQ(reply.status, 400);
  EXPECT_NE(reply.text, "");
  EXPECT_NE(reply.text, "<a/>");
}
#endif

TEST_P(SiteServerTest, ABrokenSaveNeverReplacesAGoodDocument) {
  Start();
  // An empty reply text is how a save reports success; a refusal carries a message.
  ASSERT_EQ(HttpPost(SaveUrl("good.xml"), "<exam><title>Good</title></exam>").text, "");
  // The four bodies are empty, cut off in the middle, without any markup, and closed by the wrong
  // tag. Each is sent over the same good document, whose exact text is compared at the end.
  for (const char* body : {"", "<exam><title>cut", "not xml at all", "<a></b>"}) {
    SCOPED_TRACE(body);
    auto reply = HttpPost(SaveUrl("good.xml"), body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_NE(reply.text, "");
  }
  EXPECT_EQ(site().Stored("good.xml"), "<exam><title>Good</title></exam>");
}

TEST_P(SiteServerTest, AFormTypedSaveWithinTheLimitIsStored) {
  // httplib alone would refuse any form-typed body over 8 KB.
  Start();
  // The document is 20028 bytes long: 20000 of filler and 28 of tags.
  const std::string doc = "<exam><title>" + std::string(20000, 'x') + "</title></exam>";
  auto reply = HttpPost(SaveUrl("big.xml"), doc, {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.text, "");
  EXPECT_EQ(site().Stored("big.xml"), doc);
}

TEST_P(SiteServerTest, RequireLoginRefusesEveryDocumentPageWithoutAValidPair) {
  ServerOptions options;
  options.require_login = true;
  Start(options);
  site().Seed("a.xml", "<a/>");

  // This page has to answer without a login even under require_login, as a client gets its key
  // here.
  const std::string key = HttpPost(Url("LoginKey.asp")).text;
  const std::string pair = "&LoginKey=" + key + "&LoginValue=" + quorl::EncryptPassword(key);
  // The key is a real one and only the value is wrong, so this checks the match of the pair and
  // not just whether the key is known. The same key is used again further down, so refused
  // attempts must not use it up.
  const std::string bad = "&LoginKey=" + key + "&LoginValue=" + quorl::EncryptPassword("other");
  // The order matters: pages[0] is the load and pages[1] the save in the checks after the loop.
  const std::string pages[] = {
      "LoadLorvixObject.asp?ObjName=Exam&FileName=a.xml", "SaveLorvixObject.asp?ObjName=Exam&FileName=a.xml",
      "DeleteLorvixObject.asp?ObjName=Exam&FileName=a.xml", "GetTitleFileNames.asp?ObjName=ExamList"};
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    for (const std::string& login : {std::string(), bad}) {
      // The same body goes to every page. If the save or the delete got through, the stored "<a/>"
      // would be changed or gone, which the check after the loop would show.
      auto refused = HttpPost(Url(page + login), "<evil/>");
      EXPECT_EQ(refused.status, 403);
      EXPECT_NE(refused.text, "");
    }
  }
  EXPECT_EQ(site().Stored("a.xml"), "<a/>");
  EXPECT_EQ(HttpPost(Url(pages[0] + pair)).text, "<a/>");
  EXPECT_EQ(HttpPost(Url(pages[1] + pair), "<b/>").text, "");
  EXPECT_EQ(site().Stored("a.xml"), "<b/>");
}

#ifndef QUORL_DATABASE_STORE_TESTS
TEST_P(SiteServerTest, LoginKeysExpireAndTheirTableIsBounded) {
  auto clock = std::make_shared<quorl::ManualClock>();
  // Installed before any key is issued, so key ages move only through Advance and the test needs
  // no sleeping.
  quorl::SetClock(clock);
  quorl::server::LoginKeys keys(60, 3);
  auto valid = [&](const std::string& k) { return keys.IsValidPair(k, quorl::EncryptPassword(k)); };

  const std::string first = keys.Issue();
  EXPECT_TRUE(valid(first));
  clock->Advance(59);
  EXPECT_TRUE(valid(first));
  // The total is now 60, the lifetime given to keys. A key is valid at 59 and no longer at exactly
  // 60.
  clock->Advance(1);
  EXPECT_FALSE(valid(first));

  std::vector<std::string> issued;
  // Five keys go into a table of three, so issued[0] and issued[1] are pushed out and the last
  // three stay. The clock stands still here, so their loss comes from the bound and not from age.
  for (int i = 0; i < 5; ++i) issued.push_back(keys.Issue());
  EXPECT_EQ(keys.Size(), 3u);
  EXPECT_FALSE(valid(issued[0]));
  EXPECT_FALSE(valid(issued[1]));
  EXPECT_TRUE(valid(issued[2]));
  EXPECT_TRUE(valid(issued[4]));
  // The clock is shared by the whole process, so the manual one is taken out again before other
  // tests run.
  quorl::SetClock(nullptr);
}

TEST_P(SiteServerTest, SlowClientsDoNotStarveOrdinaryOnes) {
  ServerOptions options;
  // Six stalled connections against two workers: if an unfinished head held a worker, the ordinary
  // requests below would have none left.
  options.workers = 2;
  options.head_timeout_seconds = 0.2;
  ObjectServer& server = Start(options);

  // More connections than workers, each stopping in the middle of its
  // request head as a client trickling its bytes does.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 6; ++i) {
    // The vector keeps the connections open until the end; closing them early would free the
    // server by itself. They are held by pointer because RawConnection can't be copied or moved.
    slow.push_back(std::make_unique<RawConnection>(server.Port()));
    slow.back()->Send("POST /LoadLorvixObject.asp?FileName=a.xml HTTP/1.1\r\nHo");
  }

  EXPECT_EQ(HttpPost(SaveUrl("a.xml"), "<a/>").text, "");
  EXPECT_EQ(HttpPost(LoadUrl("a.xml")).text, "<a/>");
  // The head timeout of 0.2 seconds must have cut these off, well within the five seconds a read
  // waits. The close has to come without any reply bytes.
  for (auto& conn : slow) EXPECT_TRUE(conn->ClosedByServer());
}

TEST_P(SiteServerTest, AConnectionIsKeptAliveForHundredsOfRequests) {
  ObjectServer& server = Start();
  // Room for 400 is more than the 301 requests sent, so the first ones are still in the list when
  // the ports are compared.
  server.RecordRequests(400);
  ASSERT_EQ(HttpPost(SaveUrl("a.xml"), "<a/>").text, "");
  for (int i = 0; i < 300; ++i) ASSERT_EQ(HttpPost(LoadUrl("a.xml")).text, "<a/>");
  std::set<int> ports;
  for (const auto& r : server.Requests()) ports.insert(r.client_port);
  // A new TCP connection would normally come from another client port, so a single port means that
  // one connection carried everything.
  EXPECT_EQ(ports.size(), 1u);
}

TEST_P(SiteServerTest, RequestsAreRecordedOnlyWhenAskedAndOnlyTheLastOnes) {
  ObjectServer& server = Start();
  HttpPost(SaveUrl("a.xml"), "<a/>");
  EXPECT_TRUE(server.Requests().empty());

  server.RecordRequests(2);
  // These documents were never saved; a request is recorded whatever its outcome. Of the three,
  // the last two remain, the older one first.
  for (const char* name : {"1.xml", "2.xml", "3.xml"}) HttpPost(LoadUrl(name));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].target.find("2.xml"), std::string::npos);
  EXPECT_NE(requests[1].target.find("3.xml"), std::string::npos);
}

TEST_P(SiteServerTest, TheAccessLogHasALinePerRequestWithoutLoginValuesOrBodies) {
  ServerOptions options;
  options.log = LogMode::kNormal;
  Start(options);
  HttpPost(SaveUrl("a.xml") + "&LoginKey=0123456789abcdef&LoginValue=SECRETVALUE", "<exam>PRIVATE</exam>");
  HttpPost(Url("Missing.asp?FileName=b.xml"));
  auto log = Log(2);
  ASSERT_EQ(log.size(), 2u);
  // The body "<exam>PRIVATE</exam>" is 6 + 7 + 7 = 20 bytes, hence in=20, and a successful save
  // has an empty reply, hence out=0. Only the start of the line is compared, as the time taken
  // varies.
  EXPECT_EQ(log[0].rfind("POST SaveLorvixObject.asp ObjName=Exam FileName=a.xml 200 in=20 out=0 ", 0), 0u)
      << log[0];
  EXPECT_NE(log[0].find("ms"), std::string::npos);
  // A parameter that the request lacks is logged as "-".
  EXPECT_EQ(log[1].rfind("POST Missing.asp ObjName=- FileName=b.xml 404 ", 0), 0u) << log[1];
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("SECRETVALUE"), std::string::npos);
    EXPECT_EQ(line.find("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(line.find("PRIVATE"), std::string::npos);
  }
}

TEST_P(SiteServerTest, QuietLogsNothingAndVerboseAddsTheClientAndTheRefusal) {
  // No log mode is set here, so this also pins down that the default is to log nothing.
  ServerOptions quiet;
  Start(quiet);
  HttpPost(LoadUrl("a.xml"));
  EXPECT_TRUE(Log().empty());
  // The first server has to be stopped before the second starts. log_ is not cleared between them,
  // so the single line expected below also relies on the quiet server having written none.
  site().Stop();

  ServerOptions verbose;
  verbose.log = LogMode::kVerbose;
  Start(verbose);
  HttpPost(Url("Missing.asp"));
  auto log = Log(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("127.0.0.1:", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("No such page"), std::string::npos) << log[0];
}

#endif

TEST_P(SiteServerTest, TwoHundredConcurrentClientsSaveAndLoadTheirOwnDocuments) {
  Start();
  constexpr int kClients = 200;
  // Atomic because all client threads may add to it. They count their mismatches, and the one
  // expectation is made on the test thread.
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // i is captured by value, since the loop changes it while the threads run; the rest is shared
    // by reference.
    clients.emplace_back([&, i] {
      const std::string name = "doc" + std::to_string(i) + ".xml";
      for (int round = 0; round < 3; ++round) {
        // The text names both client and round, such as n="7" r="2", so another client's document
        // or one left from an earlier round doesn't compare equal.
        const std::string doc = "<exam n=\"" + std::to_string(i) + "\" r=\"" + std::to_string(round) + "\"/>";
        if (HttpPost(SaveUrl(name), doc).text != "") ++wrong;
        if (HttpPost(LoadUrl(name)).text != doc) ++wrong;
      }
    });
  }
  // Every thread must be finished before wrong is read and before the locals they refer to go
  // away.
  for (auto& t : clients) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// TEST_P only defines the cases; they run once for each parameter that an instantiation supplies.
INSTANTIATE_STORE_KINDS(SiteServerTest);

}  // namespace

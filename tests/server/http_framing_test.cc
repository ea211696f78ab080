// The object server's HTTP layer over raw sockets on 127.0.0.1: strict
// message framing (no request is ever read two ways), pipelining, keep-alive,
// deadlines that slow clients cannot stretch, and the bounds on connections.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "server/object_server.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quorl::server::ObjectServer;
using quorl::server::ServerOptions;

// Must stay above kHidden, which is built from it: constants at this level are initialized in the
// order they are defined.
const std::string kHost = "Host: 127.0.0.1\r\n";

// A save that must never run: when it does, the server read the bytes of one
// request as two.
const std::string kHidden = "POST /SaveLorvixObject.asp?ObjName=Exam&FileName=hidden.xml HTTP/1.1\r\n" +
                            kHost + "Content-Length: 4\r\n\r\n<x/>";

// Formats a chunk size as chunked encoding wants it, in hexadecimal without a prefix: 22 becomes
// "16".
std::string Hex(std::size_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%zx", n);
  return buf;
}

// Leaves the head open, with no blank line at its end, so that each caller can add its own framing
// headers and close it.
std::string LoadHead() {
  return "POST /LoadLorvixObject.asp?ObjName=Exam&FileName=a.xml HTTP/1.1\r\n" + kHost;
}

class HttpFramingTest : public ::testing::Test {
 protected:
  // A test calls this before it uses server_, which is null until then. a.xml is put straight into
  // the root folder, so loads have a document without a save having run.
  ObjectServer& Start(ServerOptions options = {}) {
    server_ = std::make_unique<ObjectServer>(dir_.path() / "root", std::move(options));
    server_->Start();
    std::ofstream(server_->Root() / "a.xml") << "<a/>";
    return *server_;
  }
  void TearDown() override {
    // server_ can be empty here, because the test of the connection bounds stops and resets it
    // itself.
    if (server_) server_->Stop();
  }
  // Looks on the disk for the file that kHidden would save, so it tells whether that request ran
  // even if no reply to it was read.
  bool HiddenRan() const { return fs::exists(server_->Root() / "hidden.xml"); }
  // An ordinary exchange on a connection of its own.
  RawHttpReply Ordinary() {
    RawHttp conn(server_->Port());
    conn.Send(LoadHead() + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    return conn.Read();
  }

  TempDir dir_;
  std::unique_ptr<ObjectServer> server_;
};

TEST_F(HttpFramingTest, AmbiguousFramingIsRefusedWith400AndTheConnectionClosed) {
  ObjectServer& server = Start();
  const std::string chunked_end = "0\r\n\r\n";
  struct Case {
    const char* what;
    std::string request;  // followed on the wire by kHidden
  };
  // In the first case Content-Length covers the five bytes of the last chunk and all of kHidden,
  // while the chunked reading ends after those five bytes and leaves kHidden as a request of its
  // own. Two parties that choose differently would disagree on where the next request starts, so
  // the server must refuse.
  const Case cases[] = {
      {"Content-Length beside Transfer-Encoding chunked",
       LoadHead() + "Content-Length: " + std::to_string(chunked_end.size() + kHidden.size()) +
           "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_end},
      {"Transfer-Encoding chunked before Content-Length",
       LoadHead() + "Transfer-Encoding: chunked\r\nContent-Length: " +
           std::to_string(chunked_end.size() + kHidden.size()) + "\r\n\r\n" + chunked_end},
      {"two Content-Length headers, 0 then N",
       LoadHead() + "Content-Length: 0\r\nContent-Length: " + std::to_string(kHidden.size()) + "\r\n\r\n"},
      {"two Content-Length headers, N then 0",
       LoadHead() + "Content-Length: " + std::to_string(kHidden.size()) + "\r\nContent-Length: 0\r\n\r\n"},
      {"Content-Length listing two values",
       LoadHead() + "Content-Length: 0, " + std::to_string(kHidden.size()) + "\r\n\r\n"},
      {"Content-Length repeated with the same value",
       LoadHead() + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n"},
      {"Content-Length with a sign", LoadHead() + "Content-Length: +0\r\n\r\n"},
      {"Content-Length that is no number", LoadHead() + "Content-Length: 0x10\r\n\r\n"},
      {"Transfer-Encoding chunked then identity",
       LoadHead() + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + chunked_end},
      {"Transfer-Encoding chunked twice",
       LoadHead() + "Transfer-Encoding: chunked, chunked\r\n\r\n" + chunked_end},
      {"Transfer-Encoding with a coding before chunked",
       LoadHead() + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked_end},
      {"Transfer-Encoding that is not chunked at the end",
       LoadHead() + "Transfer-Encoding: chunked, gzip\r\n\r\n" + chunked_end},
      {"Transfer-Encoding identity", LoadHead() + "Transfer-Encoding: identity\r\n\r\n"},
      {"Transfer-Encoding in an HTTP/1.0 request", "POST /LoadLorvixObject.asp?FileName=a.xml HTTP/1.0\r\n" +
                                                       kHost + "Transfer-Encoding: chunked\r\n\r\n" +
                                                       chunked_end},
      {"space before the colon", LoadHead() + "Transfer-Encoding : chunked\r\n\r\n" + chunked_end},
      {"tab before the colon", LoadHead() + "Content-Length\t: 0\r\n\r\n"},
      {"obsolete line folding", LoadHead() + "X-Note: a\r\n b\r\nContent-Length: 0\r\n\r\n"},
      {"folding right after the request line",
       "POST /LoadLorvixObject.asp?FileName=a.xml HTTP/1.1\r\n " + kHost + "Content-Length: 0\r\n\r\n"},
      {"bare CR in a header value", LoadHead() + "X-Note: a\rb\r\nContent-Length: 0\r\n\r\n"},
      {"bare CR ending a header", LoadHead() + "Content-Length: 0\r\r\n\r\n"},
      {"bare LF ending a header", LoadHead() + "X-Note: a\nContent-Length: 0\r\n\r\n"},
      {"chunk size that is no number",
       LoadHead() + "Transfer-Encoding: chunked\r\n\r\nzz\r\n<x/>\r\n0\r\n\r\n"},
      {"chunk size past any body", LoadHead() + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n"},
      {"chunk without its CRLF", LoadHead() + "Transfer-Encoding: chunked\r\n\r\n4\r\n<x/>XX0\r\n\r\n"},
      {"no Host in an HTTP/1.1 request",
       "POST /LoadLorvixObject.asp?FileName=a.xml HTTP/1.1\r\nContent-Length: 0\r\n\r\n"},
      {"two Host headers", LoadHead() + kHost + "Content-Length: 0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new connection for each case, since the server is expected to close it after the 400.
    RawHttp conn(server.Port());
    conn.Send(c.request + kHidden);
    RawHttpReply reply = conn.Read();
    EXPECT_EQ(reply.status, 400) << reply.head;
    EXPECT_NE(reply.body, "");
    // Checks only the beginning of the value, so a charset parameter may follow.
    EXPECT_EQ(reply.Header("Content-Type").rfind("text/plain", 0), 0u) << reply.head;
    EXPECT_EQ(reply.Header("Connection"), "close");
    EXPECT_TRUE(conn.ClosedByServer());
    EXPECT_FALSE(HiddenRan());
  }
}

TEST_F(HttpFramingTest, TheBodyOfAGetIsReadAsItsBodyNotAsTheNextRequest) {
  ObjectServer& server = Start();
  RawHttp conn(server.Port());
  // The body is itself a complete save request. A server that ignores the body of a GET would
  // leave these bytes in the stream and run them next.
  conn.Send("GET /LoadLorvixObject.asp?ObjName=Exam&FileName=a.xml HTTP/1.1\r\n" + kHost +
            "Content-Length: " + std::to_string(kHidden.size()) + "\r\n\r\n" + kHidden);
  RawHttpReply first = conn.Read();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "<a/>");
  // The connection goes on with the next request the client really sent.
  conn.Send(LoadHead() + "Content-Length: 0\r\n\r\n");
  // Had the body been left unread, the next reply would answer the hidden save and not carry <a/>.
  RawHttpReply second = conn.Read();
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "<a/>");
  EXPECT_FALSE(HiddenRan());
}

TEST_F(HttpFramingTest, AChunkedBodyIsTakenWhole) {
  ObjectServer& server = Start();
  RawHttp conn(server.Port());
  const std::string part1 = "<exam><title>", part2 = "Chunked</title></exam>";
  // The parts are 13 and 22 bytes long, so their size lines read "d" and "16;note=x". What follows
  // the semicolon is a chunk extension, which must end up neither in the size nor in the document.
  conn.Send("POST /SaveLorvixObject.asp?ObjName=Exam&FileName=c.xml HTTP/1.1\r\n" + kHost +
            "Transfer-Encoding: chunked\r\n\r\n" + Hex(part1.size()) + "\r\n" + part1 + "\r\n" +
            Hex(part2.size()) + ";note=x\r\n" + part2 + "\r\n0\r\n\r\n");
  EXPECT_EQ(conn.Read().status, 200);
  // Sent on the same connection, so it is understood only if the server stopped reading exactly at
  // the end of the chunked body.
  conn.Send("GET /LoadLorvixObject.asp?ObjName=Exam&FileName=c.xml HTTP/1.1\r\n" + kHost + "\r\n");
  EXPECT_EQ(conn.Read().body, part1 + part2);
}

TEST_F(HttpFramingTest, PipelinedRequestsAreAnsweredInOrder) {
  ObjectServer& server = Start();
  RawHttp conn(server.Port());
  std::string burst;
  // The five rounds overwrite one file with different numbers. Each load must show the number
  // saved just before it, which fails if the requests run side by side or out of order.
  for (int i = 0; i < 5; ++i) {
    const std::string doc = "<d n=\"" + std::to_string(i) + "\"/>";
    burst += "POST /SaveLorvixObject.asp?ObjName=Exam&FileName=p.xml HTTP/1.1\r\n" + kHost +
             "Content-Length: " + std::to_string(doc.size()) + "\r\n\r\n" + doc;
    burst += "GET /LoadLorvixObject.asp?ObjName=Exam&FileName=p.xml HTTP/1.1\r\n" + kHost + "\r\n";
  }
  // The last request asks for the connection to be closed, so the end of the replies can be
  // checked as well.
  burst += "GET /Nowhere.asp HTTP/1.1\r\n" + kHost + "Connection: close\r\n\r\n";
  // Everything goes out before the first reply is read, so the server has to hold requests that it
  // has not answered yet.
  conn.Send(burst);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    RawHttpReply saved = conn.Read();
    EXPECT_EQ(saved.status, 200);
    EXPECT_EQ(saved.body, "");
    RawHttpReply loaded = conn.Read();
    EXPECT_EQ(loaded.status, 200);
    EXPECT_EQ(loaded.body, "<d n=\"" + std::to_string(i) + "\"/>");
  }
  RawHttpReply last = conn.Read();
  EXPECT_EQ(last.status, 404);
  EXPECT_NE(last.body, "");
  EXPECT_TRUE(conn.ClosedByServer());
}

TEST_F(HttpFramingTest, AConnectionIsKeptAliveUnlessTheClientSaysOtherwise) {
  ObjectServer& server = Start();
  {
    RawHttp conn(server.Port());
    for (int i = 0; i < 3; ++i) {
      conn.Send(LoadHead() + "Content-Length: 0\r\n\r\n");
      RawHttpReply reply = conn.Read();
      EXPECT_EQ(reply.body, "<a/>");
      // Only "close" is ruled out: in HTTP/1.1 a connection persists by default, and the header
      // may be absent.
      EXPECT_NE(reply.Header("Connection"), "close");
    }
    conn.Send(LoadHead() + "Connection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(conn.Read().Header("Connection"), "close");
    EXPECT_TRUE(conn.ClosedByServer());
  }
  {
    // HTTP/1.0 closes after one request unless it asks to keep alive.
    RawHttp conn(server.Port());
    // No Host header is sent: HTTP/1.0 does not require one, while the HTTP/1.1 request without it
    // is refused above.
    conn.Send("GET /LoadLorvixObject.asp?FileName=a.xml HTTP/1.0\r\n\r\n");
    EXPECT_EQ(conn.Read().body, "<a/>");
    EXPECT_TRUE(conn.ClosedByServer());
  }
  {
    RawHttp conn(server.Port());
    // The choice holds for one request at a time: this one asks to keep the connection, the next
    // does not, and the server closes after that.
    conn.Send("GET /LoadLorvixObject.asp?FileName=a.xml HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(conn.Read().Header("Connection"), "keep-alive");
    conn.Send("GET /LoadLorvixObject.asp?FileName=a.xml HTTP/1.0\r\n\r\n");
    EXPECT_EQ(conn.Read().body, "<a/>");
    EXPECT_TRUE(conn.ClosedByServer());
  }
}

TEST_F(HttpFramingTest, ABodyIsAwaitedOnlyAfter100ContinueWhenTheClientAsks) {
  ObjectServer& server = Start();
  RawHttp conn(server.Port());
  conn.Send("POST /SaveLorvixObject.asp?ObjName=Exam&FileName=e.xml HTTP/1.1\r\n" + kHost +
            "Expect: 100-continue\r\nContent-Length: 4\r\n\r\n");
  // Only the head has been sent so far. The interim 100 must come now, for a client that waits for
  // it would otherwise never send the body.
  EXPECT_EQ(conn.Read().status, 100);
  conn.Send("<e/>");
  EXPECT_EQ(conn.Read().status, 200);
  std::ifstream in(server.Root() / "e.xml");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<e/>");
}

TEST_F(HttpFramingTest, SlowHeadsAndSlowBodiesBesideOrdinaryClientsCostNoWorker) {
  ServerOptions options;
  // Two workers against 16 slow connections: if each slow one held a worker, the first two would
  // already block the ordinary requests below.
  options.workers = 2;
  // Deadlines far beyond the test: slow clients are never cut while it runs,
  // so ordinary replies show that they hold no worker.
  options.head_timeout_seconds = 600;
  options.request_timeout_seconds = 600;
  ObjectServer& server = Start(options);

  // Holds the connections open until the test ends; a RawHttp destroyed inside the loop would no
  // longer be a slow client.
  std::vector<std::unique_ptr<RawHttp>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<RawHttp>(server.Port()));
    // Breaks off inside a header name, so the server is left waiting for the rest of the head.
    slow.back()->Send("POST /LoadLorvixObject.asp?FileName=a.xml HTTP/1.1\r\nHo");
    slow.push_back(std::make_unique<RawHttp>(server.Port()));
    // The head is complete, but only 6 of the announced 100 body bytes are sent.
    slow.back()->Send("POST /SaveLorvixObject.asp?ObjName=Exam&FileName=s.xml HTTP/1.1\r\n" + kHost +
                      "Content-Length: 100\r\n\r\n<exam>");
  }
  // Each of these waits at most the raw connection's five seconds.
  for (int i = 0; i < 20; ++i) {
    RawHttpReply reply = Ordinary();
    // ASSERT ends the test at the first failure, where 20 unanswered requests would wait five
    // seconds each.
    ASSERT_EQ(reply.status, 200);
    ASSERT_EQ(reply.body, "<a/>");
  }
  // A body that has not arrived in full must not be saved.
  EXPECT_FALSE(fs::exists(server.Root() / "s.xml"));
}

TEST_F(HttpFramingTest, TheRequestDeadlineEndsSlowHeadsAndSlowBodies) {
  ServerOptions options;
  // With a single worker, the ordinary request at the end also shows that neither timed-out
  // connection kept it.
  options.workers = 1;
  options.request_timeout_seconds = 0.2;
  // Set far off so that the closings below cannot come from the idle timeout.
  options.keep_alive_seconds = 600;
  ObjectServer& server = Start(options);

  // Both connections are opened before the first read, so their deadlines run side by side.
  RawHttp head(server.Port());
  head.Send("POST /LoadLorvixObject.asp?FileName=a.xml HTTP/1.1\r\nHo");
  RawHttp body(server.Port());
  body.Send("POST /SaveLorvixObject.asp?ObjName=Exam&FileName=s.xml HTTP/1.1\r\n" + kHost +
            "Content-Length: 100\r\n\r\n<exam>");
  // A request whose head arrived gets a reply saying why; one whose head
  // never came is closed without one.
  RawHttpReply timed_out = body.Read();
  EXPECT_EQ(timed_out.status, 408);
  EXPECT_NE(timed_out.body, "");
  EXPECT_TRUE(body.ClosedByServer());
  EXPECT_TRUE(head.ClosedByServer());
  EXPECT_FALSE(fs::exists(server.Root() / "s.xml"));
  EXPECT_EQ(Ordinary().body, "<a/>");
}

TEST_F(HttpFramingTest, AnIdleKeptAliveConnectionIsClosedAfterTheIdleTimeout) {
  ServerOptions options;
  options.keep_alive_seconds = 0.2;
  ObjectServer& server = Start(options);
  RawHttp conn(server.Port());
  conn.Send(LoadHead() + "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(conn.Read().body, "<a/>");
  // Nothing more is sent after the reply, so it is the server that ends the connection.
  EXPECT_TRUE(conn.ClosedByServer());
  // A client that connects and never sends a byte must be closed too.
  RawHttp silent(server.Port());
  EXPECT_TRUE(silent.ClosedByServer());
}

TEST_F(HttpFramingTest, ConnectionsPastTheBoundsGet503WithAText) {
  struct Case {
    const char* what;
    int per_client;
    int total;
  };
  for (const Case& c : {Case{"per client address", 2, 100}, Case{"in all", 100, 2}}) {
    SCOPED_TRACE(c.what);
    ServerOptions options;
    options.max_connections_per_client = c.per_client;
    options.max_connections = c.total;
    ObjectServer& server = Start(options);
    // Held by pointer so that it can be closed in the middle of the test while second stays open.
    auto first = std::make_unique<RawHttp>(server.Port());
    RawHttp second(server.Port());
    // Both are taken: each is answered.
    for (RawHttp* conn : {first.get(), &second}) {
      conn->Send(LoadHead() + "Content-Length: 0\r\n\r\n");
      // Reading the reply makes sure that the server has taken this connection before the third
      // one arrives.
      EXPECT_EQ(conn->Read().body, "<a/>");
    }
    {
      RawHttp third(server.Port());
      third.Send(LoadHead() + "Content-Length: 0\r\n\r\n");
      RawHttpReply refused = third.Read();
      EXPECT_EQ(refused.status, 503);
      EXPECT_NE(refused.body, "");
      EXPECT_EQ(refused.Header("Content-Type").rfind("text/plain", 0), 0u);
      EXPECT_TRUE(third.ClosedByServer());
    }
    // A connection closed makes room for the next.
    first.reset();
    RawHttpReply reply;
    // The server learns of the closing in its own time, so the first new connections may still be
    // refused. Each attempt opens another one, and the loop ends with the first 200.
    for (int attempt = 0; attempt < 100 && reply.status != 200; ++attempt) reply = Ordinary();
    EXPECT_EQ(reply.body, "<a/>");
    // Stopped here because the next case starts a server with other bounds on the same folder. The
    // reset leaves nothing for TearDown to stop a second time.
    server_->Stop();
    server_.reset();
  }
}

}  // namespace

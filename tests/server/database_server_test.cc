// Several object servers over one PostgreSQL database, through real HTTP on
// 127.0.0.1: a key issued by one is taken by the other, failed logins count
// across them, documents saved through one load through the other with the
// same version, and an outage of the database is answered with 503 and a
// text, then served again without a restart.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"
#include "quorl/roster/student.h"
#include "quorl/roster/students.h"
#include "quorl/store/security.h"
#include "server/accounts.h"
#include "server/database_storage.h"
#include "server/object_server.h"
#include "support/basic_auth.h"
#include "support/postgres_instance.h"
#include "support/temp_dir.h"

namespace {

using quorl::platform::HttpPost;
using quorl::platform::HttpReply;
using quorl::server::DatabaseOptions;
using quorl::server::DatabaseStorage;
using quorl::server::ObjectServer;
using quorl::server::Role;
using quorl::server::StorageResult;

// Each of the two servers has a DatabaseStorage of its own on the same URI, so what one knows of
// the other's keys, failures and documents has passed through PostgreSQL.
class TwoServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uri_ = FreshTestDatabase();
    quorl::server::Accounts accounts = quorl::server::Accounts::Parse("", "accounts");
    accounts.Add("ms.lee", Role::kStaff, "staff-pw");
    // Saved before the servers are made, because both are given this one path and must accept the
    // same password for ms.lee.
    accounts.Save(dir_.File("accounts"));
    for (auto& server : servers_) {
      quorl::server::ServerOptions options;
      options.accounts_file = dir_.File("accounts");
      options.log = quorl::server::LogMode::kQuiet;
      server = std::make_unique<ObjectServer>(
          std::make_shared<DatabaseStorage>(DatabaseOptions{uri_, 4, 5000}), options);
      server->Start();
    }
  }
  std::string Url(int server, const std::string& page) { return servers_[server]->BaseUrl() + page; }
  // The credentials travel in the Authorization header and the body stays empty. The whole reply
  // is returned because callers check its status (200, 401, 429 or 503) and, on success, take the
  // key from its text.
  HttpReply AskKey(int server, const std::string& password) {
    return HttpPost(Url(server, "LoginKey.asp"), "", {{"Authorization", Basic("ms.lee", password)}});
  }
  // Begins with "&" so that it can be appended to a query that already has parameters. LoginValue
  // is computed from the key here, on the client's side.
  std::string Pair(const std::string& key) {
    return "&LoginKey=" + key + "&LoginValue=" + quorl::EncryptPassword(key);
  }

  // Declared before servers_, so it is destroyed after them and the accounts file outlasts both
  // servers.
  TempDir dir_;
  std::string uri_;
  std::unique_ptr<ObjectServer> servers_[2];
};

TEST_F(TwoServersTest, AKeyOfOneServerIsTakenByTheOtherUntilItExpires) {
  HttpReply key = AskKey(0, "staff-pw");
  ASSERT_EQ(key.status, 200) << key.text;
  const std::string save = "SaveLorvixObject.asp?ObjName=Exam&FileName=final_qvxm.xml" + Pair(key.text);
  ASSERT_EQ(HttpPost(Url(1, save), "<exam><title>Final</title></exam>").status, 200);
  HttpReply loaded =
      HttpPost(Url(0, "LoadLorvixObject.asp?ObjName=Exam&FileName=final_qvxm.xml" + Pair(key.text)));
  EXPECT_EQ(loaded.status, 200);
  EXPECT_EQ(loaded.text, "<exam><title>Final</title></exam>");
  HttpReply again =
      HttpPost(Url(1, "LoadLorvixObject.asp?ObjName=Exam&FileName=final_qvxm.xml" + Pair(key.text)));
  // Two empty headers would be equal as well, which is why the next line also demands that the tag
  // is not empty.
  EXPECT_EQ(again.Header("ETag"), loaded.Header("ETag"));
  EXPECT_NE(loaded.Header("ETag"), "");
  // Pair() starts with "&", and here it is the whole query, so substr(1) drops that character.
  EXPECT_EQ(HttpPost(Url(1, "Login.asp?" + Pair(key.text).substr(1))).text, "Validated");

  // Keys live as long as the servers' --key-lifetime on the database's clock.
  EXPECT_EQ(RunSql(uri_, "UPDATE quorl_login_keys SET issued = issued - interval '13 hours'"), "");
  EXPECT_EQ(
      HttpPost(Url(1, "LoadLorvixObject.asp?ObjName=Exam&FileName=final_qvxm.xml" + Pair(key.text))).status,
      403);
}

TEST_F(TwoServersTest, FailedLoginsCountAcrossServers) {
  // Attempts 0, 2, 4, 6 and 8 go to server 0 and the odd ones to server 1. Neither sees more than
  // five failures itself, so the refusals below come only if the ten are counted together.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(AskKey(i % 2, "guess").status, 401);
  // The password is right this time: the limit must refuse it with 429 all the same, or guessing
  // could go on until it hit.
  HttpReply limited = AskKey(0, "staff-pw");
  EXPECT_EQ(limited.status, 429);
  EXPECT_NE(limited.Header("Retry-After"), "");
  EXPECT_EQ(AskKey(1, "staff-pw").status, 429);
  // Ages the recorded failures by 61 seconds in place of a real wait, after which the right
  // password is taken again.
  EXPECT_EQ(RunSql(uri_, "UPDATE quorl_failed_logins SET at = at - interval '61 seconds'"), "");
  EXPECT_EQ(AskKey(1, "staff-pw").status, 200);
}

TEST_F(TwoServersTest, AnOutageIsAnsweredWith503AndServedAgainAfter) {
  HttpReply key = AskKey(0, "staff-pw");
  ASSERT_EQ(key.status, 200);
  // The key is obtained while the database still runs, so the load below fails for the outage and
  // not for a missing login.
  const std::string load = "LoadLorvixObject.asp?ObjName=Exam&FileName=a.xml" + Pair(key.text);
  // Only EXPECT checks stand between Stop and Start. An ASSERT would return from the test early
  // and leave the shared PostgreSQL stopped for the tests that follow.
  TestPostgres().Stop();
  HttpReply during = HttpPost(Url(0, load));
  EXPECT_EQ(during.status, 503);
  EXPECT_NE(during.text.find("the database cannot be reached"), std::string::npos) << during.text;
  // The accounts are in a file, but handing out a key needs the database too, so even a right
  // password gets 503 here and not 401.
  EXPECT_EQ(AskKey(1, "staff-pw").status, 503);
  TestPostgres().Start();
  EXPECT_EQ(HttpPost(Url(1, load)).status, 200);
  EXPECT_EQ(AskKey(1, "staff-pw").status, 200);
}

TEST(TwoOpenServersTest, EveryAcknowledgedAddThroughEitherServerIsKept) {
  const std::string uri = FreshTestDatabase();
  std::unique_ptr<ObjectServer> servers[2];
  quorl::server::ServerOptions options;
  options.log = quorl::server::LogMode::kQuiet;
  for (auto& server : servers) {
    server = std::make_unique<ObjectServer>(std::make_shared<DatabaseStorage>(DatabaseOptions{uri, 8, 5000}),
                                            options);
    server->Start();
  }
  ASSERT_EQ(HttpPost(servers[0]->BaseUrl() + "SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml",
                     "<students autoStudentID=\"1\"></students>")
                .status,
            200);
  // 30 threads with 3 adds each make 90 students, and the checks below expect 90 acknowledged IDs.
  constexpr int kAdders = 30, kEach = 3;
  std::mutex mu;
  std::vector<std::string> acknowledged;
  std::vector<std::thread> adders;
  for (int a = 0; a < kAdders; ++a) {
    // The number a is captured by value because the loop changes it while earlier threads run. The
    // rest is captured by reference and outlives the threads, which are joined before the checks.
    adders.emplace_back([&, a] {
      for (int i = 0; i < kEach; ++i) {
        auto student = std::make_shared<quorl::Student>();
        student->SetUserName("u" + std::to_string(a) + "_" + std::to_string(i));
        student->SetFirstName("F");
        student->SetLastName("L");
        quorl::Students students;
        try {
          // The server alternates with a + i: adder 3 goes to servers 1, 0, 1. Adds to the one
          // roster therefore compete within a server as well as between the two.
          if (students.AddStudent(servers[(a + i) % 2]->BaseUrl() + "roster.xml", student,
                                  quorl::Variant::Null())) {
            // The adders share the vector, and push_back from several threads at once would be a
            // data race.
            std::lock_guard<std::mutex> lock(mu);
            // Only an add that returned true is recorded. A quorl::Error is caught inside the
            // thread, since an exception leaving a thread's function ends the program; the missing
            // ID then shows in the count below.
            acknowledged.push_back(student->StudentID());
          }
        } catch (const quorl::Error&) {
        }
      }
    });
  }
  for (auto& t : adders) t.join();
  EXPECT_EQ(acknowledged.size(), static_cast<std::size_t>(kAdders * kEach));
  // A set drops repeats, so it is smaller than the vector as soon as two students got the same ID.
  EXPECT_EQ(std::set<std::string>(acknowledged.begin(), acknowledged.end()).size(), acknowledged.size())
      << "a generated ID given twice";
  quorl::Students roster;
  // Read through server 1 alone, though about half of the adds went through server 0.
  ASSERT_TRUE(roster.Load(servers[1]->BaseUrl() + "roster.xml", quorl::Variant::Null()));
  std::set<std::string> stored;
  for (const auto& s : *roster.Items()) stored.insert(s->StudentID());
  for (const std::string& id : acknowledged) EXPECT_EQ(stored.count(id), 1u) << id;
}

// The tool's exit status and standard output.
std::pair<int, std::string> Tool(const std::string& arguments) {
  // The line is run by a shell, so callers put quotes around URIs, and 2>&1 mixes the tool's error
  // output into the text returned.
  const std::string command = std::string(QUORL_TOOL_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  // A tool ended by a signal gives -1, which matches none of the exit codes the tests expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::map<std::string, std::string> FilesOf(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".lock") continue;  // the roster lock: the store's own file
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

TEST(StoreCommandTest, CopyFolderToDatabaseToFolderKeepsEveryByte) {
  TempDir dir;
  const std::filesystem::path from = dir.path() / "from";
  std::filesystem::create_directories(from);
  // Bytes that a careless copy would change: CRLF line ends, a three-byte UTF-8 character and XML
  // that breaks off. The last must be copied like the others, and only the check further down
  // complains of it.
  const std::map<std::string, std::string> documents = {
      {"final_qvxm.xml",
       "<?xml version=\"1.0\"?>\r\n<exam>\r\n  <title>Final \xE2\x82\xAC</title>\r\n</exam>\r\n"},
      {"roster.xml", "<students autoStudentID=\"2\"><student><id>SID00001</id></student></students>"},
      {"broken_qvxm.xml", "<exam><title>cut off"},
  };
  for (const auto& [name, text] : documents) std::ofstream(from / name, std::ios::binary) << text;
  const std::string uri = FreshTestDatabase();

  auto [to_database, out1] = Tool("store copy --quiet " + from.string() + " '" + uri + "'");
  EXPECT_EQ(to_database, 0) << out1;
  EXPECT_NE(out1.find("copied 3 of 3 documents"), std::string::npos) << out1;
  EXPECT_EQ(out1.find("quorl@"), std::string::npos) << "the URI is shown as it was given: " << out1;
  auto [back, out2] = Tool("store copy --quiet '" + uri + "' " + (dir.path() / "back").string());
  EXPECT_EQ(back, 0) << out2;
  // The maps are compared whole, so a file missing from the copy or one too many fails the test as
  // well as a changed byte.
  EXPECT_EQ(FilesOf(dir.path() / "back"), documents);

  auto [checked, out3] = Tool("store check '" + uri + "'");
  EXPECT_EQ(checked, 1);
  EXPECT_NE(out3.find("broken_qvxm.xml: not well-formed XML"), std::string::npos) << out3;
  EXPECT_EQ(Tool("store check " + (dir.path() / "nowhere").string() + "x").first, 0);  // an empty folder
  EXPECT_EQ(Tool("store check 'postgresql:///no_such_database?host=/nonexistent'").first, 1);
}

// `quorl serve --store URI` in a child process; its port from the start line.
struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
};

// Waits for the child's first output line and takes the port from it. When the pipe, the start or
// that line fails, port stays 0, which the caller must check before using it.
ServerProcess StartServe(const std::string& uri) {
  int out[2];
  if (pipe(out) != 0) return {};
  ServerProcess server;
  server.pid = fork();
  if (server.pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(QUORL_TOOL_PATH, QUORL_TOOL_PATH, "serve", "--quiet", "--store", uri.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child without running the exit handlers or
    // flushing the buffers it copied from the test program.
    _exit(127);
  }
  // The parent must give up its write end, or the read below would never see end of file when the
  // child dies before printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const std::size_t at = line.find("http://127.0.0.1:");
  if (at != std::string::npos) server.port = std::stoi(line.substr(at + 17));
  return server;
}

// The whole request written to the socket, no reply read.
void SendOnly(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (std::size_t sent = 0; sent < request.size();) {
    // send may take only part of a request of 2 MiB, hence the loop. MSG_NOSIGNAL turns a
    // connection closed by the server into an error return, where SIGPIPE would end the test
    // program.
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  close(fd);
}

TEST(KilledServerTest, AKillDuringASaveLeavesTheOldDocumentOrTheNewOneWhole) {
  const std::string uri = FreshTestDatabase();
  // Opened by the test process itself, so it stays usable when the server processes are killed.
  DatabaseStorage check(DatabaseOptions{uri, 1, 5000});
  auto any = quorl::server::ExpectedVersion::Unconditional();
  const std::string old_text = "<exam><title>old</title></exam>";
  ASSERT_TRUE(check.Store("Exam", "big_qvxm.xml", old_text, any).done());
  // Every whole text sent so far: what the document may be after a kill.
  std::set<std::string> whole = {old_text};
  for (int round = 0; round < 4; ++round) {
    ServerProcess server = StartServe(uri);
    ASSERT_GT(server.port, 0);
    // The round's number makes each text different, and 2 << 20 adds 2,097,152 characters so that
    // the save takes some time.
    const std::string new_text = "<exam><title>new " + std::to_string(round) + "</title><d>" +
                                 std::string(2 << 20, 'x') + "</d></exam>";
    // Entered before sending, since the save may be complete by the time of the kill. Older texts
    // stay in the set because a round whose save did not take effect leaves the document of an
    // earlier round.
    whole.insert(new_text);
    const std::string request =
        "POST /SaveLorvixObject.asp?ObjName=Exam&FileName=big_qvxm.xml HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\nContent-Length: " +
        std::to_string(new_text.size()) + "\r\n\r\n" + new_text;
    // Killed at once after the last byte, or with only half the body sent.
    SendOnly(server.port, round % 2 == 0 ? request : request.substr(0, request.size() / 2));
    kill(server.pid, SIGKILL);
    // Collects the killed child, so that it has surely ended before the document is read and no
    // zombie remains.
    waitpid(server.pid, nullptr, 0);
    StorageResult stored = check.Load("Exam", "big_qvxm.xml");
    ASSERT_TRUE(stored.done());
    EXPECT_EQ(whole.count(stored.text), 1u) << "round " << round << ": " << stored.text.size() << " bytes";
  }
}

}  // namespace

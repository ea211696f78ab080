// The quorl tool's command line: help, version, usage errors and their exit
// status, `--`, and the commands that need no documents (digest, login, serve).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "quorl/platform/settings.h"
#include "quorl/store/security.h"
#include "quorl/version.h"
#include "support/loopback_server.h"
#include "support/param_name.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "tools/tool_runner.h"

namespace {

// Each test gets a fresh home folder, so settings or files left by one run of the tool do not
// reach another test.
class ToolBasics : public ::testing::Test {
 protected:
  TempDir home;
  ToolRunner tool{home.path().string()};
};

TEST_F(ToolBasics, VersionAndHelp) {
  ToolResult v = tool.Run({"--version"});
  EXPECT_EQ(v.status, 0);
  // The whole output is compared, so any extra line printed with the version fails here.
  EXPECT_EQ(v.out, std::string("quorl ") + quorl::Version() + "\n");

  ToolResult h = tool.Run({"--help"});
  EXPECT_EQ(h.status, 0);
  for (const char* word :
       {"get", "put", "delete", "check", "list", "exam-info", "summary", "roster", "check-setup", "registry",
        "settings", "config", "serve", "login", "digest", "demo", "Exit status"})
    EXPECT_NE(h.out.find(word), std::string::npos) << word;

  // A command's own help names its arguments and does not run it.
  ToolResult s = tool.Run({"serve", "--help"});
  EXPECT_EQ(s.status, 0);
  EXPECT_NE(s.out.find("Usage: quorl serve"), std::string::npos);
  // A serve that took the word as its folder argument could have created it. The path is relative,
  // so this looks in the test's own working directory.
  EXPECT_FALSE(std::filesystem::exists("--help"));
}

// One wrong command line. gtest builds test names from letters, digits and underscores and needs
// them unique within the suite, so a new case needs a name of that form.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* usage;  // the usage line the error is followed by
};

// ToolBasics already derives from ::testing::Test, so only the parameter interface is added;
// deriving from TestWithParam would bring in a second Test base.
class ToolUsage : public ToolBasics, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ToolUsage, ExitsTwoWithTheCommandsUsage) {
  ToolResult r = tool.Run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  // Usage errors leave standard output empty, so a script that captures it does not take the
  // message for a result.
  EXPECT_EQ(r.out, "");
  // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
  // same idiom is used for the other prefixes below.
  EXPECT_EQ(r.err.rfind("quorl: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().usage), std::string::npos) << r.err;
}

// An unknown command or option is answered with a pointer to the help, while a missing or surplus
// argument brings the usage line of the command itself. Each case expects the form that belongs to
// it.
INSTANTIATE_TEST_SUITE_P(
    Errors, ToolUsage,
    ::testing::Values(UsageCase{"NoCommand", {}, "Usage: quorl [OPTIONS] SUBCOMMAND"},
                      UsageCase{"UnknownCommand", {"frobnicate"}, "See 'quorl --help'."},
                      UsageCase{"UnknownOption", {"serve", "--bogus"}, "See 'quorl serve --help'."},
                      UsageCase{"MissingArgument", {"digest"}, "Usage: quorl digest"},
                      UsageCase{"ExtraArgument", {"login", "a", "b"}, "Usage: quorl login"}),
    quorl::ParamName());

// After the double dash, --help is an ordinary word to digest. If it were still read as an option,
// the output would be help text and not the digest that the library computes for the same word.
TEST_F(ToolBasics, DoubleDashEndsOptions) {
  ToolResult r = tool.Run({"digest", "--", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, quorl::EncryptPassword("--help") + "\n");
}

TEST_F(ToolBasics, LoginOnALocalPathHasNothingToDo) {
  ToolResult r = tool.Run({"login", home.path().string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("nothing to log in to"), std::string::npos);
}

class ToolOnServer : public LoopbackServerTest {
 protected:
  TempDir home;
  ToolRunner tool{home.path().string()};
};

// Both runs meet the same unchanged server. The second tells the tool to expect another acceptance
// word, so the same answer no longer counts as a login. The refusal is a result, printed on
// standard output with status 1, unlike the errors that go to standard error.
TEST_F(ToolOnServer, LoginAcceptedAndRefused) {
  ToolResult ok = tool.Run({"login", server().BaseUrl()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "login accepted\n");

  tool.SetEnv("QUORL_LOGIN_ACCEPTANCE_WORD", "SomethingElse");
  ToolResult refused = tool.Run({"login", server().BaseUrl()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "login refused\n");
}

TEST_F(ToolOnServer, UnreachableServerExitsThree) {
  // The address is still asked for after the stop, so the tool is sent to a port where this server
  // no longer listens. Status 3 keeps that case apart from a refused login, which is 1.
  server().Stop();
  ToolResult r = tool.Run({"login", server().BaseUrl()});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.rfind("quorl: login " + server().BaseUrl() + ": 0x800C0005 ", 0), 0u) << r.err;
}

// What the bash completion offers for the words typed so far (the last one
// being completed).
std::string Complete(const std::string& words) {
  // The script plays the part of the shell's Tab key: it fills the variables bash would set and
  // calls the completion function directly. The words go in unquoted so that bash splits them:
  // "roster im" gives the tool path, roster and im, with COMP_CWORD 2. Several offers come back on
  // one line with spaces between, and echo ends it with a newline even when there are none.
  const std::string script = std::string("source '") + QUORL_COMPLETION_PATH + "'; COMP_WORDS=('" +
                             QUORL_TOOL_PATH + "' " + words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " +
                             "_quorl; echo \"${COMPREPLY[*]}\"";
  std::vector<std::string> argv{"/bin/bash", "-c", script};
  // These pointers borrow the text of the strings in argv, which must stay alive and unmoved until
  // the spawn. The null at the end marks where the list stops.
  std::vector<char*> argp{argv[0].data(), argv[1].data(), argv[2].data(), nullptr};
  int pipefd[2];
  // A bare "" cannot be mistaken for a completion without offers, since that still prints a
  // newline.
  if (pipe(pipefd) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copy of the write end, or the read loop below would wait forever
  // for an end of file.
  close(pipefd[1]);
  std::string out;
  char buf[256];
  // Reading goes on until end of file or an error, and is skipped when the spawn failed.
  for (ssize_t n; rc == 0 && (n = read(pipefd[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  // The wait comes after the pipe is drained; the other way round, a child blocked on a full pipe
  // would not exit.
  if (rc == 0) waitpid(pid, nullptr, 0);
  return out;
}

TEST_F(ToolBasics, TheDemoShowsTheLoginPairAsAnEllipsis) {
  ToolResult demo = tool.Run({"demo"});
  ASSERT_EQ(demo.status, 0) << demo.err;
  std::size_t shown = 0;
  for (const std::string name : {"LoginKey=", "LoginValue="}) {
    // Each search resumes one character after the last hit, so every occurrence is checked and not
    // just the first.
    for (auto at = demo.out.find(name); at != std::string::npos; at = demo.out.find(name, at + 1)) {
      // The three bytes are the UTF-8 form of the ellipsis character, which must stand directly
      // after the equals sign where the real value would be.
      ++shown;
      EXPECT_EQ(demo.out.compare(at + name.size(), 3, "\xE2\x80\xA6"), 0) << demo.out.substr(at, 60);
    }
  }
  // The loop passes trivially if the demo prints no login pair, so a minimum count is required as
  // well.
  EXPECT_GT(shown, 10u) << "the demo shows no request with a login pair";
}

TEST_F(ToolBasics, BashCompletionOffersCommandsAndOptions) {
  EXPECT_EQ(Complete("ros"), "roster\n");
  EXPECT_EQ(Complete("roster im"), "import\n");
  EXPECT_EQ(Complete("summary exam.xml --ro"), "--roster\n");
  // An option that is also the start of a longer one is offered together with it.
  EXPECT_EQ(Complete("roster add r.xml --passw"), "--password --password-file\n");
}

TEST_F(ToolBasics, BashCompletionOffersValuesAndFiles) {
  EXPECT_EQ(Complete("list dir --kind exa"), "exam-lists exams\n");
  EXPECT_EQ(Complete("roster import r.xml s.csv --mode sk"), "skip-existing\n");
  EXPECT_EQ(Complete("check f.xml --class Vellard"), "VellardExam VellardLesson VellardLiveEx\n");
  EXPECT_EQ(Complete("registry get HKEY_L"), "HKEY_LOCAL_MACHINE\n");
  EXPECT_EQ(Complete("account role a.txt ann st"), "staff\n");
  // The stream is a temporary, so the file is flushed and closed before the completion looks for
  // it.
  std::ofstream(home.File("pool_one.xml")) << "<questionPool/>";
  // The same file is offered both as the value of an option and, in the next check, as a plain
  // argument.
  EXPECT_EQ(Complete("summary e.xml --pool " + home.File("pool_")), home.File("pool_one.xml") + "\n");
  EXPECT_EQ(Complete("get " + home.File("pool_o")), home.File("pool_one.xml") + "\n");
}

// Starts `quorl serve` with `args` and reads its start line.
struct Served {
  // Stays 0 when nothing was started. Callers must check for that before StopServe, because kill
  // with pid 0 signals the whole process group, the test included.
  pid_t pid = 0;
  std::string line;
};

Served SpawnServe(const std::vector<std::string>& args) {
  Served served;
  int pipefd[2];
  if (pipe(pipefd) != 0) return served;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  std::vector<std::string> argv{QUORL_TOOL_PATH, "serve"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers are taken only once argv is complete: a vector that grows moves its strings, and
  // short strings keep their text inside themselves.
  std::vector<char*> argp;
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  // After a failed spawn the content of pid is unspecified, so it is put back to 0.
  if (posix_spawn(&served.pid, argp[0], &actions, nullptr, argp.data(), environ) != 0) served.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  // Reading one byte at a time stops exactly at the line end. It also makes the caller wait until
  // the server has announced its address; if the process dies first, the read returns 0 and the
  // line stays short.
  char c;
  while (read(pipefd[0], &c, 1) == 1 && c != '\n') served.line += c;
  // From here on nobody reads the server's standard output, and a later write to it would fail or
  // raise SIGPIPE. The tests that send requests to such a server start it with --quiet.
  close(pipefd[0]);
  return served;
}

// Sends `sig` and returns the exit status, or -1 when it did not exit.
int StopServe(pid_t pid, int sig) {
  kill(pid, sig);
  int wstatus = 0;
  // A process killed by the signal did not exit by itself and yields -1, so a result of 0 shows
  // that the server caught the signal and shut down in order.
  if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) return -1;
  return WEXITSTATUS(wstatus);
}

TEST_F(ToolBasics, ServeUntilTerminated) {
  const std::string folder = home.File("served");
  Served served = SpawnServe({folder});
  ASSERT_NE(served.pid, 0);
  // No port was asked for, so the number is not known beforehand and only the text in front of it
  // is compared.
  EXPECT_EQ(served.line.rfind("serving " + folder + " at http://127.0.0.1:", 0), 0u) << served.line;
  EXPECT_EQ(StopServe(served.pid, SIGTERM), 0);
}

TEST_F(ToolBasics, ServesHttpsWithTheCertificateAndKeyItIsGiven) {
  const std::string d = home.path().string();
  MakeCertificates(d);
  // A failed ASSERT inside a helper returns from the helper only, so the test has to stop itself
  // before it uses missing certificates.
  if (HasFatalFailure()) return;
  const std::string folder = home.File("served");
  Served served =
      SpawnServe({folder, "--tls-cert", d + "/server.pem", "--tls-key", d + "/server.key", "--quiet"});
  ASSERT_NE(served.pid, 0);
  const std::string prefix = "serving " + folder + " at https://127.0.0.1:";
  ASSERT_EQ(served.line.rfind(prefix, 0), 0u) << served.line;
  const std::size_t at = served.line.find("https://");
  // The address runs up to the next space, or to the end of the line if there is none. It ends in
  // a slash, which is why page names are appended directly.
  const std::string base = served.line.substr(at, served.line.find(' ', at) - at);
  // The library's own client, verifying the server against the test CA.
  quorl::settings::Set("http.ca_file", d + "/ca.pem");
  const auto saved = quorl::platform::HttpPost(base + "SaveLorvixObject.asp?ObjName=Exam&FileName=a_qvxm.xml",
                                               "<exam><title>Over TLS</title></exam>");
  EXPECT_EQ(saved.status, 200);
  const auto loaded =
      quorl::platform::HttpPost(base + "LoadLorvixObject.asp?ObjName=Exam&FileName=a_qvxm.xml");
  EXPECT_EQ(loaded.status, 200);
  EXPECT_EQ(loaded.text, "<exam><title>Over TLS</title></exam>");
  // The tag handed out on saving must be the one handed out on loading, so a client can keep it
  // from its own save.
  EXPECT_EQ(loaded.Header("ETag"), saved.Header("ETag"));
  quorl::settings::Reload();
  EXPECT_EQ(StopServe(served.pid, SIGTERM), 0);
  EXPECT_TRUE(std::filesystem::exists(folder + "/a_qvxm.xml"));
}

TEST_F(ToolBasics, ASecondServeOnAPortInUseRefusesToStart) {
  Served first = SpawnServe({home.File("first"), "--quiet"});
  ASSERT_NE(first.pid, 0);
  const std::string prefix = "serving " + home.File("first") + " at http://127.0.0.1:";
  ASSERT_EQ(first.line.rfind(prefix, 0), 0u) << first.line;
  // The port is the text between the prefix and the next slash. It has to be read from the start
  // line because the first server was given none.
  const std::string port =
      first.line.substr(prefix.size(), first.line.find('/', prefix.size()) - prefix.size());
  ToolResult second = tool.Run({"serve", home.File("second"), "--port", port, "--quiet"});
  EXPECT_NE(second.status, 0);
  EXPECT_NE(second.err.find("address already in use"), std::string::npos) << second.err;
  EXPECT_EQ(second.out, "");
  // Every request still reaches the first server.
  for (int i = 0; i < 10; ++i) {
    const std::string url = "http://127.0.0.1:" + port + "/SaveLorvixObject.asp?ObjName=Exam&FileName=x" +
                            std::to_string(i) + ".xml";
    // If two servers shared the port, some of these saves could land in the second folder. Ten of
    // them make such a split likely to show in the count below.
    EXPECT_EQ(quorl::platform::HttpPost(url, "<a/>").status, 200);
  }
  EXPECT_EQ(StopServe(first.pid, SIGTERM), 0);
  std::size_t stored = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.File("first")))
    stored += entry.is_regular_file();
  EXPECT_EQ(stored, 10u);
  // The second server may have created its folder before it failed, but it must have stored
  // nothing there.
  EXPECT_FALSE(std::filesystem::exists(home.File("second")) &&
               !std::filesystem::is_empty(home.File("second")));
}

TEST_F(ToolBasics, ServeWithLoginRequiredAndABodyLimit) {
  const std::string folder = home.File("served");
  Served served =
      SpawnServe({folder, "--bind", "127.0.0.1", "--require-login", "--max-body", "1K", "--quiet"});
  ASSERT_NE(served.pid, 0);
  const std::string prefix = "serving " + folder + " at ";
  ASSERT_EQ(served.line.rfind(prefix, 0), 0u) << served.line;
  // The address ends at the space before "(login required)".
  const std::string url =
      served.line.substr(prefix.size(), served.line.find(' ', prefix.size()) - prefix.size());
  EXPECT_NE(served.line.find("(login required)"), std::string::npos);

  // The handshake: fetch a key, digest it, and send both along with the request.
  const std::string key = quorl::platform::HttpPost(url + "LoginKey.asp").text;
  const std::string save = url + "SaveLorvixObject.asp?ObjName=Exam&FileName=a.xml";
  const std::string pair = "&LoginKey=" + key + "&LoginValue=" + quorl::EncryptPassword(key);
  EXPECT_EQ(quorl::platform::HttpPost(save, "<a/>").status, 403);
  // The body is 2007 bytes, above the 1K limit. It carries a valid login pair, so the 413 can come
  // only from the size and not from the login check.
  EXPECT_EQ(quorl::platform::HttpPost(save + pair, "<a>" + std::string(2000, 'x') + "</a>").status, 413);
  // The pair is used a second time here, so the refused request must not have used it up.
  auto stored = quorl::platform::HttpPost(save + pair, "<a/>");
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored.text, "");
  // SIGINT, the signal of Ctrl-C, must end the server as cleanly as SIGTERM does in the other
  // tests.
  EXPECT_EQ(StopServe(served.pid, SIGINT), 0);
}

}  // namespace

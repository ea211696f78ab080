// The object server with an accounts file: keys only for accounts' HTTP
// Basic credentials, each role's table of allowed and refused requests
// (nothing stored on a refusal), failed logins limited, keys expiring, and no
// password or key in the log.
#include "server/access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/settings.h"
#include "quorl/roster/student.h"
#include "quorl/roster/students.h"
#include "quorl/store/security.h"
#include "server/accounts.h"
#include "server/object_server.h"
#include "support/basic_auth.h"
#include "support/error_assert.h"
#include "support/server_site.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quorl::platform::HttpPost;
using quorl::platform::HttpReply;
using quorl::server::Role;

// The role table below edits this text by searching for `"1"`, `Lee` and `</students>`, so each
// must stay present and its first match must stay the counter, Ann's last name and the closing
// tag.
const char kRoster[] =
    "<students autoStudentID=\"1\"><student><id>SID00001</id><name><first>Ann</first><last>Lee</last></name>"
    "<username>ann</username></student></students>";
const char kStudentTwo[] =
    "<student><id>SID00002</id><name><first>Bo</first><last>Ng</last></name>"
    "<username>bo</username></student>";

// The server over a store of the test's kind (support/server_site.h).
class AccessTest : public StoreSiteTest {
 protected:
  // The clock is replaced first, then the accounts file and the three documents are written, and
  // Start comes last, so the server comes up with all of them in place. Each password here is
  // repeated in the tests that log in.
  void SetUp() override {
    quorl::SetClock(clock_);
    // Parsing empty text gives an empty set to add to; the second argument is only the name that
    // error messages use for the source.
    quorl::server::Accounts accounts = quorl::server::Accounts::Parse("", "accounts");
    accounts.Add("kiosk", Role::kPlayer, "kiosk-pw");
    accounts.Add("ms.lee", Role::kStaff, "staff-pw");
    accounts.Add("root", Role::kAdmin, "admin-pw");
    accounts.Save(dir_.File("accounts"));
    site().Seed("final_qvxm.xml", "<exam><title>Final</title></exam>", "Exam");
    site().Seed("roster.xml", kRoster, "Students");
    site().Seed("live.xml", "<liveResults><title>Typing</title></liveResults>", "LiveExResults");
    quorl::server::ServerOptions options;
    options.accounts_file = dir_.File("accounts");
    // KeysExpireAndNoSecretReachesTheLog advances the clock by exactly this many seconds, so the
    // two numbers must change together.
    options.key_lifetime_seconds = 600;
    options.log = quorl::server::LogMode::kVerbose;
    // The server answers while the test's thread waits in HttpPost, so lines arrive from another
    // thread and log_ is touched only under log_mu_. The sink captures `this`, so the fixture must
    // outlive the running server.
    options.log_sink = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(log_mu_);
      log_.push_back(line);
    };
    site().Start(options);
  }
  // The base class goes first, so the manual clock is still installed while the site is taken
  // down; only then does the process return to its default clock.
  void TearDown() override {
    StoreSiteTest::TearDown();
    quorl::SetClock(nullptr);
  }

  // The stored text of `name`, empty when none.
  std::string Stored(const std::string& name) { return site().StoredOr(name, ""); }
  std::string Url(const std::string& page) { return site().Url(page); }
  std::string BaseUrl() { return site().server().BaseUrl(); }
  // First step of the login. An empty argument sends no Authorization header at all, which is a
  // different case from a header that is present but malformed.
  HttpReply AskKey(const std::string& authorization) {
    quorl::platform::HttpHeaders headers;
    if (!authorization.empty()) headers.emplace_back("Authorization", authorization);
    return HttpPost(Url("LoginKey.asp"), "", headers);
  }
  // "&LoginKey=..&LoginValue=.." of a fresh key of the account.
  std::string Pair(const std::string& user, const std::string& password) {
    // The text begins with `&` because callers append it to a URL that already has a query. Every
    // call asks for a new key, and a refused login is reported here but does not stop the test,
    // since a function that returns a value cannot use ASSERT.
    HttpReply key = AskKey(Basic(user, password));
    EXPECT_EQ(key.status, 200) << key.text;
    return "&LoginKey=" + key.text + "&LoginValue=" + quorl::EncryptPassword(key.text);
  }
  // Returns a copy taken under the lock, so a test can walk the lines while the server goes on
  // adding to log_.
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(log_mu_);
    return log_;
  }

  // Time stands still until a test calls Advance, so keys and login limits cannot run out because
  // a test is slow.
  std::shared_ptr<quorl::ManualClock> clock_ = std::make_shared<quorl::ManualClock>();
  TempDir dir_;
  std::mutex log_mu_;
  std::vector<std::string> log_;
};

TEST_P(AccessTest, KeysAreIssuedOnlyToAnAccountsCredentials) {
  // A request without credentials must get the Basic challenge as well as the 401, since that
  // header tells a client how to log in.
  HttpReply none = AskKey("");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.Header("WWW-Authenticate"), "Basic realm=\"quorl\", charset=\"UTF-8\"");
  EXPECT_NE(none.text, "");
  HttpReply wrong = AskKey(Basic("ms.lee", "guess"));
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.text, "Login failed for account \"ms.lee\": wrong name or password");
  // The password is a valid one, but of another account: it must match the named account, not just
  // any of them.
  EXPECT_EQ(AskKey(Basic("nobody", "staff-pw")).status, 401);
  // `!!!` is not base64, so this header cannot be decoded into a name and password; it must end as
  // a plain 401 like a wrong password.
  EXPECT_EQ(AskKey("Basic !!!").status, 401);

  HttpReply good = AskKey(Basic("ms.lee", "staff-pw"));
  ASSERT_EQ(good.status, 200);
  EXPECT_EQ(good.text.size(), 32u);
  EXPECT_EQ(good.text.find_first_not_of("0123456789abcdef"), std::string::npos) << good.text;
  // Asking again with the same credentials gives another key, so keys belong to a login and are
  // not derived from the account.
  EXPECT_NE(AskKey(Basic("ms.lee", "staff-pw")).text, good.text);

  // The handshake's second step accepts the key; every other page needs it.
  const std::string pair = "LoginKey=" + good.text + "&LoginValue=" + quorl::EncryptPassword(good.text);
  EXPECT_EQ(HttpPost(Url("Login.asp?" + pair)).text, quorl::settings::AcceptanceWord());
  EXPECT_EQ(HttpPost(Url("LoadLorvixObject.asp?ObjName=Exam&FileName=final_qvxm.xml")).status, 403);
  EXPECT_EQ(HttpPost(Url("LoadLorvixObject.asp?ObjName=Exam&FileName=final_qvxm.xml&" + pair)).status, 200);
}

// Runs one request per row under the account's own fresh key. The status tells the reasons apart:
// 403 is the role's refusal, 428 a player's roster save without If-Match, 412 one whose tag is not
// the stored version. So the same roster_added body gives 200 with the current tag, 428 with none
// and 412 with `"0123"`.
TEST_P(AccessTest, EachRoleMayMakeExactlyTheRequestsOfItsTable) {
  // The 11 is the length of `</students>`. The closing tag is replaced by the second student and
  // the tag again, so Ann stays first and untouched and the new entry follows her.
  const std::string roster_added = std::string(kRoster).replace(std::string(kRoster).find("</students>"), 11,
                                                                std::string(kStudentTwo) + "</students>");
  // Besides the added student, the counter moves from 1 to 7. A player may move it forward, and by
  // more than one.
  const std::string roster_counter =
      std::string(roster_added).replace(roster_added.find("\"1\""), 3, "\"7\"");
  // Renaming Ann from Lee to Li alters a stored student instead of adding one: refused to the
  // player even with the current tag, allowed to staff without any tag.
  std::string roster_changed = kRoster;
  roster_changed.replace(roster_changed.find("Lee"), 3, "Li");
  struct Case {
    const char* account;
    const char* page;
    const char* obj_name;
    // Pasted into the URL as it stands, so a row can add further parameters after the name, as in
    // `roster.xml&StudentID=SID00001`.
    const char* file;
    std::string body;
    int status;
    // If-Match: nothing, "current" for the stored roster's ETag, or a tag.
    const char* if_match = nullptr;
  } cases[] = {
      {"kiosk", "LoadLorvixObject.asp", "Exam", "final_qvxm.xml", "", 200},
      {"kiosk", "LoadLorvixObject.asp", "Students", "roster.xml", "", 200},
      {"kiosk", "GetTitleFileNames.asp", "ExamList", "", "", 200},
      {"kiosk", "SaveLorvixObject.asp", "Exam", "final_qvxm_SID00001_01.xml", "<exam/>", 200},
      {"kiosk", "SaveLorvixObject.asp", "Lesson", "intro_qvl_SID00001.xml", "<lesson/>", 200},
      {"kiosk", "SaveLorvixObject.asp", "LiveExResults", "live.xml", "<liveResults/>", 200},
      {"kiosk", "SaveLorvixObject.asp", "LiveExResults", "new_live.xml", "<liveResults/>", 200},
      {"kiosk", "SaveLorvixObject.asp", "Students", "roster.xml", roster_added, 200, "current"},
      {"kiosk", "SaveLorvixObject.asp", "Students", "roster.xml", roster_counter, 200, "current"},
      {"kiosk", "SaveLorvixObject.asp", "Students", "new_roster.xml", "<students/>", 200, "\"absent\""},
      // A player's roster save names the version it adds to, and only that one.
      {"kiosk", "SaveLorvixObject.asp", "Students", "roster.xml", roster_added, 428},
      {"kiosk", "SaveLorvixObject.asp", "Students", "roster.xml", roster_added, 412, "\"0123\""},
      {"kiosk", "DeleteLorvixObject.asp", "LiveExResults", "live.xml", "", 200},
      {"kiosk", "SaveLorvixObject.asp", "Exam", "final_qvxm.xml", "<exam/>", 403},
      {"kiosk", "SaveLorvixObject.asp", "LiveExResults", "final_qvxm.xml", "<liveResults/>", 403},
      {"kiosk", "SaveLorvixObject.asp", "LiveExResults", "other.xml", "<exam/>", 403},
      {"kiosk", "SaveLorvixObject.asp", "Students", "roster.xml", roster_changed, 403, "current"},
      {"kiosk", "SaveLorvixObject.asp", "Students", "roster.xml", "<students autoStudentID=\"1\"/>", 403,
       "current"},
      {"kiosk", "SaveLorvixObject.asp", "Students", "final_qvxm.xml", "<students/>", 403, "*"},
      {"kiosk", "DeleteLorvixObject.asp", "Exam", "final_qvxm.xml", "", 403},
      {"kiosk", "DeleteLorvixObject.asp", "Student", "roster.xml&StudentID=SID00001", "", 403},
      {"kiosk", "LoadLorvixObject.asp", "ExamSummary", "final_qvxm.xml&AttemptNum=1", "", 403},
      {"ms.lee", "SaveLorvixObject.asp", "Exam", "final_qvxm.xml", "<exam/>", 200},
      {"ms.lee", "SaveLorvixObject.asp", "Students", "roster.xml", roster_changed, 200},
      {"ms.lee", "LoadLorvixObject.asp", "ExamSummary", "final_qvxm.xml&AttemptNum=1", "", 200},
      {"ms.lee", "DeleteLorvixObject.asp", "Student", "roster.xml&StudentID=SID00001", "", 200},
      {"root", "DeleteLorvixObject.asp", "Exam", "final_qvxm.xml", "", 200},
  };
  const std::string passwords[] = {"kiosk-pw", "staff-pw", "admin-pw"};
  for (const Case& c : cases) {
    // Names the failing row in the output, since every row runs through the same assertions.
    SCOPED_TRACE(std::string(c.account) + " " + c.page + " " + c.obj_name + " " + c.file);
    // Every case starts from the same documents.
    site().Seed("final_qvxm.xml", "<exam><title>Final</title></exam>", "Exam");
    site().Seed("roster.xml", kRoster, "Students");
    site().Seed("live.xml", "<liveResults><title>Typing</title></liveResults>", "LiveExResults");
    const std::string account = c.account;
    const std::string& password = account == "kiosk"    ? passwords[0]
                                  : account == "ms.lee" ? passwords[1]
                                                        : passwords[2];
    // Taken after the seeding and before the request, so any difference later comes from this
    // row's request.
    const std::string before = Stored("final_qvxm.xml") + Stored("roster.xml");
    quorl::platform::HttpHeaders headers;
    if (c.if_match != nullptr && std::string(c.if_match) == "current") {
      // The tag is read with the root account just after the roster was seeded again, so it
      // belongs to the version that this row's save will meet. A tag kept from an earlier row
      // could be out of date.
      headers.emplace_back("If-Match",
                           HttpPost(Url("LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml" +
                                        Pair("root", "admin-pw")))
                               .Header("ETag"));
    } else if (c.if_match != nullptr) {
      // Other tags go out exactly as written, with the quotes that an entity tag needs; `*` is the
      // one form without them.
      headers.emplace_back("If-Match", c.if_match);
    }
    HttpReply reply = HttpPost(
        Url(std::string(c.page) + "?ObjName=" + c.obj_name + "&FileName=" + c.file + Pair(account, password)),
        c.body, headers);
    EXPECT_EQ(reply.status, c.status) << reply.text;
    EXPECT_NE(reply.status != 200 ? reply.text : "-", "");
    // This covers 428 and 412 as well as 403: a request turned down for any reason leaves the exam
    // and the roster as they were.
    if (c.status != 200) {
      EXPECT_EQ(Stored("final_qvxm.xml") + Stored("roster.xml"), before);
    }
    // One row creates this roster under the tag `"absent"`, and the seeding above does not reset
    // it, so it is taken away after every row.
    site().Remove("new_roster.xml");
    if (c.status == 403) {
      // Searching backwards from position 0 can match only at the start, so this fixes the
      // beginning of the message and leaves the reason after it free.
      EXPECT_EQ(reply.text.rfind("Refused: account \"" + account + "\"", 0), 0u) << reply.text;
      EXPECT_EQ(Stored("final_qvxm.xml") + Stored("roster.xml"), before);
      // Only a refused row names other.xml, so it must not exist after any refusal.
      EXPECT_EQ(site().Stored("other.xml"), std::nullopt);
    }
  }
}

#ifndef QUORL_DATABASE_STORE_TESTS
// The login state a server keeps itself, timed by the replaceable clock (a
// database store keeps it in the database, timed by the database's clock).
TEST_P(AccessTest, RepeatedFailedLoginsAreSlowedPerAddressAndAccount) {
  // All ten wrong guesses still get the ordinary 401; the limit shows from the eleventh request
  // on. The clock does not move, so they all fall at the same moment.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(AskKey(Basic("ms.lee", "guess" + std::to_string(i))).status, 401);
  // Past the limit even the right password waits.
  HttpReply limited = AskKey(Basic("ms.lee", "staff-pw"));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.Header("Retry-After"), "60");
  EXPECT_EQ(limited.text, "Too many failed logins: try again in 60 seconds");
  clock_->Advance(30);
  // Root never failed a login, yet it has to wait too, because the requests come from the same
  // address. Of the 60 seconds 30 are left, and the later attempts have not started the wait
  // again, so ms.lee gets in once 60 have passed.
  EXPECT_EQ(AskKey(Basic("root", "admin-pw")).Header("Retry-After"), "30");
  clock_->Advance(30);
  EXPECT_EQ(AskKey(Basic("ms.lee", "staff-pw")).status, 200);
}

TEST_P(AccessTest, KeysExpireAndNoSecretReachesTheLog) {
  HttpReply key = AskKey(Basic("ms.lee", "staff-pw"));
  // The same URL is sent before and after the clock moves, so the age of the key is the only thing
  // that differs between the 200 and the 403.
  const std::string load = "LoadLorvixObject.asp?ObjName=Exam&FileName=final_qvxm.xml&LoginKey=" + key.text +
                           "&LoginValue=" + quorl::EncryptPassword(key.text);
  EXPECT_EQ(HttpPost(Url(load)).status, 200);
  // A failed login is made on purpose, so that the log check below also covers a password that was
  // refused.
  AskKey(Basic("ms.lee", "wrong-pw"));
  // Exactly the lifetime set in SetUp: a key is already refused at 600 seconds, not only after
  // them.
  clock_->Advance(600);
  EXPECT_EQ(HttpPost(Url(load)).status, 403);
  const std::vector<std::string> log = Log();
  // With an empty log the loop below would pass without checking anything.
  ASSERT_FALSE(log.empty());
  for (const std::string& line : log) {
    // Both halves of the key pair count as secrets, since together they open the pages, and `$y$`
    // begins the stored password hashes.
    for (const std::string& secret : {std::string("staff-pw"), std::string("wrong-pw"), key.text,
                                      quorl::EncryptPassword(key.text), std::string("$y$")})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

// The rule behind a player's roster save, checked without a server. Line breaks and indents may
// differ and the counter may rise, as from 1 to 2 in the first case, but stored students must stay
// unchanged and in front: putting B before A is refused although A is still there.
TEST(AccessRulesTest, OnlyAddsStudentsComparesElementsNotBytes) {
  struct Case {
    const char* stored;
    const char* saved;
    bool adds_only;
  } cases[] = {
      {"<students autoStudentID=\"1\"><student><id>A</id></student></students>",
       "<students autoStudentID=\"2\">\n  <student>\n    <id>A</id>\n  </student>\n  "
       "<student><id>B</id></student>\n"
       "</students>",
       true},
      {"<students autoStudentID=\"2\"/>", "<students autoStudentID=\"1\"/>", false},  // the counter went back
      {"<students a=\"x\"/>", "<students a=\"y\"/>", false},
      {"<students><student><id>A</id></student></students>",
       "<students><student><id>B</id></student></students>", false},
      {"<students><student><id>A</id></student></students>",
       "<students><student><id>B</id></student><student><id>A</id></student></students>", false},
      {"<students/>", "<students><exam/></students>", false},
      {"<exam/>", "<students/>", false},
      {"<students/>", "<students><student><id>A</id></student>", false},  // not well-formed
  };
  for (const Case& c : cases)
    EXPECT_EQ(quorl::server::OnlyAddsStudents(c.stored, c.saved), c.adds_only)
        << c.stored << " -> " << c.saved;
}
#endif

// The library's side of the login: the key request carries the account of
// the settings (password from a private file) or of ~/.netrc.
class LibraryLoginTest : public AccessTest {
 protected:
  void TearDown() override {
    quorl::settings::Reload();
    // HOME belongs to the whole process, so it is put back for the tests that follow, but only
    // when SetHome changed it.
    if (home_) setenv("HOME", home_->c_str(), 1);
    AccessTest::TearDown();
  }
  // There is one file per test, so a second call overwrites the first password. The stream is a
  // temporary that closes at the end of its statement, so the text is written before chmod, which
  // sets the exact mode whatever the umask is.
  std::string PasswordFile(const std::string& password, mode_t mode) {
    const std::string file = dir_.File("password");
    std::ofstream(file) << password << "\n";
    chmod(file.c_str(), mode);
    return file;
  }
  void UseAccount(const std::string& user, const std::string& password_file) {
    quorl::settings::Set("object_server.user", user);
    quorl::settings::Set("object_server.password_file", password_file);
  }
  void SetHome(const std::string& home) {
    // Only the first call remembers the old value; a second would otherwise save the test's own
    // directory as the original. If HOME was not set, `/` is restored.
    if (!home_) home_ = std::getenv("HOME") ? std::getenv("HOME") : "/";
    setenv("HOME", home.c_str(), 1);
  }
  std::optional<std::string> home_;
};

TEST_P(LibraryLoginTest, TheSettingsAccountLogsIn) {
  quorl::Security security;
  UseAccount("ms.lee", PasswordFile("staff-pw", 0600));
  EXPECT_TRUE(security.Login(BaseUrl()));
  EXPECT_NE(security.ValidationString().find("LoginKey="), std::string::npos);

  // Same path, new content: the login must fail now, so the password that worked a moment ago may
  // not be reused.
  UseAccount("ms.lee", PasswordFile("guess", 0600));
  EXPECT_FALSE(security.Login(BaseUrl()));
  UseAccount("", "");
  EXPECT_FALSE(security.Login(BaseUrl()));  // no credentials at all: 401
}

TEST_P(LibraryLoginTest, APlayerSignsAStudentUpThroughAddStudent) {
  quorl::Security security;
  UseAccount("kiosk", PasswordFile("kiosk-pw", 0600));
  ASSERT_TRUE(security.Login(BaseUrl()));
  auto student = std::make_shared<quorl::Student>();
  student->SetUserName("cy");
  student->SetFirstName("Cy");
  student->SetLastName("Ho");
  quorl::Students students;
  // By the role table, a player's roster save needs the stored version's tag and must leave
  // existing students alone. Success therefore shows that the library meets both conditions by
  // itself, and the checks below look for the old student beside the new one.
  EXPECT_TRUE(students.AddStudent(BaseUrl() + "roster.xml", student, quorl::Variant::Null()));
  EXPECT_NE(Stored("roster.xml").find("<username>cy</username>"), std::string::npos);
  EXPECT_NE(Stored("roster.xml").find("<username>ann</username>"), std::string::npos);
}

#ifndef QUORL_DATABASE_STORE_TESTS
// The library's own credentials: the same over any store.
TEST_P(LibraryLoginTest, APasswordFileOthersMayReadIsRefusedUnread) {
  quorl::Security security;
  const std::string file = PasswordFile("staff-pw", 0644);
  UseAccount("ms.lee", file);
  EXPECT_QUORL_ERROR(security.Login(BaseUrl()), quorl::errc::kPermissionDenied, "",
                     "Permission denied: " + file +
                         " has mode 0644: others may read or change the password (chmod 600 " + file + ")");
  // A user name without a password file is an error of its own, not an anonymous login that simply
  // returns false.
  UseAccount("ms.lee", "");
  EXPECT_QUORL_ERROR(security.Login(BaseUrl()), quorl::errc::kInvalidArgument, "", "");
  for (const std::string& line : Log()) EXPECT_EQ(line.find("staff-pw"), std::string::npos) << line;
}

TEST_P(LibraryLoginTest, NetrcGivesTheAccountWhenTheSettingsNameNone) {
  const std::string home = dir_.File("home");
  fs::create_directories(home);
  {
    // The inner block closes the stream, so the line is on disk before the mode is set and the
    // login reads it.
    std::ofstream netrc(home + "/.netrc");
    // The machine name has to equal the host in BaseUrl for the entry to be found.
    netrc << "machine 127.0.0.1 login kiosk password kiosk-pw\n";
  }
  chmod((home + "/.netrc").c_str(), 0600);
  SetHome(home);
  // UseAccount is not called here, so the settings name no account and ~/.netrc is the only source
  // of credentials.
  quorl::Security security;
  EXPECT_TRUE(security.Login(BaseUrl()));
}
#endif

// Parameterized tests run only for suites instantiated by name. Deriving from AccessTest does not
// bring its tests along, so each fixture needs its own line.
INSTANTIATE_STORE_KINDS(AccessTest);
INSTANTIATE_STORE_KINDS(LibraryLoginTest);

}  // namespace

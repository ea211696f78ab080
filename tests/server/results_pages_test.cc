// The results pages over real HTTP: each page's status and type, the CSV
// and JSON byte for byte as `quorl analysis` prints them, the marks of the
// plots, the escaping of hostile document texts, and who may see them with
// accounts (a staff account's Basic credentials or login pair; a player
// refused) or with login required.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "quorl/assessment/item_analysis.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/text_books.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/settings.h"
#include "quorl/store/security.h"
#include "server/accounts.h"
#include "server/analysis_report.h"
#include "server/object_server.h"
#include "support/analysis_site.h"
#include "support/basic_auth.h"
#include "support/temp_dir.h"
#include "tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using quorl::platform::HttpGet;
using quorl::platform::HttpHeaders;
using quorl::platform::HttpPost;
using quorl::platform::HttpReply;
using quorl::server::Role;

// One character per question in order: 1 is right, 0 is wrong and - is not shown. Only s4, s5 and
// s6 were shown all three, so the whole-exam figures rest on their scores 2, 2 and 3, while the
// figures of one question also use the other students.
const std::vector<SiteRow> kRows = {
    {"s1", "11-"}, {"s2", "1-0"}, {"s3", "-01"}, {"s4", "110"}, {"s5", "011"}, {"s6", "111"},
};

// Restarts one character after each hit, so overlapping matches count too.
std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// A server over a site folder, with the options a test gives.
class ResultsPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock stands still unless a test advances it, which lets the login limit be tested
    // without waiting.
    quorl::SetClock(clock_);
    // The fixture has only three students with a complete exam, so the minimum is lowered to let
    // the figures appear.
    quorl::settings::Set("analysis.min_students", "1");
    fs::create_directories(Root());
    WriteAnalysisSite(Root(), kRows, {"O1", "O1", "O2"});
  }
  void TearDown() override {
    // The server goes first, so that it no longer runs when the settings are reloaded and the test
    // clock is taken away.
    server_.reset();
    quorl::settings::Reload();
    quorl::SetClock(nullptr);
  }
  // Each test calls this itself instead of SetUp, so that it can rewrite site files or choose
  // options beforehand. Url, Get and Pair go through server_ and need it to have run.
  void Serve(quorl::server::ServerOptions options = {}) {
    server_ = std::make_unique<quorl::server::ObjectServer>(Root(), options);
    server_->Start();
  }
  // Serves with an accounts file of a player, a staff and an admin account.
  void ServeWithAccounts() {
    // Parsing an empty text gives an account list to fill. The saved file lies beside the served
    // root folder, not inside it.
    quorl::server::Accounts accounts = quorl::server::Accounts::Parse("", "accounts");
    accounts.Add("kiosk", Role::kPlayer, "kiosk-pw");
    accounts.Add("ms.lee", Role::kStaff, "staff-pw");
    accounts.Add("root", Role::kAdmin, "admin-pw");
    accounts.Save(dir_.File("accounts"));
    quorl::server::ServerOptions options;
    options.accounts_file = dir_.File("accounts");
    Serve(options);
  }
  fs::path Root() const { return dir_.path() / "root"; }
  // The path is joined as it stands: it has no leading slash, and special characters must already
  // be percent-encoded.
  std::string Url(const std::string& path) const { return server_->BaseUrl() + path; }
  HttpReply Get(const std::string& path, const std::string& authorization = "") {
    HttpHeaders headers;
    // An empty string sends no header at all, which is a different case from sending wrong
    // credentials.
    if (!authorization.empty()) headers.emplace_back("Authorization", authorization);
    return HttpGet(Url(path), headers);
  }
  // "LoginKey=..&LoginValue=.." of a fresh key of the account.
  std::string Pair(const std::string& user, const std::string& password) {
    HttpReply key = HttpPost(Url("LoginKey.asp"), "", {{"Authorization", Basic(user, password)}});
    // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value.
    EXPECT_EQ(key.status, 200) << key.text;
    // The value is derived from the key the server gave out, not from the password; the password
    // only serves to obtain the key.
    return "LoginKey=" + key.text + "&LoginValue=" + quorl::EncryptPassword(key.text);
  }
  // The analysis the library makes of the site's course C1, section A.
  std::unique_ptr<quorl::ItemAnalysis> Library() const {
    // The order matters: the objectives take the loaded books, the pool takes the objectives, and
    // the analysis takes the pool. Course C1 and section A match the filter that the byte
    // comparison sends to the server and the tool.
    auto books = std::make_shared<quorl::TextBooks>();
    books->Load((Root() / "textbooks.xml").string());
    auto objectives = std::make_shared<quorl::Objectives>();
    objectives->Load((Root() / "objectives.xml").string(), books);
    auto pool = std::make_shared<quorl::QuestionPool>();
    pool->Load((Root() / "questionpool.xml").string(), objectives, quorl::Variant::Null());
    auto a = std::make_unique<quorl::ItemAnalysis>();
    a->Load((Root() / "roster.xml").string(), pool, quorl::Variant::Null(), "C1", "A",
            (Root() / "final_qvxm").string());
    return a;
  }

  std::shared_ptr<quorl::ManualClock> clock_ = std::make_shared<quorl::ManualClock>();
  // Declared before server_, so the folder outlives the server even when members are destroyed
  // without TearDown.
  TempDir dir_;
  std::unique_ptr<quorl::server::ObjectServer> server_;
};

TEST_F(ResultsPages, EachPageAnswersWithItsStatusAndType) {
  Serve();
  struct Case {
    std::string path;
    long status;
    std::string type;
    std::string holds;
  };
  // The extension picks the form: none or .xml gives HTML, and an app/ prefix is accepted. A
  // well-formed name of an exam that isn't there is 404, while a name that can't be one is 400:
  // ..%2Froster is judged after decoding to ../roster, and .csv leaves an empty name.
  const Case cases[] = {
      {"results/", 200, "text/html; charset=utf-8", "<a href=\"final_qvxm\">Final exam</a>"},
      {"results/final_qvxm", 200, "text/html; charset=utf-8", "<h1>Final exam<span"},
      {"app/results/final_qvxm.xml", 200, "text/html; charset=utf-8", "<h1>Final exam<span"},
      {"results/final_qvxm.csv", 200, "text/csv; charset=utf-8", "id,objective,attempts,"},
      {"results/final_qvxm.json", 200, "application/json", "\"exam\": \"final_qvxm\""},
      {"results/other_qvxm", 404, "text/plain; charset=utf-8", "The exam \"other_qvxm.xml\" does not load"},
      {"results/final_qvxm.json?StudentID=nobody", 404, "text/plain; charset=utf-8",
       "No first attempt of student \"nobody\" was read"},
      {"results/..%2Froster", 400, "text/plain; charset=utf-8", "Invalid exam name \"../roster\""},
      {"results/.csv", 400, "text/plain; charset=utf-8", "Invalid exam name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpReply r = Get(c.path);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_EQ(r.Header("Content-Type"), c.type);
    EXPECT_NE(r.text.find(c.holds), std::string::npos) << r.text.substr(0, 2000);
  }
  // Six first attempts, sX's and a second one of s6.
  EXPECT_NE(Get("results/").text.find("<td>final_qvxm</td><td class=\"num\">8</td>"), std::string::npos);
  EXPECT_EQ(Get("results/final_qvxm").Header("Cache-Control"), "no-store");
  // The name is given twice, the second time in the percent-encoded UTF-8 form; for this plain
  // name both read the same.
  EXPECT_EQ(Get("results/final_qvxm.csv").Header("Content-Disposition"),
            "attachment; filename=\"final_qvxm.csv\"; filename*=UTF-8''final_qvxm.csv");
  HttpReply post = HttpPost(Url("results/final_qvxm"), "");
  EXPECT_EQ(post.status, 405);
  // A page of the object server under a folder named so stays that page.
  EXPECT_EQ(HttpPost(Url("results/LoginKey.asp")).status, 200);
}

TEST_F(ResultsPages, CsvAndJsonAreTheBytesOfTheTool) {
  Serve();
  TempDir home;
  ToolRunner tool(home.path().string());
  // The same minimum as SetUp gives the server; with another value the two outputs could differ.
  tool.SetEnv("QUORL_ANALYSIS_MIN_STUDENTS", "1");
  const std::vector<std::string> filter = {"--course", "C1", "--section", "A"};
  auto run = [&](std::vector<std::string> args) {
    // The fixed arguments go in front and the filter behind, so {"--csv"} becomes analysis
    // final_qvxm, the root folder, --csv --course C1 --section A.
    args.insert(args.begin(), {"analysis", "final_qvxm", Root().string()});
    args.insert(args.end(), filter.begin(), filter.end());
    ToolResult r = tool.Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  const std::string query = "?CourseID=C1&SectionID=A";
  HttpReply csv = Get("results/final_qvxm.csv" + query);
  HttpReply json = Get("results/final_qvxm.json" + query);
  HttpReply review = Get("results/final_qvxm.json" + query + "&StudentID=s5");
  HttpReply review_csv = Get("results/final_qvxm.csv" + query + "&StudentID=s5");
  EXPECT_EQ(csv.text, run({"--csv"}));
  EXPECT_EQ(json.text, run({"--json"}));
  EXPECT_EQ(review.text, run({"--json", "--student", "s5"}));
  EXPECT_EQ(review_csv.text, run({"--csv", "--student", "s5"}));

  const auto library = Library();
  // The library's own result is a third source, so the server and the tool can't pass by sharing
  // the same wrong filter.
  EXPECT_EQ(csv.text, quorl::server::AnalysisCsv(*library));
  EXPECT_EQ(json.text, quorl::server::AnalysisJsonText(*library, "final_qvxm"));
  // Another section has to change the text, otherwise the equalities above would also hold for a
  // filter that does nothing.
  EXPECT_NE(Get("results/final_qvxm.csv?SectionID=B").text, csv.text);
}

TEST_F(ResultsPages, ThePageHoldsTheFiguresTablesAndOneMarkPerQuestionAndObjective) {
  Serve();
  // Section A leaves out sX, and the second attempt of s6 is not a first one, so 6 of the 8
  // attempts in the listing remain.
  const std::string page = Get("results/final_qvxm?SectionID=A").text;
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
  EXPECT_NE(page.find("<title>Results: Final exam - Quorl</title>"), std::string::npos);
  // Students shown every question: s4, s5, s6; mean 7/3; kr20 -1.5.
  EXPECT_NE(
      page.find("<dt>Students</dt><dd>3</dd><dd class=\"note\">shown every question, of 6 first attempts "
                "read</dd>"),
      std::string::npos);
  // (2 + 2 + 3) / 3 = 2.333.
  EXPECT_NE(page.find("<dt>Mean score</dt><dd>2.333</dd>"), std::string::npos);
  // Q1 and Q3 are each right for 2 of 3 students and Q2 for all, so the sum of p(1-p) is 2/9 + 0 +
  // 2/9 = 4/9. The variance of the scores is 2/9, which gives 3/2 * (1 - 2) = -1.5. The page
  // writes the sign as the character reference of a true minus.
  EXPECT_NE(page.find("<dt>Reliability (KR-20)</dt><dd>&#8722;1.500</dd>"), std::string::npos);
  EXPECT_EQ(Count(page, "class=\"mark\" data-question="), 3u);
  EXPECT_EQ(Count(page, "class=\"mark\" data-objective="), 2u);
  EXPECT_EQ(Count(page, "class=\"mark\" data-score="), 4u);  // 0 to 3 right
  EXPECT_EQ(Count(page, "<svg role=\"img\""), 3u);
  EXPECT_EQ(Count(page, "<caption"), 2u);
  // Five attempts, not three: a question counts every student who was shown it, and only s3 has a
  // - at Q1.
  EXPECT_NE(page.find("<tr><th scope=\"row\">Q1</th><td>O1</td><td class=\"num\">5</td>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"flag flag-negative\">negative</span>"), std::string::npos);
  EXPECT_NE(
      page.find(
          "<label for=\"section\">Section</label><input id=\"section\" name=\"SectionID\" value=\"A\">"),
      std::string::npos);
  // The links carry the section along.
  EXPECT_NE(page.find("<a href=\"final_qvxm.csv?SectionID=A\" download>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"./?SectionID=A\">All exams</a>"), std::string::npos);
}

TEST_F(ResultsPages, TextsFromDocumentsAreEscaped) {
  // Replaces files of the site before the server starts. The XML parser turns the entities back
  // into real markup, so the page has to escape the texts again. Each temporary stream closes at
  // the end of its statement, so the file is complete by then.
  std::ofstream(Root() / "final_qvxm.xml")
      << "<exam><title>&lt;script&gt;alert(1)&lt;/script&gt; &amp; \"quoted\" 'x'</title>"
         "<questionRef>Q1</questionRef><questionRef>Q2</questionRef><questionRef>Q3</questionRef></exam>";
  std::ofstream(Root() / "objectives.xml")
      << "<objectiveList><objective><id>O1</id><objectiveLabel>&lt;img src=x "
         "onerror=alert(2)&gt;</objectiveLabel>"
         "</objective><objective><id>O2</id></objective></objectiveList>";
  // Here the file name is hostile too, since it appears both in a link and as text.
  std::ofstream(Root() / "a&b\"<c>_qvxm.xml") << "<exam><title>&lt;b&gt;bold&lt;/b&gt;</title></exam>";
  Serve();
  const std::string page = Get("results/final_qvxm").text;
  // Searching for the bare tag openings works because the page has no script or img element of its
  // own.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;quoted&quot; &#39;x&#39;<span"),
            std::string::npos);
  EXPECT_NE(page.find("<td>&lt;img src=x onerror=alert(2)&gt;</td>"), std::string::npos);
  const std::string listing = Get("results/").text;
  EXPECT_EQ(listing.find("<b>"), std::string::npos);
  // The same name needs two encodings: percent-encoding inside the href and HTML escaping in the
  // table cell.
  EXPECT_NE(listing.find("<a "
                         "href=\"a%26b%22%3Cc%3E_qvxm\">&lt;b&gt;bold&lt;/b&gt;</a></"
                         "th><td>a&amp;b&quot;&lt;c&gt;_qvxm</td>"),
            std::string::npos)
      << listing;
  // The encoded link must lead back to the file it was made from.
  EXPECT_EQ(Get("results/a%26b%22%3Cc%3E_qvxm").status, 200);
}

TEST_F(ResultsPages, WithAccountsOnlyStaffSeeThem) {
  ServeWithAccounts();
  struct Case {
    std::string authorization;
    long status;
  };
  // Missing or wrong credentials give 401 and ask for a login; right credentials of a player give
  // 403, as logging in again would not help.
  const Case cases[] = {
      {"", 401},
      {Basic("ms.lee", "staff-pw"), 200},
      {Basic("root", "admin-pw"), 200},
      {Basic("kiosk", "kiosk-pw"), 403},
      {Basic("ms.lee", "guess"), 401},
  };
  for (const std::string page :
       {"results/", "results/final_qvxm", "results/final_qvxm.csv", "results/final_qvxm.json"}) {
    // The wrong password is sent once per page, four times in all, which stays below the ten
    // failures that would turn the replies into 429.
    for (const Case& c : cases) {
      SCOPED_TRACE(page + " " + c.authorization);
      HttpReply r = Get(page, c.authorization);
      EXPECT_EQ(r.status, c.status) << r.text;
      EXPECT_FALSE(r.text.empty());
      if (c.status == 401) {
        EXPECT_EQ(r.Header("WWW-Authenticate"), "Basic realm=\"quorl\", charset=\"UTF-8\"");
      }
    }
  }
  EXPECT_EQ(Get("results/final_qvxm", Basic("kiosk", "kiosk-pw")).text,
            "Refused: account \"kiosk\" (player) may not open this page");

  // A login pair works as on every other page, and the links carry it.
  const std::string staff = Pair("ms.lee", "staff-pw");
  HttpReply page = Get("results/final_qvxm?" + staff);
  EXPECT_EQ(page.status, 200) << page.text;
  std::string escaped = staff;
  // The pair has a single ampersand, which is written as an entity inside an href.
  escaped.replace(escaped.find('&'), 1, "&amp;");
  EXPECT_NE(page.text.find("<a href=\"final_qvxm.json?" + escaped + "\">"), std::string::npos);
  EXPECT_EQ(Get("results/final_qvxm?" + Pair("kiosk", "kiosk-pw")).status, 403);
  // A bad pair in the query is refused even though the header holds valid staff credentials.
  EXPECT_EQ(Get("results/final_qvxm?LoginKey=00&LoginValue=00", Basic("ms.lee", "staff-pw")).status, 403);
}

TEST_F(ResultsPages, FailedLoginsAreLimitedAsForKeys) {
  ServeWithAccounts();
  // Ten failures a minute are allowed, from an address as for an account.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Get("results/", Basic("ms.lee", "guess")).status, 401);
  // Once the limit is reached even the right password is refused, and the key page below is
  // blocked by the same failures.
  HttpReply limited = Get("results/", Basic("ms.lee", "staff-pw"));
  EXPECT_EQ(limited.status, 429);
  EXPECT_FALSE(limited.Header("Retry-After").empty());
  EXPECT_EQ(HttpPost(Url("LoginKey.asp"), "", {{"Authorization", Basic("ms.lee", "staff-pw")}}).status, 429);
  // Just past the minute, so the earlier failures no longer count.
  clock_->Advance(61);
  EXPECT_EQ(Get("results/", Basic("ms.lee", "staff-pw")).status, 200);
}

TEST_F(ResultsPages, WithLoginRequiredTheyNeedALoginPair) {
  quorl::server::ServerOptions options;
  options.require_login = true;
  Serve(options);
  EXPECT_EQ(Get("results/final_qvxm").status, 403);
  // Without an accounts file a key is given out without credentials, so the pair alone opens the
  // page.
  HttpReply key = HttpPost(Url("LoginKey.asp"));
  ASSERT_EQ(key.status, 200);
  EXPECT_EQ(Get("results/final_qvxm?LoginKey=" + key.text + "&LoginValue=" + quorl::EncryptPassword(key.text))
                .status,
            200);
}

}  // namespace

#include "server/object_server.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/http_client.h"
#include "quorl/platform/settings.h"
#include "quorl/store/security.h"
#include "support/loopback_server.h"

namespace {

namespace fs = std::filesystem;
using quorl::platform::HttpGet;
using quorl::platform::HttpPost;
using quorl::server::PageRequest;
using quorl::server::ScriptedReply;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns a set because a directory is listed in no fixed order; comparing whole sets also shows
// files that shouldn't be there.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class ObjectServerTest : public LoopbackServerTest {
 protected:
  std::string Page(const std::string& page, const std::string& file_name) {
    // The name goes into the URL as it is, without escaping, so a test can pass percent-encoded
    // text for the server to decode.
    return Url(page + "?ObjName=Exam&FileName=" + file_name);
  }
  quorl::platform::HttpReply Save(const std::string& name, const std::string& body) {
    return HttpPost(Page("SaveLorvixObject.asp", name), body);
  }
  quorl::platform::HttpReply Load(const std::string& name) { return HttpPost(Page("LoadLorvixObject.asp", name)); }
  quorl::platform::HttpReply Delete(const std::string& name) {
    return HttpPost(Page("DeleteLorvixObject.asp", name));
  }
  std::string NewLoginKey() { return HttpPost(Url("LoginKey.asp")).text; }
};

TEST_F(ObjectServerTest, SaveLoadDeleteRoundTrip) {
  const std::string doc = "<?xml version=\"1.0\"?>\n<exam><title>Final</title></exam>\n";

  auto saved = Save("final_qvxm.xml", doc);
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.text, "");
  EXPECT_EQ(ReadAll(server().Root() / "final_qvxm.xml"), doc);
  EXPECT_EQ(Load("final_qvxm.xml").text, doc);

  auto deleted = Delete("final_qvxm.xml");
  EXPECT_EQ(deleted.text, "");
  EXPECT_FALSE(fs::exists(server().Root() / "final_qvxm.xml"));

  // A missing document loads as status 200 with no text, while deleting it does return a text. An
  // empty reply therefore means success for a save or delete, but nothing found for a load.
  auto missing = Load("final_qvxm.xml");
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.text, "");
  EXPECT_NE(Delete("final_qvxm.xml").text, "");
}

TEST_F(ObjectServerTest, SaveReplacesTheDocumentAndLeavesNoTemporaryFile) {
  // A name near the file system's limit of 255 bytes.
  const std::string long_name = std::string(246, 'n') + "_qvxm.xml";
  Save("list.xml", "<old/>");
  Save("list.xml", "<new/>");
  // The name has 246 + 9 = 255 bytes, so a temporary name made by adding to it would be too long
  // for the file system.
  EXPECT_EQ(Save(long_name, "<long/>").text, "");

  EXPECT_EQ(Load("list.xml").text, "<new/>");
  EXPECT_EQ(Load(long_name).text, "<long/>");
  // A temporary file left behind would show up here as a third name.
  EXPECT_EQ(NamesIn(server().Root()), (std::set<std::string>{"list.xml", long_name}));
}

TEST_F(ObjectServerTest, PagesAreFoundUnderAnySubPathAndByGet) {
  Save("deep.xml", "<a/>");
  server().ClearRequests();

  EXPECT_EQ(HttpPost(Url("app/data/LoadLorvixObject.asp?ObjName=Exam&FileName=deep.xml")).text, "<a/>");
  EXPECT_EQ(HttpGet(Url("x/LoadLorvixObject.asp?FileName=deep.xml")).text, "<a/>");
  // One letter more than a known page name: the last part of the path has to match whole, whatever
  // folders come before it.
  auto unknown = HttpPost(Url("app/LoadLorvixObject.aspx?FileName=deep.xml"));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.text, "<a/>");
}

TEST_F(ObjectServerTest, FileNamesThatCouldLeaveTheRootAreRefused) {
  // A file beside the root that an escaping name would reach.
  const fs::path outside = dir().path() / "outside.xml";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // first request.
  std::ofstream(outside) << "<secret/>";

  // Covers the empty name, the two dot names and separators, both plain and encoded: %2F is "/",
  // %5C a backslash, %00 a zero byte and %2E%2E "..".
  const std::string names[] = {"",         ".",           "..",           "../outside.xml", "..%2Foutside.xml",
                               "a/b.xml",  "a%2Fb.xml",   "..%5Coutside.xml", "a%00b.xml",  "%2Ftmp%2Fx.xml",
                               "%2E%2E"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (auto reply : {Save(name, "<evil/>"), Load(name), Delete(name)}) {
      EXPECT_EQ(reply.status, 400);
      EXPECT_NE(reply.text, "");
      EXPECT_EQ(reply.text.find("<secret/>"), std::string::npos);
    }
  }

  EXPECT_EQ(ReadAll(outside), "<secret/>");
  // Looks at the parent folder as well as the root, so a file written to either place by a refused
  // save would be noticed.
  EXPECT_EQ(NamesIn(dir().path()), (std::set<std::string>{"outside.xml", "root"}));
  EXPECT_TRUE(NamesIn(server().Root()).empty());
}

TEST_F(ObjectServerTest, LoginAcceptsTheDigestOfAnIssuedKeyOnly) {
  const std::string key = NewLoginKey();
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(NewLoginKey(), key);

  auto login = [this](const std::string& k, const std::string& v) {
    return HttpPost(Url("Login.asp?LoginKey=" + k + "&LoginValue=" + v));
  };
  auto accepted = login(key, quorl::EncryptPassword(key));
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.text, quorl::settings::AcceptanceWord());

  // A known key with the digest of another text, then with no digest at all; the last check below
  // turns this round, with a correct digest for a key the server didn't hand out.
  EXPECT_EQ(login(key, quorl::EncryptPassword(key + "x")).text, "Invalid login");
  EXPECT_EQ(login(key, "").text, "Invalid login");
  const std::string never_issued = "0123456789abcdef";
  EXPECT_EQ(login(never_issued, quorl::EncryptPassword(never_issued)).text, "Invalid login");
}

TEST_F(ObjectServerTest, RequireLoginRefusesObjectPagesWithoutAValidPair) {
  // Saved while logins are still optional; after the next line a save without a pair gets 403.
  Save("a.xml", "<a/>");
  server().RequireLogin(true);
  const std::string key = NewLoginKey();
  const std::string pair = "&LoginKey=" + key + "&LoginValue=" + quorl::EncryptPassword(key);

  auto refused = Load("a.xml");
  EXPECT_EQ(refused.status, 403);
  EXPECT_NE(refused.text, "");
  EXPECT_EQ(HttpPost(Page("LoadLorvixObject.asp", "a.xml") + "&LoginKey=" + key + "&LoginValue=bad").status, 403);
  EXPECT_EQ(HttpPost(Page("SaveLorvixObject.asp", "a.xml"), "<changed/>").status, 403);
  EXPECT_EQ(ReadAll(server().Root() / "a.xml"), "<a/>");

  // The same key was sent with a bad value above, and the right pair still opens the page.
  auto allowed = HttpPost(Page("LoadLorvixObject.asp", "a.xml") + pair);
  EXPECT_EQ(allowed.status, 200);
  EXPECT_EQ(allowed.text, "<a/>");

  server().RequireLogin(false);
  EXPECT_EQ(Load("a.xml").text, "<a/>");
}

TEST_F(ObjectServerTest, ScriptedRepliesAreUsedOnceInOrderByAnyPage) {
  server().ScriptReply("first");
  server().ScriptReply("second", 500);

  auto one = Save("a.xml", "<a/>");
  // Goes to a different page on purpose, to show that the replies wait in one queue for the whole
  // server and not in one per page.
  auto two = HttpPost(Url("LoginKey.asp"));
  auto three = Load("a.xml");

  EXPECT_EQ(one.text, "first");
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(two.text, "second");
  EXPECT_EQ(two.status, 500);
  // The scripted reply stood in for the page: nothing was saved.
  EXPECT_EQ(three.status, 200);
  EXPECT_EQ(three.text, "");
}

TEST_F(ObjectServerTest, RecordsEveryRequestWithItsFullUrlAndBody) {
  // The slash in the last parameter belongs to the query, so it must not affect which page is
  // found or how the target is recorded.
  const std::string url = Url("app/data/SaveLorvixObject.asp?ObjName=Exam&FileName=a.xml&k=v/sub");
  HttpPost(url, "<a/>");
  HttpGet(Url("Nowhere"));

  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].url, url);
  EXPECT_EQ(requests[0].target, "/app/data/SaveLorvixObject.asp?ObjName=Exam&FileName=a.xml&k=v/sub");
  EXPECT_EQ(requests[0].body, "<a/>");
  // The body is four bytes long.
  EXPECT_EQ(requests[0].Header("content-length"), "4");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].url, Url("Nowhere"));

  server().ClearRequests();
  EXPECT_TRUE(server().Requests().empty());
}

TEST_F(ObjectServerTest, AddedPagesGetDecodedParametersAndMayReplaceBuiltInOnes) {
  PageRequest seen;
  // The handler writes to a local by reference. The checks read it after HttpPost has returned,
  // and no later request goes to this page, so the two don't overlap.
  server().AddPage("GetTitleFileNames.asp", [&seen](const PageRequest& r) {
    seen = r;
    return ScriptedReply{"<list/>", 200};
  });
  server().AddPage("LoginKey.asp", [](const PageRequest&) { return ScriptedReply{"fixed", 200}; });

  auto reply = HttpPost(Url("app/GetTitleFileNames.asp?ObjName=Exam&Filter=a%20b%26c&Flag"), "payload");

  EXPECT_EQ(reply.text, "<list/>");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.page, "GetTitleFileNames.asp");
  EXPECT_EQ(seen.path, "/app/GetTitleFileNames.asp");
  EXPECT_EQ(seen.query, "ObjName=Exam&Filter=a%20b%26c&Flag");
  EXPECT_EQ(seen.body, "payload");
  // The query has to be split before it is decoded: %26 becomes an "&" inside the value "a b&c"
  // and would otherwise start a new parameter. A name without "=" gets an empty value.
  EXPECT_EQ(seen.params, (std::multimap<std::string, std::string>{{"ObjName", "Exam"}, {"Filter", "a b&c"}, {"Flag", ""}}));
  // The added page answers in place of the built-in one, whose keys have 16 hex digits.
  EXPECT_EQ(NewLoginKey(), "fixed");
}

}  // namespace

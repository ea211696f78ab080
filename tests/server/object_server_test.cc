/*
 * Sends real HTTP requests to the object server and checks each reply's status and text, then
 * looks into the store through site() to see whether the document itself changed. The first
 * fixture covers saving, loading, deleting, login, scripted replies and added pages; the second
 * drives the roster pages, partly through quorl::Students and partly with raw requests. Both are
 * parameterized by the kind of store, and folder() tells a case which kind it has. Cases about the
 * folder's own files and about the HTTP layer are compiled only when QUORL_DATABASE_STORE_TESTS is
 * not defined.
 */
#include "server/object_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "platform/xml.h"
#include "quorl/platform/settings.h"
#include "quorl/roster/students.h"
#include "quorl/store/security.h"
#include "support/message_recorder.h"
#include "support/roster_ids.h"
#include "support/server_site.h"

namespace {

namespace fs = std::filesystem;
using quorl::platform::HttpGet;
using quorl::platform::HttpPost;
using quorl::server::PageRequest;
using quorl::server::ScriptedReply;

// Opened in binary so that a comparison covers the exact bytes. A file that cannot be opened reads
// as an empty string, which a caller cannot tell from an empty file.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists subfolders as well as files, one level deep. The set makes comparisons independent of the
// order in which the folder is read, and a missing folder throws instead of giving an empty set.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The pages over a store of the test's kind (support/server_site.h): every
// case runs against the folder store in quorl_tests and, but for those of the
// folder store alone and those of the HTTP layer, against the database store
// in quorl_database_tests.
class ObjectServerTest : public LoopbackSiteTest {
 protected:
  // The name goes into the URL unescaped, so a test can send sequences such as "%2F" for the
  // server to decode. The result ends inside the query, so more parameters can be appended with
  // "&".
  std::string Page(const std::string& page, const std::string& file_name) {
    return Url(page + "?ObjName=Exam&FileName=" + file_name);
  }
  // Save, Load and Delete all send ObjName=Exam through Page; a test that needs another kind, a
  // filter or extra headers has to build its own URL.
  quorl::platform::HttpReply Save(const std::string& name, const std::string& body) {
    return HttpPost(Page("SaveLorvixObject.asp", name), body);
  }
  quorl::platform::HttpReply Load(const std::string& name) {
    return HttpPost(Page("LoadLorvixObject.asp", name));
  }
  quorl::platform::HttpReply Delete(const std::string& name) {
    return HttpPost(Page("DeleteLorvixObject.asp", name));
  }
  std::string NewLoginKey() { return HttpPost(Url("LoginKey.asp")).text; }
};

TEST_P(ObjectServerTest, SaveLoadDeleteRoundTrip) {
  const std::string doc = "<?xml version=\"1.0\"?>\n<exam><title>Final</title></exam>\n";

  auto saved = Save("final_qvxm.xml", doc);
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.text, "");
  // Reading the store past the pages shows that the text was kept byte for byte, including the XML
  // declaration and the final newline, which a load through the same server could not prove alone.
  EXPECT_EQ(site().Stored("final_qvxm.xml"), doc);
  EXPECT_EQ(Load("final_qvxm.xml").text, doc);

  auto deleted = Delete("final_qvxm.xml");
  EXPECT_EQ(deleted.text, "");
  EXPECT_EQ(site().Stored("final_qvxm.xml"), std::nullopt);

  // Loading a missing document is no HTTP error: it answers 200 with an empty text. Deleting one
  // does report it, in a text that is not empty.
  auto missing = Load("final_qvxm.xml");
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.text, "");
  EXPECT_NE(Delete("final_qvxm.xml").text, "");
}

TEST_P(ObjectServerTest, SaveReplacesTheDocumentAndLeavesNoTemporaryFile) {
  // A name near the file system's limit of 255 bytes.
  const std::string long_name = std::string(246, 'n') + "_qvxm.xml";
  Save("list.xml", "<old/>");
  Save("list.xml", "<new/>");
  // The name has 246 + 9 = 255 bytes, so a save that made its temporary name by adding to the
  // document's name would pass the limit and fail here.
  EXPECT_EQ(Save(long_name, "<long/>").text, "");

  EXPECT_EQ(Load("list.xml").text, "<new/>");
  EXPECT_EQ(Load(long_name).text, "<long/>");
  EXPECT_EQ(site().Names(), (std::set<std::string>{"list.xml", long_name}));
}

TEST_P(ObjectServerTest, ANameLongerThanAFileNameCanBeIsRefusedAsInvalid) {
  // 251 letters and the 4 of ".xml" make exactly 255, the longest name accepted.
  const std::string longest = std::string(255 - 4, 'n') + ".xml";
  EXPECT_EQ(Save(longest, "<x/>").status, 200);
  EXPECT_EQ(Load(longest).text, "<x/>");
  // 256 is the first length over the limit; the longer ones must get the same answer and not some
  // other failure.
  for (std::size_t size : {256, 259, 4000}) {
    const std::string name = std::string(size - 4, 'n') + ".xml";
    // A braced list is evaluated from left to right, so the load, the save and the delete have all
    // been sent before the first reply is checked.
    for (auto reply : {Load(name), Save(name, "<x/>"), Delete(name)}) {
      EXPECT_EQ(reply.status, 400) << size;
      EXPECT_EQ(reply.text, "Invalid file name \"" + name + "\"");
    }
  }
  EXPECT_EQ(site().Names(), std::set<std::string>{longest});
}

// The names of the folder store's own files are refused by every store, so
// that a client meets the same refusals whichever store serves it and what
// one store holds can be copied into the other; the temporary names of
// older saves may be saved, but no listing shows them.
TEST_P(ObjectServerTest, TheFolderStoresOwnNamesAreRefusedOverEveryStore) {
  // Each name is tried with all three operations, since a refusal on saving alone would still let
  // a client read or remove the folder store's own files.
  for (const std::string name :
       {".quorl-save-4242-0123456789abcdef.tmp", "roster.xml.lock", "a_qvxl.xml.lock"}) {
    SCOPED_TRACE(name);
    for (auto reply : {Load(name), Save(name, "<x/>"), Delete(name)}) {
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.text, "Invalid file name \"" + name + "\"");
    }
  }
  EXPECT_TRUE(site().Names().empty());

  EXPECT_EQ(Save(".saving.1.b_qvxl.xml", "<examList><title>Half</title></examList>").status, 200);
  EXPECT_EQ(Save("c_qvxl.xml.tmp-AbC123", "<examList><title>Temporary</title></examList>").status, 200);
  EXPECT_EQ(Save("a_qvxl.xml", "<examList><title>A</title></examList>").status, 200);
  EXPECT_EQ(Load(".saving.1.b_qvxl.xml").text, "<examList><title>Half</title></examList>");
  // The reply is a run of "title;file name;" pairs. Three titled documents were saved but only
  // a_qvxl.xml appears. They were saved with ObjName=Exam and are found as ExamList, so the
  // listing does not depend on the ObjName used in the save.
  EXPECT_EQ(HttpPost(Url("GetTitleFileNames.asp?ObjName=ExamList")).text, "A;a_qvxl.xml;");
}

#ifndef QUORL_DATABASE_STORE_TESTS
// The folder store's own files and links.
TEST_P(ObjectServerTest, TemporaryFilesOfSavesAreNeverServedNorTouchedByName) {
  // What a save killed in the middle leaves in the root.
  const std::string temp = ".quorl-save-4242-0123456789abcdef.tmp";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the first request is sent.
  std::ofstream(server().Root() / temp) << "<half";
  for (auto reply : {Load(temp), Save(temp, "<x/>"), Delete(temp)}) {
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.text, "Invalid file name \"" + temp + "\"");
  }
  // Checked before the next save, because that save removes the file and would hide a delete that
  // had wrongly gone through.
  EXPECT_TRUE(fs::exists(server().Root() / temp));
  // The next save into the root removes it: its writer is gone.
  EXPECT_EQ(Save("doc.xml", "<doc/>").text, "");
  // Comparing the whole folder shows two things at once: the abandoned file is gone, and the new
  // save left no temporary file of its own.
  EXPECT_EQ(NamesIn(server().Root()), std::set<std::string>{"doc.xml"});
}

TEST_P(ObjectServerTest, SaveOverALinkInTheRootReplacesTheLinkNotWhatItLeadsTo) {
  const fs::path outside = dir().path() / "outside.xml";
  std::ofstream(outside) << "<secret/>";
  fs::create_symlink(outside, server().Root() / "link.xml");
  EXPECT_EQ(Load("link.xml").text, "");  // a link is no object
  // Opening link.xml for writing would follow the link and overwrite outside.xml. The save has to
  // put a new file in the link's place, which the checks below confirm from both sides.
  EXPECT_EQ(Save("link.xml", "<mine/>").text, "");
  EXPECT_FALSE(fs::is_symlink(server().Root() / "link.xml"));
  EXPECT_EQ(Load("link.xml").text, "<mine/>");
  EXPECT_EQ(ReadAll(outside), "<secret/>");
}
#endif

TEST_P(ObjectServerTest, PagesAreFoundUnderAnySubPathAndByGet) {
  Save("deep.xml", "<a/>");
  server().ClearRequests();

  EXPECT_EQ(HttpPost(Url("app/data/LoadLorvixObject.asp?ObjName=Exam&FileName=deep.xml")).text, "<a/>");
  EXPECT_EQ(HttpGet(Url("x/LoadLorvixObject.asp?FileName=deep.xml")).text, "<a/>");
  // "LoadLorvixObject.aspx" begins with the name of a real page, so a match on the beginning alone
  // would serve the document here.
  auto unknown = HttpPost(Url("app/LoadLorvixObject.aspx?FileName=deep.xml"));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_NE(unknown.text, "<a/>");
}

TEST_P(ObjectServerTest, FileNamesThatCouldLeaveTheRootAreRefused) {
  // A file beside the root that an escaping name would reach.
  const fs::path outside = dir().path() / "outside.xml";
  std::ofstream(outside) << "<secret/>";

  // The names go into the URL as written, some plain and some percent-encoded: "%2F" decodes to a
  // slash, "%5C" to a backslash, "%2E%2E" to ".." and "%00" to a zero byte. The check therefore
  // has to work on the decoded name; one made on the raw text would let "..%2Foutside.xml"
  // through.
  const std::string names[] = {"",
                               ".",
                               "..",
                               "../outside.xml",
                               "..%2Foutside.xml",
                               "a/b.xml",
                               "a%2Fb.xml",
                               "..%5Coutside.xml",
                               "a%00b.xml",
                               "%2Ftmp%2Fx.xml",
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
  // The folder store's root lies inside the test's directory, while the database store keeps
  // nothing there. The exact listing also catches a stray file that an escaping save would have
  // created beside the root.
  if (folder()) {
    EXPECT_EQ(NamesIn(dir().path()), (std::set<std::string>{"outside.xml", "root"}));
  } else {
    EXPECT_EQ(NamesIn(dir().path()), std::set<std::string>{"outside.xml"});
  }
  EXPECT_TRUE(site().Names().empty());
}

TEST_P(ObjectServerTest, LoginAcceptsTheDigestOfAnIssuedKeyOnly) {
  const std::string key = NewLoginKey();
  EXPECT_EQ(key.size(), 32u);
  // npos means that no character falls outside the set, so the key is made of lowercase
  // hexadecimal digits only.
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(NewLoginKey(), key);

  auto login = [this](const std::string& k, const std::string& v) {
    return HttpPost(Url("Login.asp?LoginKey=" + k + "&LoginValue=" + v));
  };
  auto accepted = login(key, quorl::EncryptPassword(key));
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.text, quorl::settings::AcceptanceWord());

  // The key was issued, but the digest belongs to another text, so the pair fails on its value.
  EXPECT_EQ(login(key, quorl::EncryptPassword(key + "x")).text, "Invalid login");
  EXPECT_EQ(login(key, "").text, "Invalid login");
  // The digest sent with this key is the right one for it, so the refusal comes from the key and
  // shows that a client cannot make up its own pair.
  const std::string never_issued = "0123456789abcdef";
  EXPECT_EQ(login(never_issued, quorl::EncryptPassword(never_issued)).text, "Invalid login");
}

TEST_P(ObjectServerTest, RequireLoginRefusesObjectPagesWithoutAValidPair) {
  // Saved before the login is required, because Save sends no login pair and would be refused
  // afterwards.
  Save("a.xml", "<a/>");
  server().RequireLogin(true);
  // The key page has to answer without a pair even while login is required, or no client could
  // ever obtain one.
  const std::string key = NewLoginKey();
  const std::string pair = "&LoginKey=" + key + "&LoginValue=" + quorl::EncryptPassword(key);

  auto refused = Load("a.xml");
  EXPECT_EQ(refused.status, 403);
  EXPECT_NE(refused.text, "");
  EXPECT_EQ(HttpPost(Page("LoadLorvixObject.asp", "a.xml") + "&LoginKey=" + key + "&LoginValue=bad").status,
            403);
  EXPECT_EQ(HttpPost(Page("SaveLorvixObject.asp", "a.xml"), "<changed/>").status, 403);
  // The stored text is checked as well as the status: a 403 sent after the document had been
  // written would pass the line above.
  EXPECT_EQ(site().Stored("a.xml"), "<a/>");

  auto allowed = HttpPost(Page("LoadLorvixObject.asp", "a.xml") + pair);
  EXPECT_EQ(allowed.status, 200);
  EXPECT_EQ(allowed.text, "<a/>");

  server().RequireLogin(false);
  EXPECT_EQ(Load("a.xml").text, "<a/>");
}

TEST_P(ObjectServerTest, ScriptedRepliesAreUsedOnceInOrderByAnyPage) {
  // Replies queue up and each request takes the next one whatever its page: the save gets "first",
  // the key page gets "second", and the load finds the queue empty and runs normally. Without a
  // status argument the reply is sent with 200.
  server().ScriptReply("first");
  server().ScriptReply("second", 500);

  auto one = Save("a.xml", "<a/>");
  auto two = HttpPost(Url("LoginKey.asp"));
  auto three = Load("a.xml");

  EXPECT_EQ(one.text, "first");
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(two.text, "second");
  EXPECT_EQ(two.status, 500);
  // The scripted reply stood in for the page: nothing was saved.
  EXPECT_EQ(three.status, 200);
  EXPECT_EQ(three.text, "");
  EXPECT_EQ(site().Stored("a.xml"), std::nullopt);
}

#ifndef QUORL_DATABASE_STORE_TESTS
// The HTTP layer alone: the same over any store.
TEST_P(ObjectServerTest, RecordsEveryRequestWithItsFullUrlAndBody) {
  // The query contains a slash, to show that the URL and target are recorded whole and not cut at
  // the last slash.
  const std::string url = Url("app/data/SaveLorvixObject.asp?ObjName=Exam&FileName=a.xml&k=v/sub");
  HttpPost(url, "<a/>");
  HttpGet(Url("Nowhere"));

  auto requests = server().Requests();
  // An assertion that ends the test, since the lines below index both entries.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].url, url);
  EXPECT_EQ(requests[0].target, "/app/data/SaveLorvixObject.asp?ObjName=Exam&FileName=a.xml&k=v/sub");
  EXPECT_EQ(requests[0].body, "<a/>");
  EXPECT_EQ(requests[0].Header("content-length"), "4");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].url, Url("Nowhere"));

  server().ClearRequests();
  EXPECT_TRUE(server().Requests().empty());
}

TEST_P(ObjectServerTest, AddedPagesGetDecodedParametersAndMayReplaceBuiltInOnes) {
  PageRequest seen;
  // The page keeps a reference to the local variable, so no request may reach it after the test
  // body ends. The variable is read only once HttpPost has returned, when the page has already
  // filled it.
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
  // The query is split at "&" before its values are decoded: "a%20b%26c" becomes "a b&c", where
  // decoding first would cut off "c" as a parameter of its own. A name without "=" gets an empty
  // value.
  EXPECT_EQ(seen.params, (std::multimap<std::string, std::string>{
                             {"ObjName", "Exam"}, {"Filter", "a b&c"}, {"Flag", ""}}));
  EXPECT_EQ(NewLoginKey(), "fixed");
}

TEST_P(ObjectServerTest, AddedPagesSeeTheRequestsHeadersAndSendTheirReplysHeaders) {
  PageRequest seen;
  server().AddPage("Echo.asp", [&seen](const PageRequest& r) {
    seen = r;
    // The tag is built from the header under a lowercase name although the client sends
    // "If-Match", so the reply "v-abc" also proves that header lookup ignores letter case.
    return ScriptedReply{"ok", 412, {{"ETag", "\"v-" + r.Header("if-match") + "\""}, {"X-Note", "a b"}}};
  });

  auto reply = HttpPost(Url("Echo.asp"), "", {{"If-Match", "abc"}});

  EXPECT_EQ(reply.status, 412);
  EXPECT_EQ(reply.text, "ok");
  EXPECT_EQ(reply.Header("etag"), "\"v-abc\"");
  EXPECT_EQ(reply.Header("X-Note"), "a b");
  // A missing header reads as an empty string, so HasHeader is needed to tell it from a header
  // sent empty.
  EXPECT_EQ(reply.Header("X-Missing"), "");
  EXPECT_EQ(seen.Header("IF-MATCH"), "abc");
  EXPECT_TRUE(seen.HasHeader("if-match"));
  EXPECT_FALSE(seen.HasHeader("X-Missing"));
  // The peer's address is no header the client sent.
  for (const auto& [name, value] : seen.headers) EXPECT_NE(name, "REMOTE_ADDR");
}
#endif

// GoogleTest runs the TEST_P cases of a suite only once the suite is instantiated.
INSTANTIATE_STORE_KINDS(ObjectServerTest);

// ---------------------------------------------------------------------------
// The roster pages, driven through the library's own roster class.

constexpr const char* kRoster =
    "<?xml version=\"1.0\"?><students autoStudentID=\"7\">"
    "<student><id>S1</id><name><first>Pat</first><last>Doe</last></name>"
    "<classRef>C1</classRef><sectionRef>A</sectionRef><username>pat</username></student>"
    "<student><id>S2</id><name><first>Kim</first><last>Lee</last></name>"
    "<classRef>C1</classRef><sectionRef>B</sectionRef><username>kim</username></student>"
    "<student><id>S3</id><name><first>Ann</first><last>Roe</last></name>"
    "<classRef>C2</classRef><sectionRef>A</sectionRef><username>ann</username></student>"
    "<student><id>S4</id><name><first>Zed</first><last>Poe</last></name><username>zed</username></student>"
    "</students>";

class RosterPagesTest : public LoopbackSiteTest {
 protected:
  std::optional<std::string> Stored(const std::string& name = "roster.xml") { return site().Stored(name); }
  // Seeds the store without the save page's checks. Cases below depend on this to store a roster
  // that is not well-formed, which the page would refuse.
  void Store(const std::string& text) { site().Seed("roster.xml", text, "Students"); }
};

TEST_P(RosterPagesTest, DeleteStudentRemovesExactlyThatStudentAndKeepsTheRoster) {
  Store(kRoster);
  MessageRecorder messages;
  quorl::Students students;
  ASSERT_TRUE(students.Load(Url("roster.xml"), quorl::Variant::Null()));

  // The ID in another letter case names the same student.
  EXPECT_TRUE(students.DeleteStudent(Url("roster.xml"), StudentWithId("s2"), quorl::Variant::Null()));
  EXPECT_TRUE(messages.messages().empty());
  EXPECT_EQ(IdsOf(students), (std::vector<std::string>{"S1", "S3", "S4"}));

  ASSERT_TRUE(Stored().has_value());
  // A second object read from the server shows that the deletion reached the store and not just
  // the list in memory.
  quorl::Students reloaded;
  ASSERT_TRUE(reloaded.Load(Url("roster.xml"), quorl::Variant::Null()));
  EXPECT_EQ(IdsOf(reloaded), (std::vector<std::string>{"S1", "S3", "S4"}));
  EXPECT_TRUE(reloaded.MatchUserName("pat"));
  EXPECT_FALSE(reloaded.MatchUserName("kim"));
  // The counter travels with the roster: the next generated ID follows it.
  auto added = std::make_shared<quorl::Student>();
  added->SetUserName("new");
  ASSERT_TRUE(reloaded.AddStudent(Url("roster.xml"), added, quorl::Variant::Null()));
  // The roster's autoStudentID is 7, so the next ID is 8, padded to five digits. Had the deletion
  // dropped the attribute from the root element, the counter would not have carried on from there.
  EXPECT_EQ(added->StudentID(), "SID00008");
  // Nothing else is left beside the roster but, in a folder, its lock file,
  // which the roster's writers share.
  std::set<std::string> left{"roster.xml"};
  if (folder()) left.insert("roster.xml.lock");
  EXPECT_EQ(site().Names(), left);
}

TEST_P(RosterPagesTest, DeleteStudentThatCannotBeDoneIsRefusedWithAMessageAndChangesNothing) {
  struct Case {
    const char* what;
    const char* stored;  // the roster's text, or nullptr for no roster
    const char* file;
    const char* id;
  };
  const Case cases[] = {
      {"unknown student", kRoster, "roster.xml", "S9"},
      {"empty student ID", kRoster, "roster.xml", ""},
      {"an ID that is only a prefix", kRoster, "roster.xml", "S"},
      {"no roster", nullptr, "none.xml", "S1"},
      {"roster that is no XML", "<students><student><id>S1</id>", "roster.xml", "S1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case stored, so that the case without a roster really starts with
    // none.
    site().Remove("roster.xml");
    if (c.stored) Store(c.stored);
    quorl::Students students;
    // This compares pointers, not texts: it holds because the cases that use the good roster hold
    // the very pointer kRoster. The broken text cannot be loaded, and for these cases the list
    // simply stays empty.
    if (c.stored == kRoster) {
      ASSERT_TRUE(students.Load(Url("roster.xml"), quorl::Variant::Null()));
    }
    const auto before = IdsOf(students);

    // Created after the load, so the single message counted below comes from the deletion.
    MessageRecorder messages;
    EXPECT_FALSE(students.DeleteStudent(Url(c.file), StudentWithId(c.id), quorl::Variant::Null()));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_NE(messages.messages()[0].text, "");
    EXPECT_EQ(IdsOf(students), before);
    if (c.stored) {
      EXPECT_EQ(Stored(), c.stored);
    }
    EXPECT_EQ(Stored("none.xml"), std::nullopt);
  }
}

TEST_P(RosterPagesTest, DeleteStudentKeepsTheRootsAttributesAndOtherChildren) {
  // Not a roster the library would load (a comment among the students), but
  // the page edits it without losing anything else.
  Store(
      "<students autoStudentID=\"3\" extra=\"x\"><!-- kept --><student><id>S1</id></student>"
      "<note>kept</note><student><id>S2</id></student><student><id>s1</id></student></students>");
  // Sent directly, as the library would not load this roster. Both "S1" and "s1" disappear, so the
  // page removes every student whose ID matches without regard to letter case, not just the first.
  auto reply = HttpPost(Url("DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S1"));
  EXPECT_EQ(reply.text, "");

  pugi::xml_document doc;
  ASSERT_TRUE(quorl::xml::Parse(doc, Stored().value_or("")));
  EXPECT_EQ(quorl::xml::OuterXml(doc.document_element()),
            "<students autoStudentID=\"3\" extra=\"x\"><!-- kept --><note>kept</note>"
            "<student><id>S2</id></student></students>");
}

TEST_P(RosterPagesTest, LoadWithFilterReturnsOnlyTheMatchingStudents) {
  struct Case {
    const char* course;
    const char* section;
    const char* id;
    std::vector<std::string> expected;
  };
  // An empty filter admits everyone and filled ones must all match: course C1 with student S3
  // gives nobody, as S3 is in C2. Matching ignores letter case but needs the whole value, so "C"
  // finds none. S4 has no classRef or sectionRef and drops out as soon as either is asked for.
  const Case cases[] = {
      {"", "", "", {"S1", "S2", "S3", "S4"}},
      {"C1", "", "", {"S1", "S2"}},
      {"c1", "b", "", {"S2"}},
      {"", "A", "", {"S1", "S3"}},
      {"", "", "s3", {"S3"}},
      {"C1", "A", "S1", {"S1"}},
      {"C1", "", "S3", {}},
      {"C9", "", "", {}},
      {"C", "", "", {}},
  };
  Store(kRoster);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.course) + "/" + c.section + "/" + c.id);
    quorl::Students students;
    // A filter that matches nobody is still a successful load, of an empty roster.
    ASSERT_TRUE(
        students.LoadWithFilter(Url("roster.xml"), quorl::Variant::Null(), c.course, c.section, c.id));
    EXPECT_EQ(IdsOf(students), c.expected);
  }
  // Filtering narrows the reply only; the stored roster keeps all four students.
  EXPECT_EQ(Stored(), kRoster);
}

TEST_P(RosterPagesTest, FilteredLoadKeepsTheRootsAttributesAndOtherChildren) {
  const std::string roster =
      "<students autoStudentID=\"9\"><!-- kept --><student><id>S1</id><classRef>C1</classRef></student>"
      "<note>kept</note><student><id>S2</id><classRef>C2</classRef></student></students>";
  Store(roster);
  auto reply = HttpPost(Url("LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&CourseID=C2"));
  pugi::xml_document doc;
  ASSERT_TRUE(quorl::xml::Parse(doc, reply.text));
  EXPECT_EQ(quorl::xml::OuterXml(doc.document_element()),
            "<students autoStudentID=\"9\"><!-- kept --><note>kept</note>"
            "<student><id>S2</id><classRef>C2</classRef></student></students>");

  // Empty filters, or filters on another kind of document, answer the file as stored.
  EXPECT_EQ(
      HttpPost(Url("LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&CourseID=&StudentID=")).text,
      roster);
  EXPECT_EQ(HttpPost(Url("LoadLorvixObject.asp?ObjName=Exam&FileName=roster.xml&CourseID=C2")).text, roster);
}

// The refusals of the object and roster pages, whatever the store: the
// status, the text, and nothing stored changed.
TEST_P(RosterPagesTest, RefusalsOfTheObjectAndRosterPagesHaveTheirStatusAndText) {
  const std::string broken = "<students><student><id>S1</id>";
  Store(kRoster);
  site().Seed("broken.xml", broken);
  site().Seed("final.xml", "<exam/>");
  // Begins with the quote that closes the file name, so each expected text is put together as: Not
  // saved: "final.xml, followed by this.
  const std::string changed =
      "\" is not at the version the request names (If-Match): it was changed, created or deleted since it "
      "was loaded";
  struct Case {
    const char* target;
    const char* body;
    const char* if_match;  // nullptr: none
    int status;
    std::string text;
  };
  // What is simply not there is reported in the text with status 200, a malformed request gets
  // 400, an unmet condition 412, and a stored roster that cannot be parsed 500. "abc" lacks the
  // quotes of an entity tag, while "0" in quotes is a valid tag that matches no stored version.
  // "*" asks for any existing document, so it fails for new.xml.
  const Case cases[] = {
      {"DeleteLorvixObject.asp?ObjName=Exam&FileName=missing.xml", "", nullptr, 200,
       "File not found \"missing.xml\""},
      {"LoadLorvixObject.asp?ObjName=Exam&FileName=a%2Fb.xml", "", nullptr, 400,
       "Invalid file name \"a/b.xml\""},
      {"SaveLorvixObject.asp?ObjName=Exam&FileName=final.xml", "<exam/>", "abc", 400,
       "The If-Match header is no list of entity tags"},
      {"SaveLorvixObject.asp?ObjName=Exam&FileName=final.xml", "<exam/>", "\"0\"", 412,
       "Not saved: \"final.xml" + changed},
      {"SaveLorvixObject.asp?ObjName=Exam&FileName=new.xml", "<exam/>", "*", 412,
       "Not saved: \"new.xml" + changed},
      {"DeleteLorvixObject.asp?ObjName=Exam&FileName=final.xml", "", "\"0\"", 412,
       "Not deleted: \"final.xml" + changed},
      {"SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml", "<students/>", "\"0\"", 412,
       "Not saved: \"roster.xml" + changed},
      {"DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S1", "", "\"0\"", 412,
       "Not changed: \"roster.xml" + changed},
      {"DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=", "", nullptr, 400,
       "No StudentID given to delete from \"roster.xml\""},
      {"DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S9", "", nullptr, 200,
       "Student not found \"S9\" in \"roster.xml\""},
      {"DeleteLorvixObject.asp?ObjName=Student&FileName=none.xml&StudentID=S1", "", nullptr, 200,
       "Roster not found \"none.xml\""},
      {"DeleteLorvixObject.asp?ObjName=Student&FileName=broken.xml&StudentID=S1", "", nullptr, 500,
       "Roster \"broken.xml\" is not well-formed XML"},
      {"LoadLorvixObject.asp?ObjName=Students&FileName=broken.xml&CourseID=C1", "", nullptr, 500,
       "Roster \"broken.xml\" is not well-formed XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    quorl::platform::HttpHeaders headers;
    // With a null pointer no header is sent at all, which makes the request unconditional.
    if (c.if_match) headers.emplace_back("If-Match", c.if_match);
    auto reply = HttpPost(Url(c.target), c.body, headers);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.text, c.text);
    // A sum of zero means that neither name exists: the refused save created nothing, and neither
    // did deleting a missing document.
    EXPECT_EQ(site().Names().count("new.xml") + site().Names().count("missing.xml"), 0u);
    EXPECT_EQ(Stored(), kRoster);
    EXPECT_EQ(Stored("broken.xml"), broken);
    EXPECT_EQ(Stored("final.xml"), "<exam/>");
  }
  auto not_xml = HttpPost(Url("SaveLorvixObject.asp?ObjName=Exam&FileName=final.xml"), "<exam>");
  EXPECT_EQ(not_xml.status, 400);
  // rfind with position 0 tests only whether the text starts this way. The column and what follows
  // are left open, and the text is printed on failure.
  EXPECT_EQ(not_xml.text.rfind("Not saved: \"final.xml\" is not well-formed XML (line 1, column ", 0), 0u)
      << not_xml.text;
  EXPECT_EQ(Stored("final.xml"), "<exam/>");
}

INSTANTIATE_STORE_KINDS(RosterPagesTest);

}  // namespace

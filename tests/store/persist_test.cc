/*
 * Tests how documents are loaded, saved and deleted under a name that may be a local path or an
 * object URL. SaveTitle and LoadTitle carry a document with one title through SaveWith and
 * LoadWith, while the fixture supplies a temporary folder and a loopback server that records
 * requests. Replies are scripted just before the call that uses them, and faults come from a file
 * system or HTTP transport installed for one scope. The tests tell apart three outcomes of a
 * failure: a false result, a shown message and a raised error.
 */
#include "store/persist.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "quorl/store/security.h"
#include "support/error_assert.h"
#include "support/fault_file_system.h"
#include "support/fault_http.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"

namespace quorl::store {
namespace {

// The fields are the ObjName sent to the server, the root element written on a save, the form of
// the request URL, and whether reply text makes a save fail.
constexpr DocumentKind kFullKind{"Exam", "exam", Form::Full, false};
constexpr DocumentKind kShortKind{"ExamList", "examList", Form::Short, false};
constexpr DocumentKind kStrictSave{"Courses", "classes", Form::Short, true};

// Returning true tells SaveWith to go on and store the document; false would drop it before
// anything is written.
bool SaveTitle(const DocumentKind& kind, const std::string& name, const std::string& title) {
  return SaveWith(kind, name, [&](pugi::xml_node root, pugi::xml_document&) {
    xml::DomWriter(root).Leaf("title", title);
    return true;
  });
}

// The marker tells a title that was not read from one read as empty. `loaded` is overwritten on
// each call that passes it, so one variable can serve several loads in a row.
std::string LoadTitle(const DocumentKind& kind, const std::string& name, bool* loaded = nullptr) {
  std::string title = "<unset>";
  bool ok = LoadWith(kind, name, [&](pugi::xml_node root) {
    xml::ReadText(root, "title", title);
    return true;
  });
  if (loaded) *loaded = ok;
  return title;
}

class TransportTest : public LoopbackServerTest {
 protected:
  // The request target of the last recorded request.
  std::string LastTarget() {
    auto r = server().Requests();
    return r.empty() ? "" : r.back().target;
  }
};

TEST_F(TransportTest, RequestUrlsInFullAndShortForm) {
  struct Case {
    const DocumentKind* kind;
    Page page;
    const char* file;  // appended to the server's base URL
    const char* validation;
    const char* target;
  };
  // The full form appends the URL's own query and then the validation string:
  // &a=1&LoginKey=k&LoginValue=v. The short form leaves a=1 out and ends in & plus the validation
  // string, so with an empty one a bare & remains.
  const Case cases[] = {
      {&kFullKind, Page::Load, "exam_qvxm.xml", "",
       "/LoadLorvixObject.asp?ObjName=Exam&FileName=exam_qvxm.xml"},
      {&kFullKind, Page::Load, "?a=1/exam_qvxm.xml", "",
       "/LoadLorvixObject.asp?ObjName=Exam&FileName=exam_qvxm.xml&a=1"},
      {&kFullKind, Page::Load, "?a=1/exam_qvxm.xml", "LoginKey=k&LoginValue=v",
       "/LoadLorvixObject.asp?ObjName=Exam&FileName=exam_qvxm.xml&a=1&LoginKey=k&LoginValue=v"},
      {&kFullKind, Page::Save, "app?a=1&b=2?data/exams/exam_qvxm.xml", "",
       "/app/data/exams/SaveLorvixObject.asp?ObjName=Exam&FileName=exam_qvxm.xml&a=1&b=2"},
      {&kShortKind, Page::Load, "?a=1/list_qvxl.xml", "",
       "/LoadLorvixObject.asp?ObjName=ExamList&FileName=list_qvxl.xml&"},
      {&kShortKind, Page::Delete, "?a=1/list_qvxl.xml", "V=1",
       "/DeleteLorvixObject.asp?ObjName=ExamList&FileName=list_qvxl.xml&V=1"},
      // A file name from data cannot add parameters: it is percent-encoded.
      {&kFullKind, Page::Load, "a&ObjName=x.xml", "",
       "/LoadLorvixObject.asp?ObjName=Exam&FileName=a%26ObjName%3Dx.xml"},
      // An object URL ending in '/' sends an empty file name.
      {&kFullKind, Page::Load, "sub/", "", "/sub/LoadLorvixObject.asp?ObjName=Exam&FileName="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The validation string outlives a request, so each case sets it, even to empty; otherwise the
    // login of one case would be added to the next.
    SetCurrentValidationString(c.validation);
    std::string name = Url(c.file);
    // The base URL ends in a slash and `target` begins with one, so one is cut off. The target is
    // checked twice: in the computed URL and in the request the server received.
    EXPECT_EQ(RequestUrl(c.page, *c.kind, name),
              server().BaseUrl().substr(0, server().BaseUrl().size() - 1) + c.target);
    server().ScriptReply("");
    if (c.page == Page::Load) {
      FetchReplyText(*c.kind, name);
    } else if (c.page == Page::Save) {
      StoreText(*c.kind, name, "<exam/>");
    } else {
      DeleteDocument(*c.kind, name);
    }
    EXPECT_EQ(LastTarget(), c.target);
    EXPECT_EQ(server().Requests().back().method, "POST");
  }
}

TEST_F(TransportTest, RoundTripThroughServerAndLocally) {
  MessageRecorder messages;
  EXPECT_TRUE(SaveTitle(kFullKind, Url("final_qvxm.xml"), "Final"));
  EXPECT_EQ(LoadTitle(kFullKind, Url("final_qvxm.xml")), "Final");
  const auto requests = server().Requests();
  // One request per call: neither the save nor the load asks twice.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].body.find("<exam><title>Final</title></exam>"), std::string::npos);

  std::string local = dir().File("final_qvxm.xml");
  EXPECT_TRUE(SaveTitle(kFullKind, local, "Local"));
  EXPECT_EQ(LoadTitle(kFullKind, local), "Local");
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(TransportTest, SaveReplyIsShownAndJudgedByKind) {
  MessageRecorder messages;
  // The reply text is shown in both cases. For kFullKind the save still counts as done, for
  // kStrictSave it has failed.
  server().ScriptReply("OK");
  EXPECT_TRUE(SaveTitle(kFullKind, Url("a.xml"), "x"));
  server().ScriptReply("Disk full");
  EXPECT_FALSE(SaveTitle(kStrictSave, Url("b.xml"), "x"));
  ASSERT_EQ(messages.messages().size(), 2u);
  EXPECT_EQ(messages.messages()[0].text, "OK");
  EXPECT_EQ(messages.messages()[0].title, "Quorl");
  EXPECT_EQ(messages.messages()[1].text, "Disk full");
}

// A status other than 2xx is a refusal, whatever the kind and whether or
// not the server said anything: nothing is reported as saved or deleted.
TEST_F(TransportTest, AnErrorStatusIsARefusalWithOrWithoutText) {
  MessageRecorder messages;
  // Takes the place of the server's text when a refusal comes with an empty body.
  const std::string said_nothing =
      "The object server answered HTTP status 500 for " + Url("a.xml") + "; nothing was changed";
  struct Case {
    int status;
    const char* text;
    std::string shown;
  };
  const Case cases[] = {{500, "", said_nothing}, {403, "Refused", "Refused"}};
  std::size_t shown = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    for (const DocumentKind* kind : {&kFullKind, &kStrictSave}) {
      server().ScriptReply(c.text, c.status);
      EXPECT_FALSE(SaveTitle(*kind, Url("a.xml"), "x"));
      server().ScriptReply(c.text, c.status);
      EXPECT_FALSE(DeleteDocument(*kind, Url("a.xml")));
      server().ScriptReply(c.text, c.status);
      // The ReplyText functions return the refusal as a value and show nothing. The message count
      // below confirms it: it rises by one per round, for SaveTitle.
      EXPECT_EQ(SaveReplyText(*kind, Url("a.xml"), "<exam/>"), c.shown);
      server().ScriptReply(c.text, c.status);
      EXPECT_EQ(DeleteReplyText(*kind, Url("a.xml")), c.shown);
      // Only the save shows what the server said.
      ASSERT_EQ(messages.messages().size(), ++shown);
      EXPECT_EQ(messages.messages().back().text, c.shown);
    }
  }
  // Nothing reached the folder.
  EXPECT_FALSE(std::filesystem::exists(server().Root() / "a.xml"));
}

// The object server's own refusal (a save without a login where one is
// required) of a kind whose reply text alone would not fail the save.
TEST_F(TransportTest, TheServersRefusalOfASaveIsNoSuccess) {
  MessageRecorder messages;
  server().RequireLogin(true);
  EXPECT_FALSE(SaveTitle(kFullKind, Url("a.xml"), "x"));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_NE(messages.messages()[0].text.find("Login required"), std::string::npos);
  server().RequireLogin(false);
  // With the login requirement lifted, a failing load shows that the refused save left no document
  // on the server.
  bool loaded = true;
  LoadTitle(kFullKind, Url("a.xml"), &loaded);
  EXPECT_FALSE(loaded);
}

TEST_F(TransportTest, DeleteJudgesReplyText) {
  // A single blank is already a reply text and means failure; an empty reply means success.
  server().ScriptReply(" ");
  EXPECT_FALSE(DeleteDocument(kFullKind, Url("a.xml")));
  server().ScriptReply("");
  EXPECT_TRUE(DeleteDocument(kFullKind, Url("a.xml")));
}

TEST_F(TransportTest, LoadFailsOnMissingOrMalformedDocument) {
  bool loaded = true;
  LoadTitle(kFullKind, Url("missing.xml"), &loaded);
  EXPECT_FALSE(loaded);
  // The server does answer here, but its text is not well-formed XML; the load gives false instead
  // of raising.
  server().ScriptReply("<exam><title>unclosed");
  LoadTitle(kFullKind, Url("x.xml"), &loaded);
  EXPECT_FALSE(loaded);
  LoadTitle(kFullKind, dir().File("missing.xml"), &loaded);
  EXPECT_FALSE(loaded);
  std::ofstream(dir().File("bad.xml")) << "not xml";
  LoadTitle(kFullKind, dir().File("bad.xml"), &loaded);
  EXPECT_FALSE(loaded);
}

TEST_F(TransportTest, LoadHandsOverRootOfAnyName) {
  std::ofstream(dir().File("odd.xml")) << "<somethingElse><title>Odd</title></somethingElse>";
  std::string root_name;
  // The root's name is not compared with the kind's `exam`; the callback gets whatever root the
  // file has.
  EXPECT_TRUE(LoadWith(kFullKind, dir().File("odd.xml"), [&](pugi::xml_node root) {
    root_name = root.name();
    return true;
  }));
  EXPECT_EQ(root_name, "somethingElse");
}

TEST_F(TransportTest, UppercaseSchemeIsLocalPath) {
  // "HTTP:" is a local path: nothing reaches the server.
  bool loaded = true;
  LoadTitle(kFullKind, "HTTP://127.0.0.1/x.xml", &loaded);
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(server().Requests().empty());
}

TEST_F(TransportTest, LocalDelete) {
  std::string f = dir().File("ro.xml");
  std::ofstream(f) << "<a/>";
  // Unlike a save, a delete is not stopped by the read-only flag.
  platform::SetReadOnly(f, true);
  EXPECT_TRUE(DeleteDocument(kFullKind, f));
  EXPECT_FALSE(platform::FileExists(f));
  EXPECT_FALSE(DeleteDocument(kFullKind, f));  // missing: false, no error
}

TEST_F(TransportTest, FailedLocalSaveKeepsOldFile) {
  std::string f = dir().File("keep.xml");
  ASSERT_TRUE(SaveTitle(kFullKind, f, "Old"));
  platform::SetReadOnly(f, true);
  // On POSIX, renaming over a file does not depend on that file's own permissions, so a save that
  // works through a temporary file has to test for read-only itself to refuse here.
  EXPECT_QUORL_ERROR(SaveTitle(kFullKind, f, "New"), errc::kPermissionDenied, "", "");
  platform::SetReadOnly(f, false);
  EXPECT_EQ(LoadTitle(kFullKind, f), "Old");
  // An unwritable folder: nothing is left behind, the error names the path.
  std::string missing = dir().File("no/such/folder/x.xml");
  try {
    SaveTitle(kFullKind, missing, "x");
    ADD_FAILURE() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kPathFileAccess);
    EXPECT_NE(e.Description().find(missing), std::string::npos);
  }
  // Only the saved file is in the folder: no temporary files remain.
  EXPECT_EQ(platform::ListFiles(dir().path().string()), std::vector<std::string>{"keep.xml"});
}

TEST_F(TransportTest, ASaveThatFailsAtAnyStepKeepsTheStoredFileAndNamesIt) {
  using Op = FaultFileSystem::Op;
  struct Case {
    const char* name;
    FaultFileSystem::Fault fault;
    const char* reason;
  };
  // The faults follow the steps of a save: make a temporary file, write it, flush it, rename it
  // over the old one. The old file is not touched before the last step, so a failure on the way
  // loses only the new text.
  const Case cases[] = {
      {"no temporary file can be made", {Op::kNewTemporaryFile, EACCES}, "Permission denied"},
      {"the disk fills up in the middle of the write", {Op::kAppend, ENOSPC}, "No space left on device"},
      {"the write cannot be flushed", {Op::kSync, EIO}, "Input/output error"},
      {"the rename over the old file fails", {Op::kRename, EIO}, "Input/output error"},
  };
  const std::string f = dir().File("keep.xml");
  ASSERT_TRUE(SaveTitle(kFullKind, f, "Old"));
  // Raw bytes, taken before a fault is armed, so that even a partial overwrite would be noticed.
  const std::string stored = *platform::ReadFile(f);
  // Both ways of saving: through a DOM and as text.
  const std::function<bool()> saves[] = {
      [&] { return SaveTitle(kFullKind, f, "New"); },
      [&] { return SaveText(kFullKind, f, "test", [](xml::TextWriter& w) { w.Leaf("title", "New"); }); },
  };
  for (const auto& c : cases) {
    for (const auto& save : saves) {
      SCOPED_TRACE(c.name);
      // A new object per pass, so Fired() counts from zero.
      auto faults = std::make_shared<FaultFileSystem>();
      faults->Arm(c.fault);
      platform::ScopedFileSystem installed(faults);
      // The message joins the general description, the path the caller gave and the system's
      // reason; the temporary file is not mentioned.
      EXPECT_QUORL_ERROR(save(), errc::kPathFileAccess, "",
                         RuntimeErrorDescription(errc::kPathFileAccess) + ": " + f + ": " + c.reason);
      // Shows that the save reached the armed step and did not try it again.
      EXPECT_EQ(faults->Fired(), 1);
      EXPECT_EQ(*platform::ReadFile(f), stored);
      // Nothing is left behind, not even a hidden temporary file.
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(dir().path()))
        names.push_back(entry.path().filename().string());
      // Directory order is unspecified, so the names are sorted. `root` belongs to the fixture,
      // not to the save.
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"keep.xml", "root"}));
    }
  }
  EXPECT_TRUE(SaveTitle(kFullKind, f, "New"));
  EXPECT_EQ(LoadTitle(kFullKind, f), "New");
}

TEST_F(TransportTest, AnExchangeThatFailsLeavesTheServersDocumentAsItWas) {
  MessageRecorder messages;
  ASSERT_TRUE(SaveTitle(kFullKind, Url("keep.xml"), "Old"));
  {
    // The save's connection is refused: the error names the URL asked for.
    platform::ScopedHttpTransport installed(std::make_shared<FaultHttp>(FaultHttp::Refuse(1, "keep.xml")));
    try {
      SaveTitle(kFullKind, Url("keep.xml"), "New");
      ADD_FAILURE() << "expected an error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errc::kHttpRequestFailed);
      EXPECT_NE(e.Description().find(server().BaseUrl()), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find("keep.xml"), std::string::npos) << e.Description();
    }
  }
  {
    // A load whose reply breaks off half way is no document.
    platform::ScopedHttpTransport installed(
        std::make_shared<FaultHttp>(FaultHttp::CutShort(1, "keep.xml", 20)));
    // A load that breaks off gives false, while the refused connection above raises.
    bool loaded = true;
    LoadTitle(kFullKind, Url("keep.xml"), &loaded);
    EXPECT_FALSE(loaded);
  }
  // Both scopes have ended, so this load uses the ordinary transport and sees what the server
  // really holds.
  EXPECT_EQ(LoadTitle(kFullKind, Url("keep.xml")), "Old");
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(TransportTest, SaveThatReportsFailureWritesNothing) {
  std::string f = dir().File("never.xml");
  // The callback's false takes effect before any output: no file is made locally and no request is
  // sent.
  EXPECT_FALSE(SaveWith(kFullKind, f, [](pugi::xml_node, pugi::xml_document&) { return false; }));
  EXPECT_FALSE(platform::FileExists(f));
  EXPECT_FALSE(
      SaveWith(kFullKind, Url("never.xml"), [](pugi::xml_node, pugi::xml_document&) { return false; }));
  EXPECT_TRUE(server().Requests().empty());
}

TEST(TransportErrorTest, RefusedConnectionRaisesNamingUrl) {
  // Port 0 lets the system choose a free port, getsockname reads back which one, and closing the
  // socket leaves an address that refuses connections.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);  // nothing listens on this port now
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x.xml";
  try {
    LoadTitle(kFullKind, url);
    ADD_FAILURE() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kHttpRequestFailed);
    // The error names the request URL built from the object URL, so the page appears in it.
    EXPECT_NE(e.Description().find("LoadLorvixObject.asp"), std::string::npos) << e.Description();
  }
}

TEST(DeleteOldTest, DecidesWhetherToDeleteTheOldDocument) {
  TempDir dir;
  std::string a = dir.File("a.xml");
  std::ofstream(a) << "<a/>";
  // The extra "." makes the text differ while the file is the same. A plain text comparison would
  // take it for another document and have the one just saved deleted.
  std::string a_again = (dir.path() / "." / "a.xml").string();
  struct Case {
    bool flag;
    std::string old_name, requested, written;
    bool expected;
  };
  // The old name is compared with the name written, not the one requested. Local paths match when
  // they mean the same file. URLs match when server base and file name agree: a query of x=1
  // against y=2 or A.XML against a.xml makes no difference, another host does. A local path and a
  // URL count as different documents even if both end in a.xml.
  const Case cases[] = {
      {false, a, dir.File("b.xml"), dir.File("b.xml"), false},
      {true, "", dir.File("b.xml"), dir.File("b.xml"), false},
      {true, a, a, a, false},
      {true, a, a_again, a_again, false},  // two spellings of the file just written
      {true, a, dir.File("b.xml"), dir.File("b.xml"), true},
      {true, a, "http://h/a.xml", "http://h/a.xml", true},
      {true, "http://h/a.xml", a, a, true},
      {true, "http://h/a.xml", "http://h/b.xml", "http://h/b.xml", true},
      {true, "http://h/a.xml", "http://h/a.xml", "http://h/a.xml", false},
      // The document was written under a derived name the old one may name.
      {true, "http://h/a.xml", "http://h/c.xml", "http://h/a.xml", false},
      {true, "http://h/?x=1/a.xml", "http://h/?y=2/a.xml", "http://h/?y=2/a.xml", false},
      {true, "http://h/A.XML", "http://h/a.xml", "http://h/a.xml", false},
      {true, "http://other/a.xml", "http://h/a.xml", "http://h/a.xml", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_name + " -> " + c.requested + " written as " + c.written);
    EXPECT_EQ(ShouldDeleteOld(c.flag, c.old_name, c.requested, c.written), c.expected);
  }
}

}  // namespace
}  // namespace quorl::store

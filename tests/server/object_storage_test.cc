// The object server's storage: the pages over a storage of another kind (an
// in-memory one defined here), the folder store's own rules (the roster
// lock shared with the library's roster writers, its files never served,
// links never listed), and the conditional requests over every store,
// through real HTTP on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/settings.h"
#include "quorl/roster/students.h"
#include "quorl/store/security.h"
#include "roster/roster_lock.h"
#include "server/object_server.h"
#include "server/storage.h"
#include "support/callback_clock.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/roster_ids.h"
#include "support/server_site.h"

namespace {

namespace fs = std::filesystem;
using quorl::platform::HttpPost;
using quorl::server::ExpectedVersion;
using quorl::server::ListQuery;
using quorl::server::ObjectStorage;
using quorl::server::RosterChange;
using quorl::server::StorageResult;

const char* const kRoster =
    "<students autoStudentID=\"4\">"
    "<student><id>S1</id><name><first>Pat</first><last>Lee</last></name><classRef>C1</classRef>"
    "<username>pat</username></student>"
    "<student><id>S2</id><name><first>Kim</first><last>Ray</last></name><classRef>C1</classRef>"
    "<username>kim</username></student>"
    "<student><id>S3</id><name><first>Ann</first><last>Roe</last></name><classRef>C2</classRef>"
    "<username>ann</username></student>"
    "</students>";

std::vector<std::string> IdsIn(const std::string& roster) {
  quorl::Students students;
  pugi::xml_document doc;
  if (!quorl::xml::Parse(doc, roster) ||
      !students.LoadFromXMLNode(doc.document_element(), quorl::Variant::Null()))
    return {"(no roster)"};
  return IdsOf(students);
}

#ifndef QUORL_DATABASE_STORE_TESTS
// Documents in a map: no file anywhere. Versions are digests, compared
// under the map's mutex.
class MemoryStorage : public ObjectStorage {
 public:
  bool IsReserved(const std::string&) const override { return false; }
  StorageResult Load(const std::string&, const std::string& name) override {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = docs_.find(name);
    return it == docs_.end() ? StorageResult::NotFound()
                             : StorageResult::Done(it->second.text, DigestVersion(it->second.text));
  }
  StorageResult Store(const std::string& obj_name, const std::string& name, const std::string& text,
                      const ExpectedVersion& expected) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!expected.Admits(VersionOf(name))) return StorageResult::Changed();
    docs_[name] = {obj_name, text};
    return StorageResult::Done("", DigestVersion(text));
  }
  StorageResult Delete(const std::string&, const std::string& name,
                       const ExpectedVersion& expected) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!expected.Admits(VersionOf(name))) return StorageResult::Changed();
    return docs_.erase(name) ? StorageResult::Done() : StorageResult::NotFound();
  }
  std::vector<std::string> ListNames(const ListQuery& query) override {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> names;
    for (const auto& [name, doc] : docs_)
      if (query.accepts(name)) names.push_back(name);
    return names;
  }
  StorageResult StoreRoster(const std::string& name, const std::string& text,
                            const ExpectedVersion& expected) override {
    return Store("Students", name, text, expected);
  }
  StorageResult ChangeRoster(const std::string& name, const RosterChange& change,
                             const ExpectedVersion& expected) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!expected.Admits(VersionOf(name))) return StorageResult::Changed();
    auto it = docs_.find(name);
    if (it == docs_.end()) return StorageResult::NotFound();
    if (auto changed = change(it->second.text)) it->second.text = *changed;
    return StorageResult::Done();
  }

  void Put(const std::string& name, const std::string& text) {
    Store("", name, text, ExpectedVersion::Unconditional());
  }
  // The stored text, or "(none)".
  std::string Text(const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = docs_.find(name);
    return it == docs_.end() ? "(none)" : it->second.text;
  }
  std::string ObjNameOf(const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    return docs_[name].obj_name;
  }

 private:
  struct Doc {
    std::string obj_name;
    std::string text;
  };
  // The version of `name`; the caller holds mu_.
  std::string VersionOf(const std::string& name) const {
    auto it = docs_.find(name);
    return it == docs_.end() ? std::string(quorl::server::kAbsentVersion) : DigestVersion(it->second.text);
  }
  std::mutex mu_;
  std::map<std::string, Doc> docs_;
};

class OtherStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.Start(); }
  void TearDown() override {
    server_.Stop();
    quorl::Security().SetValidationString(std::string());
  }
  std::string Url(const std::string& rest) const { return server_.BaseUrl() + rest; }
  std::string Object(const std::string& page, const std::string& name) const {
    return Url(page + "?ObjName=ExamList&FileName=" + name);
  }

  std::shared_ptr<MemoryStorage> storage_ = std::make_shared<MemoryStorage>();
  quorl::server::ObjectServer server_{storage_};
};

TEST_F(OtherStorageTest, ThePagesKeepTheirDocumentsInTheStorageTheServerWasGiven) {
  EXPECT_TRUE(server_.Root().empty());

  // Object pages.
  const std::string list = "<list><title>Spring; term</title></list>";
  EXPECT_EQ(HttpPost(Object("SaveLorvixObject.asp", "a_qvxl.xml"), list).text, "");
  EXPECT_EQ(storage_->Text("a_qvxl.xml"), list);
  EXPECT_EQ(storage_->ObjNameOf("a_qvxl.xml"), "ExamList");
  EXPECT_EQ(HttpPost(Object("LoadLorvixObject.asp", "a_qvxl.xml")).text, list);
  EXPECT_EQ(HttpPost(Object("SaveLorvixObject.asp", "a_qvxl.xml"), "<broken").status, 400);
  EXPECT_EQ(storage_->Text("a_qvxl.xml"), list);
  auto missing = HttpPost(Object("LoadLorvixObject.asp", "none.xml"));
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(missing.text, "");

  // Listings: only titled XML documents of the kind, under names without ';'.
  storage_->Put("b_qvxl.xml", "<list/>");
  storage_->Put("c_qvxl.xml", "<list><title>Cut");
  storage_->Put("d;_qvxl.xml", "<list><title>D</title></list>");
  storage_->Put("final_qvxm_s1_01.xml",
                "<exam pctCorrect=\"75.5\"><title>Final</title><questionRef>q3</questionRef></exam>");
  EXPECT_EQ(HttpPost(Url("GetTitleFileNames.asp?ObjName=ExamList")).text, "Spring, term;a_qvxl.xml;");
  EXPECT_EQ(HttpPost(Url("GetTitleFileNames.asp?ObjName=ExamInfo&StudentID=s1")).text,
            "Final;final_qvxm_s1_01.xml;1;75.5;q3;0;");

  // Roster pages, through the library's roster.
  storage_->Put("roster.xml", kRoster);
  MessageRecorder messages;
  quorl::Students students;
  ASSERT_TRUE(students.LoadWithFilter(Url("roster.xml"), quorl::Variant::Null(), "c1", "", ""));
  EXPECT_EQ(IdsOf(students), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_TRUE(students.DeleteStudent(Url("roster.xml"), StudentWithId("s2"), quorl::Variant::Null()));
  EXPECT_TRUE(messages.messages().empty());
  EXPECT_EQ(IdsIn(storage_->Text("roster.xml")), (std::vector<std::string>{"S1", "S3"}));
  ASSERT_TRUE(students.Save(Url("roster.xml"), quorl::Variant::Null()));
  EXPECT_EQ(storage_->ObjNameOf("roster.xml"), "Students");

  // Deletion.
  EXPECT_EQ(HttpPost(Object("DeleteLorvixObject.asp", "a_qvxl.xml")).text, "");
  EXPECT_EQ(storage_->Text("a_qvxl.xml"), "(none)");
  EXPECT_EQ(HttpPost(Object("DeleteLorvixObject.asp", "a_qvxl.xml")).text, "File not found \"a_qvxl.xml\"");
}

#endif

// Conditional requests: every load reply carries the stored version as its
// ETag, and a save or delete with If-Match changes the document only while
// it is at a version the header names. Run against every store, through
// the pages. `digests`: the store's versions are the digests of the texts
// (so the same text is the same version); otherwise each save makes a new
// version.
void ExpectConditionalRequests(const std::string& base, const std::function<std::string()>& stored,
                               bool digests = true) {
  const std::string doc = "ObjName=ExamList&FileName=c_qvxl.xml";
  auto load = [&] { return HttpPost(base + "LoadLorvixObject.asp?" + doc); };
  auto save = [&](const std::string& body, const std::string& if_match) {
    quorl::platform::HttpHeaders headers;
    if (!if_match.empty()) headers.emplace_back("If-Match", if_match);
    return HttpPost(base + "SaveLorvixObject.asp?" + doc, body, headers);
  };
  auto remove = [&](const std::string& if_match) {
    return HttpPost(base + "DeleteLorvixObject.asp?" + doc, "", {{"If-Match", if_match}});
  };

  // A missing document: an empty reply tagged with the absent version.
  auto missing = load();
  EXPECT_EQ(missing.text, "");
  EXPECT_EQ(missing.Header("ETag"), "\"absent\"");
  // A version of a document that is not there: refused, nothing created.
  const std::string some_version = "\"" + ObjectStorage::DigestVersion("<list/>") + "\"";
  auto gone = save("<list/>", some_version);
  EXPECT_EQ(gone.status, 412);
  EXPECT_FALSE(gone.text.empty());
  EXPECT_EQ(stored(), "(none)");
  // The absent version creates it, once.
  auto created = save("<list>1</list>", missing.Header("ETag"));
  EXPECT_EQ(created.status, 200);
  EXPECT_EQ(created.text, "");
  if (digests) {
    EXPECT_EQ(created.Header("ETag"), "\"" + ObjectStorage::DigestVersion("<list>1</list>") + "\"");
  } else {
    EXPECT_NE(created.Header("ETag"), missing.Header("ETag"));
    EXPECT_EQ(created.Header("ETag").front(), '"');
  }
  EXPECT_EQ(save("<list>other</list>", missing.Header("ETag")).status, 412);
  EXPECT_EQ(stored(), "<list>1</list>");

  auto first = load();
  EXPECT_EQ(first.Header("ETag"), created.Header("ETag"));
  struct Case {
    const char* what;
    std::string if_match;
    int status;  // 200: stored
  };
  const std::string v1 = first.Header("ETag");
  const Case cases[] = {
      {"a version that is no longer stored", "\"" + ObjectStorage::DigestVersion("<list>0</list>") + "\"",
       412},
      {"the same version, weak", "W/" + v1, 412},
      {"one of a list", "\"x\", " + v1 + " ,\"y\"", 200},
      {"any stored version", "*", 200},
      {"no list of tags", "abc", 400},
      {"a tag left open", "\"abc", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = stored();
    const std::string body = std::string("<list>") + c.what + "</list>";
    auto reply = save(body, c.if_match);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(reply.text, "");
      EXPECT_EQ(stored(), body);
      EXPECT_EQ(load().Header("ETag"), reply.Header("ETag"));
      // Back to the first text: with digests the same text is the same
      // version; otherwise it is a new one.
      auto back = save("<list>1</list>", reply.Header("ETag"));
      EXPECT_EQ(back.status, 200);
      EXPECT_EQ(load().Header("ETag"), back.Header("ETag"));
      if (digests) {
        EXPECT_EQ(back.Header("ETag"), v1);
      } else {
        EXPECT_NE(back.Header("ETag"), v1);
        EXPECT_NE(back.Header("ETag"), reply.Header("ETag"));
      }
    } else {
      EXPECT_FALSE(reply.text.empty());
      EXPECT_EQ(stored(), before);
    }
  }
  // A save without If-Match is today's save.
  EXPECT_EQ(save("<list>2</list>", "").text, "");
  // A delete names the version too.
  EXPECT_EQ(remove(v1).status, 412);
  EXPECT_EQ(stored(), "<list>2</list>");
  auto deleted = remove(load().Header("ETag"));
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.text, "");
  EXPECT_EQ(stored(), "(none)");
}

#ifndef QUORL_DATABASE_STORE_TESTS
TEST_F(OtherStorageTest, SavesAndDeletesWithIfMatchChangeOnlyTheVersionTheyName) {
  ExpectConditionalRequests(Url(""), [&] { return storage_->Text("c_qvxl.xml"); });
}

// The folder store: a roster held by one of the library's roster writers (a
// Students change of the same file in another process, between its reading
// and its writing) and the pages that change the roster.
class FolderRosterLockTest : public LoopbackServerTest {
 protected:
  void SetUp() override {
    LoopbackServerTest::SetUp();
    std::ofstream(roster_path_, std::ios::binary) << kRoster;
  }
  void TearDown() override {
    quorl::SetClock(nullptr);
    quorl::settings::Set("roster.lock_timeout_ms", "");
    LoopbackServerTest::TearDown();
  }
  std::string Stored() { return quorl::platform::ReadFile(roster_path_).value_or("(none)"); }

  // The two requests that change a stored roster and so take its lock.
  struct RosterChange {
    const char* what;
    const char* target;
    const char* body;
  };
  static constexpr RosterChange kRosterChanges[] = {
      {"delete of a student", "DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2", ""},
      {"roster save", "SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml", "<students/>"},
  };

  const std::string roster_path_ = (server().Root() / "roster.xml").string();
};

TEST_F(FolderRosterLockTest, DeletingAStudentWaitsForTheHolderAndKeepsItsChange) {
  quorl::roster::RosterFileLock holder(roster_path_);
  ASSERT_EQ(holder.TryTake(nullptr), quorl::roster::RosterFileLock::Outcome::kTaken);
  // What the holder writes when it is done: the roster it read, and S4.
  std::string with_s4 = kRoster;
  with_s4.insert(with_s4.find("</students>"),
                 "<student><id>S4</id><name><first>Zed</first><last>Poe</last></name><username>zed</"
                 "username></student>");
  // The server's wait for the lock is the moment the holder finishes.
  auto clock = std::make_shared<CallbackClock>([&](int n) {
    if (n == 1) holder.ReleaseAndWrite([&] { quorl::platform::WriteFileAtomic(roster_path_, with_s4); });
  });
  quorl::SetClock(clock);

  auto reply = HttpPost(Url("DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.text, "");
  EXPECT_FALSE(clock->Sleeps().empty());
  EXPECT_EQ(IdsIn(Stored()), (std::vector<std::string>{"S1", "S3", "S4"}));
  EXPECT_FALSE(quorl::platform::IsReadOnly(roster_path_));
}

// A conditional roster save compares the version under the roster's lock:
// a local adder that holds the roster and writes it meanwhile is never
// written over.
TEST_F(FolderRosterLockTest, AConditionalRosterSaveMeetsTheChangeOfTheHolderItWaitedFor) {
  auto loaded = HttpPost(Url("LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&"));
  ASSERT_EQ(loaded.text, kRoster);
  const std::string tag = loaded.Header("ETag");
  ASSERT_EQ(tag, "\"" + ObjectStorage::DigestVersion(kRoster) + "\"");

  quorl::roster::RosterFileLock holder(roster_path_);
  ASSERT_EQ(holder.TryTake(nullptr), quorl::roster::RosterFileLock::Outcome::kTaken);
  std::string with_s4 = kRoster;
  with_s4.insert(with_s4.find("</students>"),
                 "<student><id>S4</id><name><first>Zed</first><last>Poe</last></name><username>zed</"
                 "username></student>");
  auto clock = std::make_shared<CallbackClock>([&](int n) {
    if (n == 1) holder.ReleaseAndWrite([&] { quorl::platform::WriteFileAtomic(roster_path_, with_s4); });
  });
  quorl::SetClock(clock);

  // Also through the short form of the library's locked write.
  auto reply = HttpPost(Url("SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml&"), "<students/>",
                        {{"If-Match", tag}});
  EXPECT_EQ(reply.status, 412);
  EXPECT_NE(reply.text.find("roster.xml"), std::string::npos) << reply.text;
  EXPECT_FALSE(clock->Sleeps().empty());
  EXPECT_EQ(Stored(), with_s4);

  // The roster pages that change a roster take the same condition.
  auto stale = HttpPost(Url("DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2"), "",
                        {{"If-Match", tag}});
  EXPECT_EQ(stale.status, 412);
  EXPECT_EQ(Stored(), with_s4);
  auto fresh = HttpPost(Url("DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2"), "",
                        {{"If-Match", "\"" + ObjectStorage::DigestVersion(with_s4) + "\""}});
  EXPECT_EQ(fresh.status, 200);
  EXPECT_EQ(IdsIn(Stored()), (std::vector<std::string>{"S1", "S3", "S4"}));
}

TEST_F(FolderRosterLockTest, TheLockFileIsNeverServedReplacedNorDeleted) {
  // The first change of the roster leaves its lock file beside it.
  ASSERT_EQ(HttpPost(Url("DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2")).text,
            "");
  const fs::path lock = quorl::roster::RosterFileLock::LockFileFor(roster_path_);
  ASSERT_TRUE(fs::exists(lock));
  const std::string page = "?ObjName=Exam&FileName=roster.xml.lock";
  for (auto reply :
       {HttpPost(Url("LoadLorvixObject.asp" + page)), HttpPost(Url("SaveLorvixObject.asp" + page), "<x/>"),
        HttpPost(Url("DeleteLorvixObject.asp" + page))}) {
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.text, "Invalid file name \"roster.xml.lock\"");
  }
  EXPECT_TRUE(fs::exists(lock));
}

// A link put where the roster's lock file goes is not followed: taking the
// lock would otherwise empty the file it leads to, outside the folder.
TEST_F(FolderRosterLockTest, ALinkAtTheLockFileIsNeverFollowed) {
  const fs::path outside = dir().path() / "outside.txt";
  std::ofstream(outside) << "kept";
  fs::create_symlink(outside, quorl::roster::RosterFileLock::LockFileFor(roster_path_));
  for (const RosterChange& c : kRosterChanges) {
    SCOPED_TRACE(c.what);
    auto reply = HttpPost(Url(c.target), c.body);
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.text.find("lock could not be taken"), std::string::npos) << reply.text;
    EXPECT_EQ(Stored(), kRoster);
    EXPECT_EQ(quorl::platform::ReadFile(outside.string()).value_or("(none)"), "kept");
  }
}

class FolderListingTest : public LoopbackServerTest {};

TEST_F(FolderListingTest, ListingsShowNoLinkWhereverItLeads) {
  const fs::path outside = dir().path() / "outside_qvxl.xml";
  std::ofstream(outside) << "<list><title>Secret</title></list>";
  std::ofstream(server().Root() / "mine_qvxl.xml") << "<list><title>Mine</title></list>";
  fs::create_symlink(outside, server().Root() / "link_qvxl.xml");
  fs::create_symlink("mine_qvxl.xml", server().Root() / "same_qvxl.xml");
  EXPECT_EQ(HttpPost(Url("GetTitleFileNames.asp?ObjName=ExamList")).text, "Mine;mine_qvxl.xml;");
}

#endif

// The pages over the store of each kind (support/server_site.h).
class ConditionalPagesTest : public LoopbackSiteTest {};

TEST_P(ConditionalPagesTest, SavesAndDeletesWithIfMatchChangeOnlyTheVersionTheyName) {
  ExpectConditionalRequests(
      Url(""), [&] { return site().StoredOr("c_qvxl.xml"); }, folder());
}

// A roster changed by another writer since it was loaded: a roster save or
// a student's deletion naming the version loaded is refused and changes
// nothing; one naming the version now stored is done. A filtered load
// answers part of the roster, so it names no version.
TEST_P(ConditionalPagesTest, RosterChangesNamingAVersionNoLongerStoredAreRefused) {
  site().Seed("roster.xml", kRoster, "Students");
  auto loaded = HttpPost(Url("LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&"));
  ASSERT_EQ(loaded.text, kRoster);
  const std::string tag = loaded.Header("ETag");
  ASSERT_EQ(tag, site().Tag("roster.xml"));
  EXPECT_EQ(
      HttpPost(Url("LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&CourseID=C1")).Header("ETag"),
      "");

  std::string with_s4 = kRoster;
  with_s4.insert(with_s4.find("</students>"),
                 "<student><id>S4</id><name><first>Zed</first><last>Poe</last></name><username>zed</"
                 "username></student>");
  site().Seed("roster.xml", with_s4, "Students");
  auto reply = HttpPost(Url("SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml&"), "<students/>",
                        {{"If-Match", tag}});
  EXPECT_EQ(reply.status, 412);
  EXPECT_NE(reply.text.find("roster.xml"), std::string::npos) << reply.text;
  EXPECT_EQ(site().Stored("roster.xml"), with_s4);

  const std::string delete_s2 = "DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2";
  auto stale = HttpPost(Url(delete_s2), "", {{"If-Match", tag}});
  EXPECT_EQ(stale.status, 412);
  EXPECT_NE(stale.text, "");
  EXPECT_EQ(site().Stored("roster.xml"), with_s4);
  auto fresh = HttpPost(Url(delete_s2), "", {{"If-Match", site().Tag("roster.xml")}});
  EXPECT_EQ(fresh.status, 200);
  EXPECT_EQ(fresh.text, "");
  EXPECT_EQ(IdsIn(site().StoredOr("roster.xml")), (std::vector<std::string>{"S1", "S3", "S4"}));
}

INSTANTIATE_STORE_KINDS(ConditionalPagesTest);

// A roster held by another writer (one of the library's roster writers on
// the folder's roster lock, another server's transaction on the database's
// row) for longer than roster.lock_timeout_ms: every page that changes it
// answers 503 and leaves it as it was.
class HeldRosterTest : public LoopbackSiteTest {
 protected:
  void TearDown() override {
    quorl::SetClock(nullptr);
    quorl::settings::Set("roster.lock_timeout_ms", "");
    LoopbackSiteTest::TearDown();
  }
};

TEST_P(HeldRosterTest, ARosterHeldForTheWholeWaitIsRefusedAndLeftAsItWas) {
  quorl::settings::Set("roster.lock_timeout_ms", "200");
  quorl::SetClock(std::make_shared<quorl::ManualClock>());
  site().Seed("roster.xml", kRoster, "Students");
  const std::string tag = site().Tag("roster.xml");
  auto holder = site().HoldRoster("roster.xml");

  struct Case {
    const char* what;
    const char* target;
    const char* body;
    std::string if_match;
  };
  const Case cases[] = {
      {"delete of a student", "DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2", "",
       ""},
      {"roster save", "SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml", "<students/>", ""},
      {"conditional roster save", "SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml", "<students/>",
       tag},
      {"conditional delete of a student",
       "DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2", "", tag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quorl::platform::HttpHeaders headers;
    if (!c.if_match.empty()) headers.emplace_back("If-Match", c.if_match);
    auto reply = HttpPost(Url(c.target), c.body, headers);
    EXPECT_EQ(reply.status, 503);
    EXPECT_NE(reply.text.find("\"roster.xml\": the roster is held by another process"), std::string::npos)
        << reply.text;
    EXPECT_EQ(site().Stored("roster.xml"), kRoster);
  }
  holder.reset();
  EXPECT_EQ(HttpPost(Url(cases[0].target)).text, "");
  EXPECT_EQ(IdsIn(site().StoredOr("roster.xml")), (std::vector<std::string>{"S1", "S3"}));
}

INSTANTIATE_STORE_KINDS(HeldRosterTest);

}  // namespace

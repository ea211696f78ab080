// The roster against the real object server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/settings.h"
#include "quorl/roster/students.h"
#include "quorl/store/security.h"
#include "roster/students_document.h"
#include "server/storage.h"
#include "support/error_assert.h"
#include "support/message_recorder.h"
#include "support/roster_ids.h"
#include "support/server_site.h"

namespace quorl {
namespace {

// The counter of 4 is independent of the IDs present, so the next student added gets SID00005.
// Tests compare the stored file with this text byte for byte.
constexpr const char* kRoster =
    "<?xml version=\"1.0\"?><students autoStudentID=\"4\">"
    "<student><id>S1</id><name><first>Pat</first><last>Doe</last></name><username>pat</username></student>"
    "<student><id>S2</id><name><first>Kim</first><last>Lee</last></name><username>kim</username></student>"
    "</students>";

// The server over a store of the test's kind (support/server_site.h).
class StudentsServerTest : public LoopbackSiteTest {
 protected:
  // The roster's file, in the folder store.
  std::string stored_path() { return (server().Root() / "roster.xml").string(); }
  void Store(const std::string& text) {
    if (folder()) {
      platform::WriteFileAtomic(stored_path(), text);
    } else {
      site().Seed("roster.xml", text, "Students");
    }
  }
  std::string Stored() { return site().StoredOr("roster.xml", "<missing>"); }
  // The stored roster, read as the library reads a roster: from its file
  // in a folder, from the stored text otherwise.
  bool LoadStored(Students& students) {
    if (folder()) return students.Load(stored_path(), Variant::Null());
    pugi::xml_document doc;
    return xml::Parse(doc, Stored()) && students.LoadFromXMLNode(doc.document_element(), Variant::Null());
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const auto& r : server().Requests()) targets.push_back(r.target);
    server().ClearRequests();
    return targets;
  }
};

TEST_P(StudentsServerTest, LoadAndSaveUseTheFullForm) {
  Store(kRoster);
  Security().SetValidationString("LoginKey=k1&LoginValue=v1");
  Students students;
  ASSERT_TRUE(students.Load(Url("?a=1/roster.xml"), Variant::Null()));
  EXPECT_EQ(students.Items()->Count(), 2);
  ASSERT_TRUE(students.Save(Url("?a=1/copy.xml"), Variant::Null()));
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{
                "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&a=1&LoginKey=k1&LoginValue=v1",
                "/SaveLorvixObject.asp?ObjName=Students&FileName=copy.xml&a=1&LoginKey=k1&LoginValue=v1",
            }));
  Students copy;
  ASSERT_TRUE(copy.Load(Url("copy.xml"), Variant::Null()));
  EXPECT_TRUE(copy.MatchUserName("kim"));

  // A server that does not hold the roster answers with nothing: false, empty.
  EXPECT_FALSE(students.Load(Url("none.xml"), Variant::Null()));
  EXPECT_EQ(students.Items()->Count(), 0);
}

TEST_P(StudentsServerTest, SaveAndAddSendTheRawDocumentOfTheDom) {
  Store(kRoster);
  Students students;
  ASSERT_TRUE(students.Load(Url("roster.xml"), Variant::Null()));
  auto odd = NewStudent("S3<&>", "odd\"one\t");
  odd->SetMiddleInit("\x7f");
  odd->SetEncryptedPassword("0123");
  students.Items()->Add(odd, odd->StudentID());
  // What SaveToXMLNode builds under a `students` root with the counter.
  auto dom = [&](Students& roster, const char* counter) {
    pugi::xml_document doc;
    xml::StartDocument(doc);
    pugi::xml_node root = doc.append_child("students");
    root.append_attribute("autoStudentID") = counter;
    roster.SaveToXMLNode(root, Variant::Null());
    return xml::Serialize(doc, false);
  };
  server().ClearRequests();
  ASSERT_TRUE(students.Save(Url("copy.xml"), Variant::Null()));
  ASSERT_EQ(server().Requests().size(), 1u);
  EXPECT_EQ(server().Requests()[0].body, dom(students, "4"));

  // AddStudent writes the short form of the same document.
  server().ClearRequests();
  Students adder;
  ASSERT_TRUE(adder.AddStudent(Url("copy.xml"), NewStudent("", "new"), Variant::Null()));
  const auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 2u);  // the load and the save
  EXPECT_EQ(requests[1].body, dom(adder, "5"));
}

TEST_P(StudentsServerTest, LoadWithFilterSendsTheFiltersAfterTheFileName) {
  Store(kRoster);
  Students students;
  ASSERT_TRUE(students.LoadWithFilter(Url("?a=1/roster.xml"), Variant::Null(), "C 1&x=2", "S1", ""));
  ASSERT_TRUE(students.LoadWithFilter(Url("roster.xml"), Variant::Null(), "", "", "SID00001"));
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&CourseID=C%201%26x%3D2"
                           "&SectionID=S1&a=1",
                           "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&StudentID=SID00001",
                       }));
}

TEST_P(StudentsServerTest, AddStudentCreatesARosterTheServerDoesNotHold) {
  Students students;
  auto pat = NewStudent("", "pat");
  ASSERT_TRUE(students.AddStudent(Url("?a=1/roster.xml"), pat, Variant::Null()));
  EXPECT_EQ(pat->StudentID(), "SID00001");
  // Reload and write in the short form; the roster is created with Save (full form).
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&",
                           "/SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml&a=1",
                           "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&",
                           "/SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml&",
                       }));
  Students stored;
  ASSERT_TRUE(stored.Load(Url("roster.xml"), Variant::Null()));
  EXPECT_EQ(stored.MatchUserName("pat")->StudentID(), "SID00001");

  // A duplicate is written back unchanged before the error.
  server().ClearRequests();
  EXPECT_QUORL_ERROR(students.AddStudent(Url("roster.xml"), NewStudent("", "pat"), Variant::Null()),
                     kObjectError + 635, "students:AddStudent", "Duplicate Username - pat");
  EXPECT_EQ(Targets().size(), 2u);
}

#ifndef QUORL_DATABASE_STORE_TESTS
// The library's handling of scripted replies: the same over any store.
TEST_P(StudentsServerTest, AddStudentShowsASaveReplyAndStillSucceeds) {
  Store(kRoster);
  MessageRecorder messages;
  server().AddPage("SaveLorvixObject.asp", [](const server::PageRequest&) {
    return server::ScriptedReply{"Roster saved with a note"};
  });
  Students students;
  auto lee = NewStudent("", "lee");
  EXPECT_TRUE(students.AddStudent(Url("roster.xml"), lee, Variant::Null()));
  EXPECT_EQ(lee->StudentID(), "SID00005");
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "Roster saved with a note");
  EXPECT_EQ(messages.messages()[0].title, "Quorl");
}
#endif

TEST_P(StudentsServerTest, AnErrorPageNeverLeadsToAnOverwrite) {
  Store(kRoster);
  for (const char* reply : {"<html><body>Internal error", "Service unavailable", " "}) {
    SCOPED_TRACE(reply);
    server().ScriptReply(reply, 500);
    Students students;
    EXPECT_FALSE(students.AddStudent(Url("roster.xml"), NewStudent("", "new"), Variant::Null()));
    EXPECT_EQ(Targets().size(), 1u);  // the load alone
    EXPECT_EQ(Stored(), kRoster);
  }
}

#ifndef QUORL_DATABASE_STORE_TESTS
TEST_P(StudentsServerTest, DeleteStudentAsksTheServerToDeleteOneStudent) {
  Store(kRoster);
  MessageRecorder messages;
  Students students;
  ASSERT_TRUE(students.Load(Url("roster.xml"), Variant::Null()));
  server().ClearRequests();

  server().ScriptReply("");
  ASSERT_TRUE(students.DeleteStudent(Url("?a=1/roster.xml"), NewStudent("S1", "pat"), Variant::Null()));
  EXPECT_EQ(Targets(), std::vector<std::string>{
                           "/DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S1&a=1"});
  EXPECT_FALSE(students.Exists("S1"));
  EXPECT_FALSE(students.MatchUserName("pat"));

  // A reply with text: shown, false, the roster in memory unchanged.
  server().ScriptReply("No such student");
  EXPECT_FALSE(students.DeleteStudent(Url("roster.xml"), NewStudent("S2", "kim"), Variant::Null()));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "No such student");
  EXPECT_EQ(messages.messages()[0].title, "Quorl");
  EXPECT_TRUE(students.Exists("S2"));

  // The server deleted a student this object does not hold: the removal raises.
  server().ScriptReply("");
  EXPECT_QUORL_ERROR(students.DeleteStudent(Url("roster.xml"), NewStudent("", "zed"), Variant::Null()),
                     errc::kInvalidArgument, "", "");
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "/DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2",
                           "/DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml",
                       }));
  EXPECT_EQ(Stored(), kRoster);  // every reply was scripted
}
#endif

// ---------------------------------------------------------------------------
// Changes of a roster on a server that versions its documents: the locked
// reload remembers the version the load reply's ETag names, the write sends
// it as If-Match, and a write refused with 412 is redone on a fresh reload.
// The folder store's versions are the digests of the texts.

std::string TagOf(const std::string& text) {
  return "\"" + server::ObjectStorage::DigestVersion(text) + "\"";
}

// kRoster after someone else added zed (SID00005).
constexpr const char* kRosterWithZed =
    "<?xml version=\"1.0\"?><students autoStudentID=\"5\">"
    "<student><id>S1</id><name><first>Pat</first><last>Doe</last></name><username>pat</username></student>"
    "<student><id>S2</id><name><first>Kim</first><last>Lee</last></name><username>kim</username></student>"
    "<student><id>SID00005</id><name><first>Zed</first><last>Poe</last></name><username>zed</username></"
    "student>"
    "</students>";

class VersionedRosterTest : public StudentsServerTest {
 protected:
  void TearDown() override {
    SetClock(nullptr);
    settings::Set("roster.lock_timeout_ms", "");
    StudentsServerTest::TearDown();
  }
  // Serves the stored roster as the load page does, with the ETag `etag`
  // makes of the store's own strong tag of it (none when it gives "");
  // `meanwhile` runs once, after the first reply was read and before it is
  // sent: someone else's change. Served() gives the store's tags of the
  // texts served, in order.
  void ServeLoads(std::function<std::string(const std::string&)> etag, std::function<void()> meanwhile = {}) {
    served_.clear();
    server().AddPage("LoadLorvixObject.asp", [this, etag, meanwhile, first = std::make_shared<bool>(true)](
                                                 const server::PageRequest&) {
      const server::StorageResult loaded = site().storage()->Load("Students", "roster.xml");
      server::ScriptedReply reply{loaded.text};
      served_.push_back("\"" + loaded.version + "\"");
      const std::string tag = etag(served_.back());
      if (!tag.empty()) reply.headers.emplace_back("ETag", tag);
      if (*first && meanwhile) meanwhile();
      *first = false;
      return reply;
    });
  }
  static std::string Strong(const std::string& tag) { return tag; }
  std::vector<std::string> Served() const { return served_; }
  // The recorded requests as "<target> If-Match: <value>" (the header only
  // when sent), then forgotten.
  std::vector<std::string> Sent() {
    std::vector<std::string> sent;
    for (const auto& r : server().Requests()) {
      std::string line = r.target;
      for (const auto& [name, value] : r.headers)
        if (name == "If-Match") line += " If-Match: " + value;
      sent.push_back(line);
    }
    server().ClearRequests();
    return sent;
  }

 private:
  std::vector<std::string> served_;
};

TEST_P(VersionedRosterTest, AChangeMadeBetweenTheReloadAndTheWriteMakesTheChangeRedone) {
  struct Case {
    const char* name;
    std::function<bool(Students&, const std::shared_ptr<Student>&)> change;
    std::shared_ptr<Student> student;
    const char* load;  // the reload's target
    const char* save;
    const char* id;  // the student's ID after the change
  };
  const Case cases[] = {
      {"AddStudent (a new number from the reloaded counter)",
       [&](Students& s, const std::shared_ptr<Student>& st) {
         return s.AddStudent(Url("roster.xml"), st, Variant::Null());
       },
       NewStudent("", "lee"), "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&",
       "/SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml&", "SID00006"},
      {"ReplaceStudent",
       [&](Students& s, const std::shared_ptr<Student>& st) {
         return s.ReplaceStudent(Url("roster.xml"), st, Variant::Null());
       },
       NewStudent("S2", "kim", "Replaced"), "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml",
       "/SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml", "S2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(kRoster);
    auto clock = std::make_shared<ManualClock>();
    SetClock(clock);
    ServeLoads(Strong, [&] { Store(kRosterWithZed); });
    server().ClearRequests();
    MessageRecorder messages;

    Students students;
    ASSERT_TRUE(c.change(students, c.student));
    EXPECT_EQ(c.student->StudentID(), c.id);
    // The first write named the version first read, and the server refused
    // it; the second names the version of the roster with zed.
    const std::vector<std::string> served = Served();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_NE(served[0], served[1]);
    if (folder()) {
      EXPECT_EQ(served, (std::vector<std::string>{TagOf(kRoster), TagOf(kRosterWithZed)}));
    }
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          c.load,
                          std::string(c.save) + " If-Match: " + served[0],
                          c.load,
                          std::string(c.save) + " If-Match: " + served[1],
                      }));
    EXPECT_TRUE(messages.messages().empty());  // the refusal is no message for the user
    EXPECT_EQ(clock->Sleeps().size(), 1u);
    Students stored;
    ASSERT_TRUE(LoadStored(stored));
    EXPECT_TRUE(stored.MatchUserName("zed"));
    EXPECT_EQ(stored.Items()->Item(c.id)->LastName(), c.student->LastName());
    EXPECT_EQ(stored.Items()->Count(), std::string(c.id) == "S2" ? 3 : 4);
  }
}

TEST_P(VersionedRosterTest, ARosterThatKeepsChangingFailsTheChangeAfterTheTimeoutWithoutSleeping) {
  Store(kRoster);
  settings::Set("roster.lock_timeout_ms", "300");
  auto clock = std::make_shared<ManualClock>();
  SetClock(clock);
  // Every write meets a roster changed meanwhile.
  server().AddPage("SaveLorvixObject.asp", [](const server::PageRequest&) {
    return server::ScriptedReply{"Not saved: changed", 412};
  });
  Students students;
  auto lee = NewStudent("", "lee");
  EXPECT_QUORL_ERROR(students.AddStudent(Url("roster.xml"), lee, Variant::Null()), errc::kPermissionDenied,
                     "students:AddStudent", "");
  EXPECT_EQ(lee->StudentID(), "");  // its number was never stored
  EXPECT_EQ(Stored(), kRoster);
  double total = 0;
  for (double wait : clock->Sleeps()) {
    EXPECT_LE(wait, 0.075);
    total += wait;
  }
  EXPECT_NEAR(total, 0.3, 1e-9);
  try {
    students.ReplaceStudent(Url("roster.xml"), NewStudent("S1", "pat"), Variant::Null());
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kPermissionDenied);
    EXPECT_EQ(e.Source(), "students:ReplaceStudent");
    EXPECT_NE(e.Description().find("roster.lock_timeout_ms"), std::string::npos) << e.Description();
    EXPECT_NE(e.Description().find("roster.xml"), std::string::npos) << e.Description();
  }
}

// A server that names no version, or only a weak one (which no save can be
// conditional on), gets the requests it always got.
TEST_P(VersionedRosterTest, WithoutAStrongETagTheRequestsAreTheUnconditionalOnes) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> etag;
  };
  const Case cases[] = {
      {"no ETag", [](const std::string&) { return std::string(); }},
      {"a weak ETag", [](const std::string& tag) { return "W/" + tag; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(kRoster);
    ServeLoads(c.etag);
    // The same request a plain Save sends, header for header.
    Students plain;
    ASSERT_TRUE(plain.Save(Url("copy.xml"), Variant::Null()));
    server().ClearRequests();
    Students students;
    ASSERT_TRUE(students.AddStudent(Url("roster.xml"), NewStudent("", "lee"), Variant::Null()));
    ASSERT_TRUE(
        students.ReplaceStudent(Url("roster.xml"), NewStudent("S1", "pat", "Replaced"), Variant::Null()));
    const auto requests = server().Requests();
    ASSERT_EQ(requests.size(), 4u);
    ASSERT_TRUE(plain.Save(Url("copy.xml"), Variant::Null()));
    const auto plain_save = server().Requests().back();
    // Header names and values, but the body's length.
    auto headers = [](const server::RecordedRequest& r) {
      std::vector<std::string> lines;
      for (const auto& [name, value] : r.headers)
        lines.push_back(name + ": " + (name == "Content-Length" ? "" : value));
      return lines;
    };
    for (std::size_t save : {1u, 3u})
      EXPECT_EQ(headers(requests[save]), headers(plain_save)) << requests[save].target;
    for (const auto& r : requests)
      for (const auto& [name, value] : r.headers) EXPECT_NE(name, "If-Match") << r.target;
    server().ClearRequests();
    Students stored;
    ASSERT_TRUE(LoadStored(stored));
    EXPECT_EQ(IdsOf(stored),
              (std::vector<std::string>{"S2", "SID00005", "S1"}));  // a replaced student goes last
  }
}

// A write the server refuses stores nothing: the change reports failure,
// with the server's text shown, whether the server names versions or not.
TEST_P(VersionedRosterTest, AWriteTheServerRefusesMakesTheChangeFalse) {
  for (bool versioned : {true, false}) {
    SCOPED_TRACE(versioned ? "versioned" : "no versions");
    Store(kRoster);
    if (!versioned) ServeLoads([](const std::string&) { return std::string(); });
    server().AddPage("SaveLorvixObject.asp", [](const server::PageRequest&) {
      return server::ScriptedReply{"Could not save \"roster.xml\": the roster is held by another process",
                                   503};
    });
    MessageRecorder messages;
    Students students;
    auto lee = NewStudent("", "lee");
    EXPECT_FALSE(students.AddStudent(Url("roster.xml"), lee, Variant::Null()));
    EXPECT_EQ(lee->StudentID(), "");
    EXPECT_FALSE(
        students.ReplaceStudent(Url("roster.xml"), NewStudent("S1", "pat", "Replaced"), Variant::Null()));
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[0].text,
              "Could not save \"roster.xml\": the roster is held by another process");
    EXPECT_EQ(Stored(), kRoster);
  }
}

// Several adds under one reload and one write (what a batched import
// does): each student's refusal is kept for it, the others are stored.
TEST_P(VersionedRosterTest, SeveralAddsUnderOneReloadAndOneWrite) {
  Store(kRoster);
  ServeLoads(Strong, [&] { Store(kRosterWithZed); });  // the first write is refused
  auto clock = std::make_shared<ManualClock>();
  SetClock(clock);
  server().ClearRequests();
  const std::vector<std::shared_ptr<Student>> batch = {NewStudent("", "ann"), NewStudent("", "kim"),
                                                       NewStudent("X1", "bob")};
  std::vector<std::string> refused;
  Students students;
  ASSERT_TRUE(roster::ChangeStored(students, Url("roster.xml"), Variant::Null(), roster::ChangeWay::kAdd,
                                   "import", [&](Students& s) {
                                     refused.clear();
                                     for (const auto& student : batch) {
                                       const bool generate = student->UserName() != "bob";
                                       if (generate) student->SetStudentID("");
                                       if (auto error = roster::AddLoaded(s, student, generate))
                                         refused.push_back(error->Description());
                                     }
                                     return std::optional<Error>();
                                   }));
  EXPECT_EQ(refused, std::vector<std::string>{"Duplicate Username - kim"});
  EXPECT_EQ(Sent().size(), 4u);  // one reload and one write, twice
  Students stored;
  ASSERT_TRUE(LoadStored(stored));
  EXPECT_EQ(IdsOf(stored), (std::vector<std::string>{"S1", "S2", "SID00005", "SID00006", "X1"}));
}

// ---------------------------------------------------------------------------
// Adders at once, on threads of this process, through the real object
// server (and beside it on the roster file itself). Every add that reported
// success must be in the roster, under the ID it reported, and no ID twice.

struct Reported {
  std::mutex mu;
  std::map<std::string, std::string> ids;  // user name -> the ID the add gave
  std::vector<std::string> failures;
  void Add(const std::string& user, const std::string& id) {
    std::lock_guard<std::mutex> lock(mu);
    ids[user] = id;
  }
  void Fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(mu);
    failures.push_back(what);
  }
};

// Runs `adders` threads at once, each adding `each` students to `where(i)`.
void AddAtOnce(int adders, int each, const std::function<std::string(int)>& where, const std::string& prefix,
               Reported& reported) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int a = 0; a < adders; ++a) {
    threads.emplace_back([&, a] {
      while (!go.load()) std::this_thread::yield();
      for (int k = 0; k < each; ++k) {
        const std::string user = prefix + std::to_string(a) + "_" + std::to_string(k);
        auto s = NewStudent("", user);
        try {
          if (Students().AddStudent(where(a), s, Variant::Null())) {
            reported.Add(user, s->StudentID());
          } else {
            reported.Fail(user + ": false");
          }
        } catch (const std::exception& e) {
          reported.Fail(user + ": " + e.what());
        }
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
}

void ExpectEveryReportedAddStored(Students& stored, const Reported& reported, int expected_count) {
  EXPECT_EQ(stored.Items()->Count(), expected_count);
  std::set<std::string> ids;
  for (const auto& s : *stored.Items()) EXPECT_TRUE(ids.insert(s->StudentID()).second) << s->StudentID();
  std::set<std::string> given;
  for (const auto& [user, id] : reported.ids) {
    EXPECT_TRUE(given.insert(id).second) << "given twice: " << id;
    auto s = stored.MatchUserName(user);
    ASSERT_TRUE(s) << user << " reported added as " << id;
    EXPECT_EQ(s->StudentID(), id) << user;
  }
}

TEST_P(StudentsServerTest, TwentyAddersAtOnceThroughTheServerAllGetIn) {
  // The first round starts without a roster: its creation is raced too.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Reported reported;
    AddAtOnce(
        20, 1, [&](int) { return Url("roster.xml"); }, "r" + std::to_string(round) + "_", reported);
    EXPECT_TRUE(reported.failures.empty()) << reported.failures.front();
    EXPECT_EQ(reported.ids.size(), 20u);
    Students stored;
    ASSERT_TRUE(LoadStored(stored));
    ExpectEveryReportedAddStored(stored, reported, 20 * (round + 1));
  }
  Students stored;
  ASSERT_TRUE(LoadStored(stored));
  EXPECT_EQ(IdsOf(stored).back(), "SID00060");
}

#ifndef QUORL_DATABASE_STORE_TESTS
// The folder store's own: the library's adders on the roster file itself
// beside the server's.
TEST_P(StudentsServerTest, LocalAndServerAddersOnOneRosterFileAllGetIn) {
  Store(kRoster);
  Reported reported;
  // Adders 0-3 change the file itself, 4-7 go through the server.
  AddAtOnce(
      8, 6, [&](int a) { return a < 4 ? stored_path() : Url("roster.xml"); }, "m", reported);
  EXPECT_TRUE(reported.failures.empty()) << reported.failures.front();
  EXPECT_EQ(reported.ids.size(), 48u);
  Students stored;
  ASSERT_TRUE(LoadStored(stored));
  ExpectEveryReportedAddStored(stored, reported, 2 + 48);
  EXPECT_FALSE(platform::IsReadOnly(stored_path()));
}
#endif

INSTANTIATE_STORE_KINDS(StudentsServerTest);
INSTANTIATE_STORE_KINDS(VersionedRosterTest);

}  // namespace
}  // namespace quorl

// The database store against a throwaway PostgreSQL, beside the folder store
// in the same cases: what one stores the other gives back byte for byte, the
// listings, the roster's read-change-write under many writers, the schema
// check and an outage of the database.
#include "server/database_storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/folder_storage.h"
#include "support/postgres_instance.h"
#include "support/temp_dir.h"

namespace {

using quorl::server::DatabaseOptions;
using quorl::server::DatabaseStorage;
using quorl::server::ExpectedVersion;
using quorl::server::FolderStorage;
using quorl::server::ListQuery;
using quorl::server::ObjectStorage;
using quorl::server::StorageResult;
using quorl::server::StorageStatus;

// One PostgreSQL for the whole program; each test takes a database of its own.
PostgresInstance& Postgres() { return TestPostgres(); }
std::string FreshDatabase() { return FreshTestDatabase(); }

const ExpectedVersion kAny = ExpectedVersion::Unconditional();

enum class Kind { kFolder, kDatabase };

// The parameter picks the store, and the tests reach it only through the ObjectStorage interface,
// so each case holds both stores to the same behaviour.
class StorageTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::kFolder) {
      storage_ = std::make_shared<FolderStorage>(dir_.path() / "data");
    } else {
      uri_ = FreshDatabase();
      storage_ = std::make_shared<DatabaseStorage>(DatabaseOptions{uri_, 4, 5000});
    }
  }
  ObjectStorage& storage() { return *storage_; }

  TempDir dir_;
  std::string uri_;
  // Declared after dir_, so the fixture lets go of the store before the folder under it is
  // removed.
  std::shared_ptr<ObjectStorage> storage_;
};

TEST_P(StorageTest, WhatIsStoredComesBackByteForByte) {
  // The length 12 (3 for <a>, 1 for the zero byte, 4 for zero, 4 for </a>) is needed because a
  // string built from the literal alone would end at the zero byte. The empty text must load as a
  // stored document, not as a missing one.
  const std::string texts[] = {
      "<exam><title>Final</title></exam>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<exam>\r\n  <title>\xC3\x89preuve "
      "\xE2\x82\xAC</title>\r\n</exam>\r\n",
      std::string("<a>\0zero</a>", 12),
      "",
  };
  for (const std::string& text : texts) {
    // The same name is used each time, so from the second text on this also shows that a save
    // replaces the document before it.
    ASSERT_TRUE(storage().Store("Exam", "doc.xml", text, kAny).done());
    StorageResult loaded = storage().Load("Exam", "doc.xml");
    ASSERT_TRUE(loaded.done());
    EXPECT_EQ(loaded.text, text);
  }
  EXPECT_EQ(storage().Load("Exam", "missing.xml").status, StorageStatus::kNotFound);
  EXPECT_TRUE(storage().Delete("Exam", "doc.xml", kAny).done());
  EXPECT_EQ(storage().Delete("Exam", "doc.xml", kAny).status, StorageStatus::kNotFound);
  EXPECT_EQ(storage().Load("Exam", "doc.xml").status, StorageStatus::kNotFound);
}

TEST_P(StorageTest, ListingsAreSortedFilteredAndTitledAsStored) {
  storage().Store("Exam", "b_qvxm.xml", "<exam><title>B &amp; b</title></exam>", kAny);
  storage().Store("Exam", "a_qvxm.xml", "<exam><title>A</title></exam>", kAny);
  storage().Store("Exam", "B_qvxm.xml", "<exam><title>Upper</title></exam>", kAny);
  storage().Store("Exam", "untitled_qvxm.xml", "<exam/>", kAny);
  storage().Store("Exam", "broken_qvxm.xml", "<exam><title>x</title>", kAny);
  storage().Store("Lesson", "l_qvl.xml", "<lesson><title>L</title></lesson>", kAny);
  ListQuery exams{"ExamList", "Exam",
                  [](const std::string& name) { return name.find("_qvxm") != std::string::npos; }};
  // The order is by byte value: "B" (0x42) comes before "a" (0x61) and "b" (0x62). A sort by a
  // language's rules would put the names in another order, and the two stores would differ.
  EXPECT_EQ(storage().ListNames(exams), (std::vector<std::string>{"B_qvxm.xml", "a_qvxm.xml", "b_qvxm.xml",
                                                                  "broken_qvxm.xml", "untitled_qvxm.xml"}));
  std::vector<std::string> titled;
  // Unlike the names, the titles leave out the document without a title and the one that is not
  // well-formed. The entity in "B &amp; b" comes back decoded.
  for (const auto& entry : storage().ListTitles(exams)) titled.push_back(entry.name + "=" + entry.title);
  EXPECT_EQ(titled, (std::vector<std::string>{"B_qvxm.xml=Upper", "a_qvxm.xml=A", "b_qvxm.xml=B & b"}));
  // A save changes the title a listing shows.
  storage().Store("Exam", "a_qvxm.xml", "<exam><title>A2</title></exam>", kAny);
  // Index 1 is a_qvxm.xml, since B_qvxm.xml sorts before it.
  EXPECT_EQ(storage().ListTitles(exams)[1].title, "A2");
}

TEST_P(StorageTest, RosterChangesFromManyThreadsAreAllKept) {
  ASSERT_TRUE(storage().StoreRoster("roster.xml", "<students></students>", kAny).done());
  constexpr int kWriters = 16;
  std::vector<std::thread> writers;
  std::atomic<int> done{0};
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      // The new text is made from the one handed to the callback. If two writers were handed the
      // same text, the later write would drop the other's student, and the search below would miss
      // its ID.
      StorageResult changed = storage().ChangeRoster(
          "roster.xml",
          [i](const std::string& stored) {
            std::string text = stored;
            // Inserts before the last closing tag: in the empty roster that is position 10, right
            // after <students>. The callback works on a copy and holds i by value, so it depends
            // on nothing but its argument.
            text.insert(text.rfind("</students>"), "<student><id>S" + std::to_string(i) + "</id></student>");
            return std::optional<std::string>(text);
          },
          kAny);
      if (changed.done()) ++done;
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(done, kWriters);
  // The roster calls take only a file name; the same document is read back under the class name
  // "Students".
  const std::string roster = storage().Load("Students", "roster.xml").text;
  for (int i = 0; i < kWriters; ++i)
    EXPECT_NE(roster.find("<id>S" + std::to_string(i) + "</id>"), std::string::npos) << i;
  EXPECT_EQ(storage()
                .ChangeRoster(
                    "none.xml", [](const std::string&) { return std::optional<std::string>(); }, kAny)
                .status,
            StorageStatus::kNotFound);
}

TEST_P(StorageTest, VersionsAreComparedInTheSameStepAsTheWrite) {
  StorageResult first = storage().Store("Exam", "v.xml", "<exam/>", kAny);
  ASSERT_TRUE(first.done());
  EXPECT_EQ(storage().Load("Exam", "v.xml").version, first.version);
  // The expected version is the one just stored, so this save is admitted and gives the document a
  // new version.
  StorageResult second = storage().Store("Exam", "v.xml", "<exam><title>2</title></exam>",
                                         ExpectedVersion::OneOf({first.version}));
  ASSERT_TRUE(second.done());
  EXPECT_NE(second.version, first.version);
  // The old version no longer admits a save or a delete; nothing changes.
  EXPECT_EQ(storage().Store("Exam", "v.xml", "<exam/>", ExpectedVersion::OneOf({first.version})).status,
            StorageStatus::kChanged);
  EXPECT_EQ(storage().Delete("Exam", "v.xml", ExpectedVersion::OneOf({first.version})).status,
            StorageStatus::kChanged);
  // The refused save and the refused delete must both have left the second text in place.
  EXPECT_EQ(storage().Load("Exam", "v.xml").text, "<exam><title>2</title></exam>");
  // "*" needs a stored document; "absent" needs none.
  EXPECT_EQ(storage().Store("Exam", "new.xml", "<exam/>", ExpectedVersion::AnyStored()).status,
            StorageStatus::kChanged);
  // The refused save must not have created the document, so a load still reports the version that
  // stands for none.
  EXPECT_EQ(storage().Load("Exam", "new.xml").version, quorl::server::kAbsentVersion);

  // Many writers that all expect no document: exactly one makes it.
  std::atomic<int> made{0};
  // If a store looked for the document and wrote it in two separate steps, several writers could
  // find none and each report success. One is let through and seven must be refused.
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&, i] {
      if (storage()
              .Store("Exam", "race.xml", "<exam><title>" + std::to_string(i) + "</title></exam>",
                     ExpectedVersion::OneOf({quorl::server::kAbsentVersion}))
              .done())
        ++made;
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(made, 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, StorageTest, ::testing::Values(Kind::kFolder, Kind::kDatabase),
                         [](const auto& param_info) {
                           // Gives the cases readable names that end in /Folder or /Database,
                           // where gtest would otherwise number them.
                           return param_info.param == Kind::kFolder ? "Folder" : "Database";
                         });

TEST(DatabaseStoreTest, ANewerSchemaIsRefused) {
  const std::string uri = FreshDatabase();
  { DatabaseStorage made(DatabaseOptions{uri, 1, 5000}); }
  { DatabaseStorage again(DatabaseOptions{uri, 1, 5000}); }  // the tables are there: used as they are
  // A version above the 1 that the server knows, as a later release would leave it in the
  // database.
  EXPECT_EQ(RunSql(uri, "INSERT INTO quorl_schema (version) VALUES (7)"), "");
  try {
    DatabaseStorage refused(DatabaseOptions{uri, 1, 5000});
    // Reached only if the constructor did not throw, as the exception would skip this line.
    FAIL() << "a schema newer than the server's was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "the database's tables are of version 7, newer than this server knows (1): run a newer quorl");
  }
}

TEST(DatabaseStoreTest, AnUnreachableDatabaseIsRefusedAtStartAndAnsweredBusyLater) {
  // At construction the failure is an exception, so a server cannot start on a wrong URI. Once the
  // store exists, an outage comes back as the status kBusy, checked further down.
  EXPECT_THROW(DatabaseStorage(DatabaseOptions{Postgres().Uri("no_such_database"), 1, 5000}),
               std::runtime_error);

  DatabaseStorage storage(DatabaseOptions{FreshDatabase(), 2, 5000});
  ASSERT_TRUE(storage.Store("Exam", "a.xml", "<exam/>", kAny).done());
  // As the instance is shared, only EXPECT checks may come before Start; an early return would
  // leave it stopped for later tests.
  Postgres().Stop();
  StorageResult during = storage.Load("Exam", "a.xml");
  EXPECT_EQ(during.status, StorageStatus::kBusy);
  // rfind with position 0 can match only at the very start, so this checks a prefix and leaves the
  // rest of the message, which comes after the colon, open.
  EXPECT_EQ(during.text.rfind("the database cannot be reached: ", 0), 0u) << during.text;
  EXPECT_EQ(storage.Store("Exam", "b.xml", "<exam/>", kAny).status, StorageStatus::kBusy);
  Postgres().Start();
  // Back without a restart of the store: the broken connections are dropped.
  StorageResult after = storage.Load("Exam", "a.xml");
  ASSERT_TRUE(after.done()) << after.text;
  EXPECT_EQ(after.text, "<exam/>");
}

}  // namespace

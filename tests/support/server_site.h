// ServerSite: the object server over a store of a chosen kind (the folder
// store of a data folder, or the database store over a fresh database of
// the program's throwaway PostgreSQL), so that one suite holds both stores
// to the same page-level behaviour. A test seeds documents with Seed() and
// looks at what is stored with Stored(), never at files, so it runs against
// either kind unchanged.
//
// The suites are value-parameterised over StoreKind and instantiated with
// INSTANTIATE_STORE_KINDS: quorl_tests instantiates the folder kind (CTest
// runs each case on its own), quorl_database_tests is built from the same
// sources with QUORL_DATABASE_STORE_TESTS defined and instantiates the
// database kind (one CTest test, so that one PostgreSQL serves every case).
// Cases that concern only the folder store (links, lock files, temporary
// files, file modes) or no store at all stay out of the database program.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "server/object_server.h"
#include "server/storage.h"
#include "support/temp_dir.h"

enum class StoreKind { kFolder, kDatabase };

// "Folder" or "Database": the suffix of each case's name.
std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info);

#ifdef QUORL_DATABASE_STORE_TESTS
#define QUORL_STORE_KINDS ::testing::Values(StoreKind::kDatabase)
#else
#define QUORL_STORE_KINDS ::testing::Values(StoreKind::kFolder)
#endif
#define INSTANTIATE_STORE_KINDS(suite) \
  INSTANTIATE_TEST_SUITE_P(Stores, suite, QUORL_STORE_KINDS, StoreKindName)

class ServerSite {
 public:
  explicit ServerSite(StoreKind kind);
  ~ServerSite();
  ServerSite(const ServerSite&) = delete;
  ServerSite& operator=(const ServerSite&) = delete;

  StoreKind kind() const { return kind_; }
  bool folder() const { return kind_ == StoreKind::kFolder; }
  // The site's temporary folder. The folder store keeps its documents in
  // its subfolder "root", so a test can see whether anything was written
  // beside it; the database store writes nothing there.
  const TempDir& dir() const { return dir_; }
  const std::shared_ptr<quorl::server::ObjectStorage>& storage() const { return storage_; }

  // Puts `text` in the store as document `name`, as a client of the store
  // would find it: the folder store gets the file written directly (so it
  // may be anything, even no XML), the database store the row.
  void Seed(const std::string& name, const std::string& text, const std::string& obj_name = "");
  // The stored bytes of `name`, or nothing when it is not stored.
  std::optional<std::string> Stored(const std::string& name) const;
  // The same, "(none)" when not stored.
  std::string StoredOr(const std::string& name, const std::string& none = "(none)") const {
    return Stored(name).value_or(none);
  }
  void Remove(const std::string& name);
  // Every name in the store: the folder store's every file (its lock and
  // temporary files too), the database store's every document.
  std::set<std::string> Names() const;
  // The stored version of `name` as a strong ETag ("\"absent\"" when none).
  std::string Tag(const std::string& name) const;

  // Holds stored roster `name` against every writer of the store until the
  // holder goes, as another writer in the middle of a change does: the
  // roster lock of the folder store (taken as the library's roster writers
  // take it), the row's lock in a transaction of another connection to
  // the database. Throws when it cannot be had.
  class Holder {
   public:
    virtual ~Holder() = default;
  };
  std::unique_ptr<Holder> HoldRoster(const std::string& name);

  // Starts a server over the store (stopping one started before), on
  // 127.0.0.1 on an ephemeral port.
  quorl::server::ObjectServer& Start(quorl::server::ServerOptions options = {});
  quorl::server::ObjectServer& server() const { return *server_; }
  void Stop();
  std::string Url(const std::string& rest) const { return server_->BaseUrl() + rest; }

 private:
  StoreKind kind_;
  TempDir dir_;
  std::string database_;  // the database store's connection URI
  std::shared_ptr<quorl::server::ObjectStorage> storage_;
  std::unique_ptr<quorl::server::ObjectServer> server_;
};

// A site for one test of a suite parameterised over the store kind; the
// server is started by the test (Start() with its options). The calling
// thread's validation string is emptied at the end.
class StoreSiteTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void TearDown() override;
  ServerSite& site() { return site_; }
  const ServerSite& site() const { return site_; }
  bool folder() const { return site_.folder(); }

 private:
  ServerSite site_{GetParam()};
};

// As LoopbackServerTest, over a store of the test's kind: the server is
// started in SetUp with default options and records the last requests.
class LoopbackSiteTest : public StoreSiteTest {
 protected:
  static constexpr std::size_t kRecordedRequests = 10000;
  void SetUp() override;

  quorl::server::ObjectServer& server() { return site().server(); }
  const TempDir& dir() { return site().dir(); }
  std::string Url(const std::string& file) { return site().Url(file); }
};

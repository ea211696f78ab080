/*
 * Puts a folder store and a database store behind one set of operations, so that a test can seed,
 * inspect, lock and serve documents without knowing which it has. The constructor picks the store,
 * and later calls branch on folder(): the folder side mostly works on the files directly, the
 * database side goes through the storage object. Start() puts a server over that same storage, so
 * documents seeded before or after it are in the store it serves. The fixtures at the end tie the
 * server and the validation string to the length of one test.
 */
#include "support/server_site.h"

#include <libpq-fe.h>

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "quorl/store/security.h"
#include "roster/roster_lock.h"
#include "server/database_storage.h"
#include "server/folder_storage.h"
#include "support/postgres_instance.h"

namespace fs = std::filesystem;
using quorl::server::ExpectedVersion;

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kFolder ? "Folder" : "Database";
}

ServerSite::ServerSite(StoreKind kind) : kind_(kind) {
  if (folder()) {
    storage_ = std::make_shared<quorl::server::FolderStorage>(dir_.path() / "root");
  } else {
    // Each site gets a new database of the shared instance, so documents of one test never show up
    // in another.
    database_ = FreshTestDatabase();
    storage_ =
        std::make_shared<quorl::server::DatabaseStorage>(quorl::server::DatabaseOptions{database_, 8, 5000});
  }
}

ServerSite::~ServerSite() { Stop(); }

void ServerSite::Seed(const std::string& name, const std::string& text, const std::string& obj_name) {
  if (folder()) {
    std::ofstream out(storage_->Root() / name, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream buffers its output, so a failed write may show only at the flush; an unopened
    // file is caught here as well.
    if (!out.flush()) throw std::runtime_error("cannot seed " + name);
    return;
  }
  // Unconditional, so seeding a name again does not depend on the version already stored.
  const quorl::server::StorageResult stored =
      storage_->Store(obj_name, name, text, ExpectedVersion::Unconditional());
  if (!stored.done()) throw std::runtime_error("cannot seed " + name + ": " + stored.text);
}

std::optional<std::string> ServerSite::Stored(const std::string& name) const {
  if (folder()) {
    // The file itself, whatever the store would make of it.
    const fs::path path = storage_->Root() / name;
    std::error_code ec;
    // symlink_status does not follow links: a symbolic link under this name counts as not stored,
    // even when it points to a regular file.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const quorl::server::StorageResult loaded = storage_->Load("", name);
  if (loaded.status == quorl::server::StorageStatus::kNotFound) return std::nullopt;
  // Only kNotFound means absent; any other failure throws, so a broken store cannot pass for an
  // empty one.
  if (!loaded.done()) throw std::runtime_error("cannot read " + name + ": " + loaded.text);
  return loaded.text;
}

void ServerSite::Remove(const std::string& name) {
  if (folder()) {
    // Removing a file that is not there is no error, so a test may call this without checking
    // first.
    std::error_code ignored;
    fs::remove(storage_->Root() / name, ignored);
    return;
  }
  storage_->Delete("", name, ExpectedVersion::Unconditional());
}

std::set<std::string> ServerSite::Names() const {
  std::set<std::string> names;
  if (folder()) {
    for (const auto& entry : fs::directory_iterator(storage_->Root()))
      names.insert(entry.path().filename().string());
  } else {
    // The cast holds because the constructor makes a DatabaseStorage whenever folder() is false.
    for (std::string& name : static_cast<quorl::server::DatabaseStorage&>(*storage_).AllNames())
      names.insert(std::move(name));
  }
  return names;
}

std::string ServerSite::Tag(const std::string& name) const {
  // The quotes are part of an ETag's syntax: version abc gives "abc" with its quotes, ready to
  // compare with a header value.
  return "\"" + storage_->Load("", name).version + "\"";
}

namespace {

// Holds the lock as a member, so destroying the holder through the base class's virtual destructor
// also destroys the lock object.
class FolderHolder : public ServerSite::Holder {
 public:
  explicit FolderHolder(const std::string& path) : lock_(path) {
    if (lock_.TryTake(nullptr) != quorl::roster::RosterFileLock::Outcome::kTaken)
      throw std::runtime_error("cannot hold " + path);
  }

 private:
  quorl::roster::RosterFileLock lock_;
};

class DatabaseHolder : public ServerSite::Holder {
 public:
  // BEGIN has to come first: outside a transaction the lock of FOR UPDATE would end with its own
  // statement. The SELECT must give exactly one row, as a missing document leaves nothing to lock.
  DatabaseHolder(const std::string& uri, const std::string& name) : connection_(PQconnectdb(uri.c_str())) {
    std::string problem;
    if (PQstatus(connection_) != CONNECTION_OK) {
      problem = PQerrorMessage(connection_);
    } else if (Rows("BEGIN", std::nullopt) < 0) {
      problem = PQerrorMessage(connection_);
    } else if (Rows("SELECT 1 FROM quorl_documents WHERE name = $1 FOR UPDATE", name) != 1) {
      problem = "no document " + name + " to hold: " + PQerrorMessage(connection_);
    }
    if (!problem.empty()) {
      // The destructor does not run for an object whose constructor throws, so the connection is
      // closed by hand.
      PQfinish(connection_);
      throw std::runtime_error(problem);
    }
  }
  ~DatabaseHolder() override { PQfinish(connection_); }  // the transaction ends with it

 private:
  // The statement's rows, or -1 when it failed.
  int Rows(const char* sql, const std::optional<std::string>& param) {
    const char* value = param ? param->c_str() : nullptr;
    PGresult* result = PQexecParams(connection_, sql, param ? 1 : 0, nullptr, &value, nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    // A successful BEGIN has no rows and gives 0, which keeps it apart from the -1 of a failure.
    const int rows = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? PQntuples(result) : -1;
    PQclear(result);
    return rows;
  }
  PGconn* connection_;
};

}  // namespace

std::unique_ptr<ServerSite::Holder> ServerSite::HoldRoster(const std::string& name) {
  if (folder()) return std::make_unique<FolderHolder>((storage_->Root() / name).string());
  return std::make_unique<DatabaseHolder>(database_, name);
}

quorl::server::ObjectServer& ServerSite::Start(quorl::server::ServerOptions options) {
  // Ends the earlier server before a new one is made over the same storage_, so stored documents
  // outlive a restart.
  Stop();
  server_ = std::make_unique<quorl::server::ObjectServer>(storage_, std::move(options));
  server_->Start();
  return *server_;
}

void ServerSite::Stop() {
  if (server_) server_->Stop();
  // Leaves server_ null, so a second Stop() does nothing; server() and Url() need another Start()
  // before they are used.
  server_.reset();
}

void StoreSiteTest::TearDown() {
  // Stops the server first, so that it no longer runs when the validation string is emptied.
  site_.Stop();
  quorl::Security().SetValidationString(std::string());
}

void LoopbackSiteTest::SetUp() {
  // Emptied before the server starts, so a string left by earlier code on this thread does not
  // reach the test; the inherited TearDown() empties it again.
  quorl::Security().SetValidationString(std::string());
  site().Start().RecordRequests(kRecordedRequests);
}

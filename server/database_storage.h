// The object server's documents in a PostgreSQL database, so that several
// servers can serve one site: each keeps no state of its own, and the
// database gives durability, concurrency and replication.
//
// Every document is one row of `quorl_documents`: its FileName, the ObjName
// it was last saved under, the name of its root element (its kind), the text
// of its root's `title` child (for listings, which then read no document;
// NULL when the document has none or is no well-formed XML), the text byte
// for byte as the client sent it, a version (from one sequence of the whole
// database, so a document deleted and made again never repeats a version)
// and the time of its last change. The server makes the tables at its start
// and records the schema's version in `quorl_schema`; a database whose
// schema is newer than this server knows is refused.
//
// Connections come from a pool of at most `max_connections`; a call waits
// for a free one up to `wait_ms`. A connection found broken is reset, once,
// before the call fails; a call the database cannot answer ends kBusy with
// the reason ("the database cannot be reached: ..."), which the pages answer
// with 503, and the next call tries again, so the server recovers by itself
// when the database is back.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/storage.h"

typedef struct pg_conn PGconn;

namespace quorl::server {
// A pooled connection with the statements prepared on it.
struct DatabaseConnection;
}  // namespace quorl::server

namespace quorl::server {

// Whether `text` names a PostgreSQL database for `--store`: a URI beginning
// "postgresql://" or "postgres://".
bool IsDatabaseStore(const std::string& text);
// The database a connection text names, for a start line or a log: its
// name, user and host, never its password.
std::string DescribeDatabase(const std::string& connection);

// The version of the tables this code makes and reads.
inline constexpr int kDatabaseSchemaVersion = 1;

struct DatabaseOptions {
  // A libpq connection string or URI.
  std::string connection;
  int max_connections = 8;
  long wait_ms = 5000;
};

// The login keys and failed logins live in the database too, so that
// several servers over one database act as one: a key issued by one is taken
// by another, and no load balancer needs to keep a client on one server.
// Their times are the database's clock.
class DatabaseStorage : public ObjectStorage, public SharedLogins {
 public:
  // Connects once, makes or checks the tables; throws std::runtime_error
  // with a clear text when the database cannot be reached or its schema is
  // newer than this server's.
  explicit DatabaseStorage(DatabaseOptions options);
  ~DatabaseStorage() override;
  DatabaseStorage(const DatabaseStorage&) = delete;
  DatabaseStorage& operator=(const DatabaseStorage&) = delete;

  bool IsReserved(const std::string& name) const override;
  StorageResult Load(const std::string& obj_name, const std::string& name) override;
  StorageResult Store(const std::string& obj_name, const std::string& name, const std::string& text,
                      const ExpectedVersion& expected) override;
  StorageResult Delete(const std::string& obj_name, const std::string& name,
                       const ExpectedVersion& expected) override;
  std::vector<std::string> ListNames(const ListQuery& query) override;
  std::vector<TitledName> ListTitles(const ListQuery& query) override;
  StorageResult StoreRoster(const std::string& name, const std::string& text,
                            const ExpectedVersion& expected) override;
  StorageResult ChangeRoster(const std::string& name, const RosterChange& change,
                             const ExpectedVersion& expected) override;

  // Every stored document's name, sorted (for copying a store).
  std::vector<std::string> AllNames();

  SharedLogins* Logins() override;
  bool AddKey(const std::string& key, const std::string& account, const std::string& role,
              double lifetime_seconds) override;
  std::optional<std::pair<std::string, std::string>> FindKey(const std::string& key,
                                                             double lifetime_seconds) override;
  Failures CountFailures(const std::string& subject, std::size_t limit, double window_seconds) override;
  void RecordFailure(const std::string& subject) override;

  // What one call does with a connection. It reports a broken connection
  // by returning kBusy with the reason and setting `broken`.
  using Work = std::function<StorageResult(DatabaseConnection& connection, bool& broken)>;

 private:
  // Runs `work` on a pooled connection. When the connection turns out to be
  // broken (the database restarted since it was last used), it is dropped
  // and, if `retry`, the work runs once more on a fresh one.
  StorageResult Run(const Work& work, bool retry);
  void RunLogin(const Work& work);
  DatabaseConnection* Acquire(std::string& reason);
  void Release(DatabaseConnection* connection, bool broken);

  const DatabaseOptions options_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<DatabaseConnection*> idle_;
  int open_ = 0;  // connections made and not closed, idle or in use
};

}  // namespace quorl::server

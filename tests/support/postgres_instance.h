// A throwaway PostgreSQL server for tests: initdb into a fresh temporary
// folder (as the unprivileged `postgres` user when the tests run as root, as
// PostgreSQL refuses root), listening on a Unix socket in that folder only,
// never on TCP; stopped and removed with the object. Restart() stops and
// starts it over the same data, for outage tests.
//
// Where PostgreSQL is not installed the constructor throws, and the message
// gives the command that installs it: a test that needs it fails, it is
// never skipped.
#pragma once

#include <string>

class PostgresInstance {
 public:
  // `durable`: commits wait for the disk (fsync on), as a real server's do;
  // tests run without, benchmarks with.
  explicit PostgresInstance(bool durable = false);
  ~PostgresInstance();
  PostgresInstance(const PostgresInstance&) = delete;
  PostgresInstance& operator=(const PostgresInstance&) = delete;

  // A libpq connection URI for a new, empty database `name` (made now).
  std::string NewDatabase(const std::string& name);
  // The URI of database `name`, made or not.
  std::string Uri(const std::string& name) const;

  void Stop();
  void Start();

 private:
  void Run(const std::string& command) const;
  std::string AsOwner(const std::string& command) const;

  std::string bin_;     // the folder of initdb, pg_ctl, psql
  std::string folder_;  // data in folder_/data, the socket in folder_
  bool as_postgres_ = false;
  bool durable_ = false;
  bool running_ = false;
};

// The one instance of a test program, started on first use, and a fresh
// database in it for one test.
PostgresInstance& TestPostgres();
std::string FreshTestDatabase();

// Runs `sql` in database `uri`: "" when it succeeded, the error otherwise.
std::string RunSql(const std::string& uri, const std::string& sql);

/*
 * Runs a PostgreSQL server for tests through shell commands: the constructor finds the installed
 * programs, makes a temporary folder, runs initdb in it and starts the server. Each command goes
 * through Run(), which turns a non-zero exit into an exception; those that must run as the
 * server's owner are wrapped by AsOwner() first. The running_ flag makes a repeated Start() or
 * Stop() do nothing. FreshTestDatabase() creates its databases in one shared instance and returns
 * a URI that RunSql() can open.
 */
#include "support/postgres_instance.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The newest installed server's programs: /usr/lib/postgresql/<n>/bin.
std::string FindBin() {
  std::vector<fs::path> found;
  // A missing /usr/lib/postgresql only sets `ec` and gives an empty iteration, so it ends in the
  // install message below.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
  if (found.empty())
    throw std::runtime_error(
        "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); install it with: "
        "apt-get install postgresql (scripts/deps.sh does)");
  // Compares the version folders as numbers: as text, 9 would sort after 16 and be taken for the
  // newest.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
  });
  return found.back().string();
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  // A single quote closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'. AsOwner() depends on this, as it quotes commands that already hold quoted paths.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

PostgresInstance::PostgresInstance(bool durable)
    : bin_(FindBin()), as_postgres_(geteuid() == 0), durable_(durable) {
  std::string pattern = (fs::temp_directory_path() / "quorl-pg-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
  // mkdtemp gives access to the creator alone, so initdb running as postgres could not write here
  // without the change of owner.
  if (as_postgres_) Run("chown postgres: " + Quote(folder_));
  Run(AsOwner(Quote(bin_ + "/initdb") +
              " --no-sync --auth=trust --username=quorl --encoding=UTF8 --locale=C -D " +
              Quote(folder_ + "/data")) +
      " > " + Quote(folder_ + "/initdb.log") + " 2>&1");
  Start();
}

PostgresInstance::~PostgresInstance() {
  // An exception leaving the destructor would end the test program; a failed stop is dropped and
  // the folder is still removed.
  try {
    Stop();
  } catch (...) {
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string PostgresInstance::AsOwner(const std::string& command) const {
  return as_postgres_ ? "runuser -u postgres -- sh -c " + Quote(command) : command;
}

void PostgresInstance::Run(const std::string& command) const {
  if (std::system(command.c_str()) != 0) {
    std::string log;
    throw std::runtime_error("PostgreSQL test instance: failed: " + command + " (logs in " + folder_ + ")");
  }
}

void PostgresInstance::Start() {
  if (running_) return;
  // No TCP at all: the socket in the folder is the only way in.
  Run(AsOwner(Quote(bin_ + "/pg_ctl") + " -D " + Quote(folder_ + "/data") + " -l " +
              Quote(folder_ + "/server.log") + " -w -o " +
              Quote(std::string("-c listen_addresses='' -c fsync=") + (durable_ ? "on" : "off") +
                    " -c unix_socket_directories=" + folder_) +
              " start") +
      " > /dev/null");
  // Set only once pg_ctl -w has seen the server come up, so a failed start can be tried again.
  running_ = true;
}

void PostgresInstance::Stop() {
  if (!running_) return;
  running_ = false;
  Run(AsOwner(Quote(bin_ + "/pg_ctl") + " -D " + Quote(folder_ + "/data") + " -m fast -w stop") +
      " > /dev/null");
}

std::string PostgresInstance::Uri(const std::string& name) const {
  // The socket folder goes in the host parameter, percent-encoded.
  std::string host;
  // A bare slash would end the URI's host part: /tmp/x becomes %2Ftmp%2Fx, which libpq decodes
  // and, for its leading slash, takes as a socket folder.
  for (char c : folder_) host += c == '/' ? std::string("%2F") : std::string(1, c);
  return "postgresql://quorl@" + host + "/" + name;
}

std::string PostgresInstance::NewDatabase(const std::string& name) {
  // Needs no AsOwner(): initdb's --auth=trust lets any system user connect as quorl.
  Run(Quote(bin_ + "/createdb") + " -h " + Quote(folder_) + " -U quorl " + Quote(name));
  return Uri(name);
}

PostgresInstance& TestPostgres() {
  static PostgresInstance instance;
  return instance;
}

std::string FreshTestDatabase() {
  static std::atomic<int> next{0};
  return TestPostgres().NewDatabase("t" + std::to_string(getpid()) + "_" + std::to_string(next++));
}

std::string RunSql(const std::string& uri, const std::string& sql) {
  PGconn* connection = PQconnectdb(uri.c_str());
  std::string error;
  if (PQstatus(connection) != CONNECTION_OK) {
    error = PQerrorMessage(connection);
  } else {
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) error = PQerrorMessage(connection);
    PQclear(result);
  }
  // Needed after a failed connection too; `error` already holds its own copy of the message, which
  // libpq frees here.
  PQfinish(connection);
  return error;
}

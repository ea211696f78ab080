#include "server/database_storage.h"

#include <endian.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "quorl/platform/settings.h"

namespace quorl::server {

namespace {

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

ResultPtr Wrap(PGresult* result) { return ResultPtr(result, &PQclear); }

// The connection's last error as one line.
std::string ErrorOf(PGconn* connection) {
  std::string text = PQerrorMessage(connection);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

std::string Unreachable(PGconn* connection) { return "the database cannot be reached: " + ErrorOf(connection); }

// Parameters of one statement: text values, and binary ones (a document's
// bytes) that PostgreSQL takes exactly as given.
class Params {
 public:
  Params& Text(const std::string& value) { return Add(value, 0); }
  Params& Bytes(const std::string& value) { return Add(value, 1); }
  Params& Null() {
    values_.push_back(nullptr);
    lengths_.push_back(0);
    formats_.push_back(0);
    return *this;
  }
  int Count() const { return static_cast<int>(values_.size()); }
  const char* const* Values() const { return values_.data(); }
  const int* Lengths() const { return lengths_.data(); }
  const int* Formats() const { return formats_.data(); }

 private:
  Params& Add(const std::string& value, int format) {
    values_.push_back(value.data());
    lengths_.push_back(static_cast<int>(value.size()));
    formats_.push_back(format);
    return *this;
  }
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
};

// Runs one statement; results come in binary form when `binary`.
ResultPtr Exec(PGconn* connection, const char* sql, const Params& params = {}, bool binary = false) {
  return Wrap(PQexecParams(connection, sql, params.Count(), nullptr, params.Values(), params.Lengths(),
                           params.Formats(), binary ? 1 : 0));
}

bool Ok(const ResultPtr& result) {
  const ExecStatusType status = PQresultStatus(result.get());
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The failure of a statement: kBusy when the connection is gone (`broken`
// set), a lock that could not be had in time kBusy too, anything else kFailed.
StorageResult Failure(PGconn* connection, const ResultPtr& result, bool& broken) {
  if (PQstatus(connection) != CONNECTION_OK) {
    broken = true;
    return StorageResult::Busy(Unreachable(connection));
  }
  const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
  std::string message = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY)
                            ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY)
                            : ErrorOf(connection);
  // 55P03: lock not available; 57P01..57P03: the server is shutting down or
  // starting; 08xxx: connection exceptions.
  if (state != nullptr && (std::strcmp(state, "55P03") == 0 || std::strncmp(state, "57P0", 4) == 0 ||
                           std::strncmp(state, "08", 2) == 0)) {
    if (std::strncmp(state, "55P03", 5) != 0) broken = true;
    return StorageResult::Busy(std::strcmp(state, "55P03") == 0 ? "the document is held by another server"
                                                                 : "the database cannot be reached: " + message);
  }
  return StorageResult::Failed("database error: " + message);
}

std::string Value(const ResultPtr& result, int row, int column) {
  return std::string(PQgetvalue(result.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(result.get(), row, column)));
}

constexpr const char* kUpsert =
    "INSERT INTO quorl_documents (name, obj_name, kind, title, body, version, changed) "
    "VALUES ($1, $2, $3, $4, $5, nextval('quorl_document_versions'), now()) "
    "ON CONFLICT (name) DO UPDATE SET obj_name = EXCLUDED.obj_name, kind = EXCLUDED.kind, "
    "title = EXCLUDED.title, body = EXCLUDED.body, version = EXCLUDED.version, changed = EXCLUDED.changed";

StorageResult Upsert(PGconn* connection, const std::string& obj_name, const std::string& name,
                     const std::string& text, bool& broken) {
  // The kind and title are kept beside the text for listings; a document
  // that is no well-formed XML has neither.
  const std::optional<DocumentIndex> index = IndexDocument(text);
  Params params;
  params.Text(name).Text(obj_name);
  if (index) {
    params.Text(index->root);
  } else {
    params.Null();
  }
  if (index && index->title) {
    params.Text(*index->title);
  } else {
    params.Null();
  }
  params.Bytes(text);
  ResultPtr result = Exec(connection, kUpsert, params);
  if (!Ok(result)) return Failure(connection, result, broken);
  return StorageResult::Done();
}

// The tables of schema version 1, made in one transaction under an advisory
// lock, so that servers starting together make them once.
constexpr const char* kCreateSchema =
    "CREATE SEQUENCE quorl_document_versions;"
    "CREATE TABLE quorl_documents ("
    "  name text COLLATE \"C\" PRIMARY KEY,"
    "  obj_name text NOT NULL,"
    "  kind text,"
    "  title text,"
    "  body bytea NOT NULL,"
    "  version bigint NOT NULL,"
    "  changed timestamptz NOT NULL);"
    "CREATE TABLE quorl_login_keys ("
    "  key text PRIMARY KEY,"
    "  account text NOT NULL,"
    "  role text NOT NULL,"
    "  issued double precision NOT NULL);"
    "CREATE TABLE quorl_failed_logins ("
    "  subject text NOT NULL,"
    "  at double precision NOT NULL);"
    "CREATE INDEX quorl_failed_logins_subject ON quorl_failed_logins (subject, at);"
    "INSERT INTO quorl_schema (version) VALUES (1);";

constexpr long kSchemaLock = 0x71756f726cL;  // "quorl"

void MakeSchema(PGconn* connection) {
  auto run = [&](const char* sql) {
    ResultPtr result = Wrap(PQexec(connection, sql));
    if (!Ok(result)) {
      std::string error = ErrorOf(connection);
      Wrap(PQexec(connection, "ROLLBACK"));
      throw std::runtime_error("the database's tables cannot be made: " + error);
    }
    return result;
  };
  run("BEGIN");
  run(("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")").c_str());
  run("CREATE TABLE IF NOT EXISTS quorl_schema (version integer NOT NULL)");
  ResultPtr version = run("SELECT coalesce(max(version), 0) FROM quorl_schema");
  const int found = std::stoi(Value(version, 0, 0));
  if (found > kDatabaseSchemaVersion) {
    Wrap(PQexec(connection, "ROLLBACK"));
    throw std::runtime_error("the database's tables are of version " + std::to_string(found) +
                             ", newer than this server knows (" + std::to_string(kDatabaseSchemaVersion) +
                             "): run a newer quorl");
  }
  if (found == 0) run(kCreateSchema);
  run("COMMIT");
}

}  // namespace

bool IsDatabaseStore(const std::string& text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

std::string DescribeDatabase(const std::string& connection) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
  if (options == nullptr) {
    PQfreemem(error);
    return "a PostgreSQL database";
  }
  std::string name, user, host;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (std::strcmp(o->keyword, "dbname") == 0) name = o->val;
    if (std::strcmp(o->keyword, "user") == 0) user = o->val;
    if (std::strcmp(o->keyword, "host") == 0) host = o->val;
  }
  PQconninfoFree(options);
  std::string text = "the PostgreSQL database " + (name.empty() ? std::string("(default)") : name);
  if (!user.empty()) text += " as " + user;
  if (!host.empty()) text += " on " + host;
  return text;
}

DatabaseStorage::DatabaseStorage(DatabaseOptions options) : options_(std::move(options)) {
  if (options_.max_connections < 1) throw std::invalid_argument("a database store needs at least one connection");
  std::string reason;
  PGconn* connection = Acquire(reason);
  if (connection == nullptr) throw std::runtime_error(reason);
  try {
    MakeSchema(connection);
  } catch (...) {
    Release(connection, true);
    throw;
  }
  Release(connection, false);
}

DatabaseStorage::~DatabaseStorage() {
  for (PGconn* connection : idle_) PQfinish(connection);
}

PGconn* DatabaseStorage::Acquire(std::string& reason) {
  {
    std::unique_lock<std::mutex> lock(mu_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.wait_ms);
    while (idle_.empty() && open_ >= options_.max_connections) {
      if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
          open_ >= options_.max_connections) {
        reason = "every database connection of this server is in use";
        return nullptr;
      }
    }
    if (!idle_.empty()) {
      PGconn* connection = idle_.back();
      idle_.pop_back();
      return connection;
    }
    ++open_;
  }
  PGconn* connection = PQconnectdb(options_.connection.c_str());
  if (connection != nullptr) PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
    reason = connection ? Unreachable(connection) : "the database cannot be reached: out of memory";
    PQfinish(connection);
    std::lock_guard<std::mutex> lock(mu_);
    --open_;
    freed_.notify_one();
    return nullptr;
  }
  return connection;
}

void DatabaseStorage::Release(PGconn* connection, bool broken) {
  std::lock_guard<std::mutex> lock(mu_);
  if (broken || PQstatus(connection) != CONNECTION_OK || PQtransactionStatus(connection) != PQTRANS_IDLE) {
    PQfinish(connection);
    --open_;
  } else {
    idle_.push_back(connection);
  }
  freed_.notify_one();
}

StorageResult DatabaseStorage::Run(const Work& work, bool retry) {
  for (int attempt = 0;; ++attempt) {
    std::string reason;
    PGconn* connection = Acquire(reason);
    if (connection == nullptr) return StorageResult::Busy(reason);
    bool broken = false;
    StorageResult result = work(connection, broken);
    Release(connection, broken);
    if (!broken || !retry || attempt > 0) return result;
  }
}

bool DatabaseStorage::IsReserved(const std::string&) const { return false; }

StorageResult DatabaseStorage::Load(const std::string&, const std::string& name) {
  return Run(
      [&](PGconn* connection, bool& broken) {
        ResultPtr result =
            Exec(connection, "SELECT body FROM quorl_documents WHERE name = $1", Params().Text(name), true);
        if (!Ok(result)) return Failure(connection, result, broken);
        if (PQntuples(result.get()) == 0) return StorageResult::NotFound();
        return StorageResult::Done(Value(result, 0, 0));
      },
      true);
}

StorageResult DatabaseStorage::Store(const std::string& obj_name, const std::string& name, const std::string& text) {
  return Run([&](PGconn* connection, bool& broken) { return Upsert(connection, obj_name, name, text, broken); },
             true);
}

StorageResult DatabaseStorage::StoreRoster(const std::string& name, const std::string& text) {
  // One statement: it waits for a roster change in progress (its row lock)
  // and never interleaves with one.
  return Store("Students", name, text);
}

StorageResult DatabaseStorage::Delete(const std::string&, const std::string& name) {
  return Run(
      [&](PGconn* connection, bool& broken) {
        ResultPtr result = Exec(connection, "DELETE FROM quorl_documents WHERE name = $1", Params().Text(name));
        if (!Ok(result)) return Failure(connection, result, broken);
        return std::strcmp(PQcmdTuples(result.get()), "0") == 0 ? StorageResult::NotFound() : StorageResult::Done();
      },
      true);
}

std::vector<std::string> DatabaseStorage::ListNames(const ListQuery& query) {
  std::vector<std::string> names;
  Run(
      [&](PGconn* connection, bool& broken) {
        names.clear();
        ResultPtr result = Exec(connection, "SELECT name FROM quorl_documents ORDER BY name");
        if (!Ok(result)) return Failure(connection, result, broken);
        for (int row = 0; row < PQntuples(result.get()); ++row) {
          std::string name = Value(result, row, 0);
          if (query.accepts(name)) names.push_back(std::move(name));
        }
        return StorageResult::Done();
      },
      true);
  return names;
}

std::vector<TitledName> DatabaseStorage::ListTitles(const ListQuery& query) {
  std::vector<TitledName> listed;
  Run(
      [&](PGconn* connection, bool& broken) {
        listed.clear();
        ResultPtr result =
            Exec(connection, "SELECT name, title FROM quorl_documents WHERE title IS NOT NULL ORDER BY name");
        if (!Ok(result)) return Failure(connection, result, broken);
        for (int row = 0; row < PQntuples(result.get()); ++row) {
          std::string name = Value(result, row, 0);
          if (query.accepts(name)) listed.push_back({std::move(name), Value(result, row, 1)});
        }
        return StorageResult::Done();
      },
      true);
  return listed;
}

std::vector<std::string> DatabaseStorage::AllNames() {
  return ListNames(ListQuery{"", "", [](const std::string&) { return true; }});
}

StorageResult DatabaseStorage::ChangeRoster(const std::string& name, const RosterChange& change) {
  // The row is locked from the read to the write, so every other change and
  // save of this roster, through any server, waits for this one.
  return Run(
      [&](PGconn* connection, bool& broken) {
        auto fail = [&](const ResultPtr& result) {
          StorageResult failure = Failure(connection, result, broken);
          if (!broken) Wrap(PQexec(connection, "ROLLBACK"));
          return failure;
        };
        ResultPtr begin = Exec(connection, "BEGIN");
        if (!Ok(begin)) return Failure(connection, begin, broken);
        const std::string timeout = "SET LOCAL lock_timeout = " + std::to_string(settings::RosterLockTimeoutMs());
        if (ResultPtr set = Exec(connection, timeout.c_str()); !Ok(set)) return fail(set);
        ResultPtr read = Exec(connection, "SELECT body FROM quorl_documents WHERE name = $1 FOR UPDATE",
                              Params().Text(name), true);
        if (!Ok(read)) return fail(read);
        if (PQntuples(read.get()) == 0) {
          Wrap(PQexec(connection, "ROLLBACK"));
          return StorageResult::NotFound();
        }
        std::optional<std::string> changed = change(Value(read, 0, 0));
        if (!changed) {
          Wrap(PQexec(connection, "ROLLBACK"));
          return StorageResult::Done();
        }
        StorageResult written = Upsert(connection, "Students", name, *changed, broken);
        if (!written.done()) {
          if (!broken) Wrap(PQexec(connection, "ROLLBACK"));
          return written;
        }
        ResultPtr commit = Exec(connection, "COMMIT");
        if (!Ok(commit)) return fail(commit);
        return StorageResult::Done();
      },
      // `change` runs once: a broken connection is not tried again.
      false);
}

}  // namespace quorl::server

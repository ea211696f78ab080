#include "server/database_storage.h"

#include <endian.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "quorl/platform/settings.h"

namespace quorl::server {

// Statements are prepared on a connection the first time it runs them, so
// that later calls skip parsing and planning.
struct DatabaseConnection {
  PGconn* pg = nullptr;
  std::unordered_map<std::string, std::string> prepared;  // SQL -> statement name
  operator PGconn*() const { return pg; }
};

namespace {

using Connection = DatabaseConnection;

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

std::string Unreachable(PGconn* connection) {
  return "the database cannot be reached: " + ErrorOf(connection);
}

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

// Runs one statement, prepared on the connection the first time; results
// come in binary form when `binary`.
ResultPtr Exec(Connection& connection, const char* sql, const Params& params = {}, bool binary = false) {
  auto it = connection.prepared.find(sql);
  if (it == connection.prepared.end()) {
    std::string name = "q" + std::to_string(connection.prepared.size());
    ResultPtr prepared = Wrap(PQprepare(connection, name.c_str(), sql, params.Count(), nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) return prepared;
    it = connection.prepared.emplace(sql, std::move(name)).first;
  }
  return Wrap(PQexecPrepared(connection, it->second.c_str(), params.Count(), params.Values(),
                             params.Lengths(), params.Formats(), binary ? 1 : 0));
}

bool Ok(const ResultPtr& result) {
  const ExecStatusType status = PQresultStatus(result.get());
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The reason of a call that waited for a document's row lock longer than
// roster.lock_timeout_ms.
constexpr const char* kHeld = "the document is held by another process";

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
    return StorageResult::Busy(
        std::strcmp(state, "55P03") == 0 ? kHeld : "the database cannot be reached: " + message);
  }
  return StorageResult::Failed("database error: " + message);
}

// A roster's wait for its row that ran out, in the words of the folder
// store's wait for its roster lock.
StorageResult AsRoster(StorageResult result) {
  if (result.status == StorageStatus::kBusy && result.text == kHeld)
    result.text = "the roster is held by another process";
  return result;
}

std::string Value(const ResultPtr& result, int row, int column) {
  return std::string(PQgetvalue(result.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(result.get(), row, column)));
}

// A document written whole with a fresh version; `insert_only` when the
// caller found no row and must not overwrite one made meanwhile (the
// statement then writes nothing and the caller looks again).
constexpr const char* kUpsert =
    "INSERT INTO quorl_documents (name, obj_name, kind, title, body, version, changed) "
    "VALUES ($1, $2, $3, $4, $5, nextval('quorl_document_versions'), now()) "
    "ON CONFLICT (name) DO UPDATE SET obj_name = EXCLUDED.obj_name, kind = EXCLUDED.kind, "
    "title = EXCLUDED.title, body = EXCLUDED.body, version = EXCLUDED.version, changed = EXCLUDED.changed "
    "RETURNING version";
constexpr const char* kInsertOnly =
    "INSERT INTO quorl_documents (name, obj_name, kind, title, body, version, changed) "
    "VALUES ($1, $2, $3, $4, $5, nextval('quorl_document_versions'), now()) "
    "ON CONFLICT (name) DO NOTHING RETURNING version";

// kDone with the new version in `version`; kChanged when `insert_only` found
// a row after all.
StorageResult Write(Connection& connection, const std::string& obj_name, const std::string& name,
                    const std::string& text, bool insert_only, bool& broken) {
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
  ResultPtr result = Exec(connection, insert_only ? kInsertOnly : kUpsert, params);
  if (!Ok(result)) return Failure(connection, result, broken);
  if (PQntuples(result.get()) == 0) return StorageResult::Changed();
  return StorageResult::Done("", Value(result, 0, 0));
}

void Rollback(PGconn* connection) { Wrap(PQexec(connection, "ROLLBACK")); }

// Runs `step` in a transaction that first locks document `name`'s row (when
// there is one) and checks its version against `expected`: `step` gets
// whether the row exists. A step that finds a row made meanwhile (kChanged
// from an insert-only write) is run again once the row can be locked.
StorageResult Guarded(Connection& connection, const std::string& name, const ExpectedVersion& expected,
                      const std::function<StorageResult(bool exists)>& step, bool& broken) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    ResultPtr begin = Exec(connection, "BEGIN");
    if (!Ok(begin)) return Failure(connection, begin, broken);
    const std::string timeout = "SET LOCAL lock_timeout = " + std::to_string(settings::RosterLockTimeoutMs());
    ResultPtr set = Exec(connection, timeout.c_str());
    ResultPtr read = Ok(set)
                         ? Exec(connection, "SELECT version FROM quorl_documents WHERE name = $1 FOR UPDATE",
                                Params().Text(name))
                         : std::move(set);
    if (!Ok(read)) {
      StorageResult failure = Failure(connection, read, broken);
      if (!broken) Rollback(connection);
      return failure;
    }
    const bool exists = PQntuples(read.get()) == 1;
    if (!expected.Admits(exists ? Value(read, 0, 0) : std::string(kAbsentVersion))) {
      Rollback(connection);
      return StorageResult::Changed();
    }
    StorageResult result = step(exists);
    if (broken) return result;
    if (result.status == StorageStatus::kChanged && !exists) {
      Rollback(connection);
      continue;  // made by another writer since the read: look again
    }
    if (result.status != StorageStatus::kDone && result.status != StorageStatus::kNotFound) {
      Rollback(connection);
      return result;
    }
    ResultPtr commit = Exec(connection, "COMMIT");
    if (!Ok(commit)) return Failure(connection, commit, broken);
    return result;
  }
  return StorageResult::Busy("the document keeps changing");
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
    "  issued timestamptz NOT NULL);"
    "CREATE INDEX quorl_login_keys_issued ON quorl_login_keys (issued);"
    "CREATE TABLE quorl_failed_logins ("
    "  subject text NOT NULL,"
    "  at timestamptz NOT NULL);"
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
  if (options_.max_connections < 1)
    throw std::invalid_argument("a database store needs at least one connection");
  std::string reason;
  Connection* connection = Acquire(reason);
  if (connection == nullptr) throw std::runtime_error(reason);
  try {
    MakeSchema(*connection);
  } catch (...) {
    Release(connection, true);
    throw;
  }
  Release(connection, false);
}

DatabaseStorage::~DatabaseStorage() {
  for (Connection* connection : idle_) {
    PQfinish(connection->pg);
    delete connection;
  }
}

Connection* DatabaseStorage::Acquire(std::string& reason) {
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
      Connection* connection = idle_.back();
      idle_.pop_back();
      return connection;
    }
    ++open_;
  }
  PGconn* connection = PQconnectdb(options_.connection.c_str());
  if (connection != nullptr)
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
  if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
    reason = connection ? Unreachable(connection) : "the database cannot be reached: out of memory";
    PQfinish(connection);
    std::lock_guard<std::mutex> lock(mu_);
    --open_;
    freed_.notify_one();
    return nullptr;
  }
  return new Connection{connection, {}};
}

void DatabaseStorage::Release(Connection* connection, bool broken) {
  std::lock_guard<std::mutex> lock(mu_);
  if (broken || PQstatus(*connection) != CONNECTION_OK || PQtransactionStatus(*connection) != PQTRANS_IDLE) {
    PQfinish(connection->pg);
    delete connection;
    --open_;
  } else {
    idle_.push_back(connection);
  }
  freed_.notify_one();
}

StorageResult DatabaseStorage::Run(const Work& work, bool retry) {
  for (int attempt = 0;; ++attempt) {
    std::string reason;
    Connection* connection = Acquire(reason);
    if (connection == nullptr) return StorageResult::Busy(reason);
    bool broken = false;
    StorageResult result = work(*connection, broken);
    Release(connection, broken);
    if (!broken || !retry || attempt > 0) return result;
  }
}

// The folder store's own names, so that what this store holds can be copied
// into a folder and the pages refuse the same names over either store.
bool DatabaseStorage::IsReserved(const std::string& name) const { return IsFolderOwnName(name); }

namespace {

// Whether a listing may show `name`: never a reserved name (one stored
// before the names were reserved, or copied in) nor an older save's
// temporary name, as in a folder.
bool Listable(const ListQuery& query, const std::string& name) {
  return !ObjectStorage::IsFolderOwnName(name) && !ObjectStorage::IsUnlistedName(name) && query.accepts(name);
}

}  // namespace

StorageResult DatabaseStorage::Load(const std::string&, const std::string& name) {
  return Run(
      [&](Connection& connection, bool& broken) {
        ResultPtr result = Exec(connection, "SELECT body, version::text FROM quorl_documents WHERE name = $1",
                                Params().Text(name), true);
        if (!Ok(result)) return Failure(connection, result, broken);
        if (PQntuples(result.get()) == 0) return StorageResult::NotFound();
        return StorageResult::Done(Value(result, 0, 0), Value(result, 0, 1));
      },
      true);
}

StorageResult DatabaseStorage::Store(const std::string& obj_name, const std::string& name,
                                     const std::string& text, const ExpectedVersion& expected) {
  if (!expected.conditional())
    return Run([&](Connection& connection,
                   bool& broken) { return Write(connection, obj_name, name, text, false, broken); },
               true);
  return Run(
      [&](Connection& connection, bool& broken) {
        return Guarded(
            connection, name, expected,
            [&](bool exists) { return Write(connection, obj_name, name, text, !exists, broken); }, broken);
      },
      false);
}

StorageResult DatabaseStorage::StoreRoster(const std::string& name, const std::string& text,
                                           const ExpectedVersion& expected) {
  // One transaction, conditional or not: it waits for a roster change in
  // progress (its row lock) no longer than roster.lock_timeout_ms, as the
  // folder store waits for the roster lock, and never interleaves with one.
  return AsRoster(Run(
      [&](Connection& connection, bool& broken) {
        return Guarded(
            connection, name, expected,
            [&](bool exists) { return Write(connection, "Students", name, text, !exists, broken); }, broken);
      },
      // An unconditional write may be made again on a fresh connection.
      !expected.conditional()));
}

StorageResult DatabaseStorage::Delete(const std::string&, const std::string& name,
                                      const ExpectedVersion& expected) {
  auto remove = [&](Connection& connection, bool& broken) {
    ResultPtr result = Exec(connection, "DELETE FROM quorl_documents WHERE name = $1", Params().Text(name));
    if (!Ok(result)) return Failure(connection, result, broken);
    return std::strcmp(PQcmdTuples(result.get()), "0") == 0 ? StorageResult::NotFound()
                                                            : StorageResult::Done();
  };
  if (!expected.conditional()) return Run(remove, true);
  return Run(
      [&](Connection& connection, bool& broken) {
        return Guarded(
            connection, name, expected,
            [&](bool exists) { return exists ? remove(connection, broken) : StorageResult::NotFound(); },
            broken);
      },
      false);
}

std::vector<std::string> DatabaseStorage::ListNames(const ListQuery& query) {
  std::vector<std::string> names = AllNames();
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& name) { return !Listable(query, name); }),
              names.end());
  return names;
}

std::vector<TitledName> DatabaseStorage::ListTitles(const ListQuery& query) {
  std::vector<TitledName> listed;
  Run(
      [&](Connection& connection, bool& broken) {
        listed.clear();
        ResultPtr result =
            Exec(connection, "SELECT name, title FROM quorl_documents WHERE title IS NOT NULL ORDER BY name");
        if (!Ok(result)) return Failure(connection, result, broken);
        for (int row = 0; row < PQntuples(result.get()); ++row) {
          std::string name = Value(result, row, 0);
          if (Listable(query, name)) listed.push_back({std::move(name), Value(result, row, 1)});
        }
        return StorageResult::Done();
      },
      true);
  return listed;
}

std::vector<std::string> DatabaseStorage::AllNames() {
  std::vector<std::string> names;
  Run(
      [&](Connection& connection, bool& broken) {
        names.clear();
        ResultPtr result = Exec(connection, "SELECT name FROM quorl_documents ORDER BY name");
        if (!Ok(result)) return Failure(connection, result, broken);
        for (int row = 0; row < PQntuples(result.get()); ++row) names.push_back(Value(result, row, 0));
        return StorageResult::Done();
      },
      true);
  return names;
}

StorageResult DatabaseStorage::ChangeRoster(const std::string& name, const RosterChange& change,
                                            const ExpectedVersion& expected) {
  // The row is locked from the read to the write, so every other change and
  // save of this roster, through any server, waits for this one.
  return AsRoster(Run(
      [&](Connection& connection, bool& broken) {
        return Guarded(
            connection, name, expected,
            [&](bool exists) {
              if (!exists) return StorageResult::NotFound();
              ResultPtr read = Exec(connection, "SELECT body FROM quorl_documents WHERE name = $1",
                                    Params().Text(name), true);
              if (!Ok(read)) return Failure(connection, read, broken);
              std::optional<std::string> changed = change(Value(read, 0, 0));
              if (!changed) return StorageResult::Done();
              return Write(connection, "Students", name, *changed, false, broken);
            },
            broken);
      },
      // `change` runs once: a broken connection is not tried again.
      false));
}

SharedLogins* DatabaseStorage::Logins() { return this; }

// The login state's calls: a failure to reach the database is thrown, so that
// the login pages answer 503 rather than refuse a good key.
void DatabaseStorage::RunLogin(const Work& work) {
  StorageResult result = Run(work, true);
  if (!result.done()) throw StorageUnavailable(result.text);
}

bool DatabaseStorage::AddKey(const std::string& key, const std::string& account, const std::string& role,
                             double lifetime_seconds) {
  bool added = false;
  const std::string lifetime = std::to_string(lifetime_seconds);
  RunLogin([&](Connection& connection, bool& broken) {
    // Expired keys go as new ones come, so the table holds only live keys.
    ResultPtr expired =
        Exec(connection, "DELETE FROM quorl_login_keys WHERE issued <= now() - make_interval(secs => $1)",
             Params().Text(lifetime));
    if (!Ok(expired)) return Failure(connection, expired, broken);
    ResultPtr result =
        Exec(connection,
             "INSERT INTO quorl_login_keys (key, account, role, issued) VALUES ($1, $2, $3, now()) "
             "ON CONFLICT (key) DO NOTHING",
             Params().Text(key).Text(account).Text(role));
    if (!Ok(result)) return Failure(connection, result, broken);
    added = std::strcmp(PQcmdTuples(result.get()), "1") == 0;
    return StorageResult::Done();
  });
  return added;
}

std::optional<std::pair<std::string, std::string>> DatabaseStorage::FindKey(const std::string& key,
                                                                            double lifetime_seconds) {
  std::optional<std::pair<std::string, std::string>> found;
  RunLogin([&](Connection& connection, bool& broken) {
    found.reset();
    ResultPtr result = Exec(connection,
                            "SELECT account, role FROM quorl_login_keys "
                            "WHERE key = $1 AND issued > now() - make_interval(secs => $2)",
                            Params().Text(key).Text(std::to_string(lifetime_seconds)));
    if (!Ok(result)) return Failure(connection, result, broken);
    if (PQntuples(result.get()) == 1) found.emplace(Value(result, 0, 0), Value(result, 0, 1));
    return StorageResult::Done();
  });
  return found;
}

SharedLogins::Failures DatabaseStorage::CountFailures(const std::string& subject, std::size_t limit,
                                                      double window_seconds) {
  Failures failures;
  RunLogin([&](Connection& connection, bool& broken) {
    ResultPtr result =
        Exec(connection,
             "SELECT count(*), coalesce(extract(epoch FROM now() - "
             "(array_agg(at ORDER BY at DESC))[$2::int]), 0) FROM quorl_failed_logins "
             "WHERE subject = $1 AND at > now() - make_interval(secs => $3)",
             Params().Text(subject).Text(std::to_string(limit)).Text(std::to_string(window_seconds)));
    if (!Ok(result)) return Failure(connection, result, broken);
    failures.count = std::stoul(Value(result, 0, 0));
    failures.age_of_limit = std::stod(Value(result, 0, 1));
    return StorageResult::Done();
  });
  return failures;
}

void DatabaseStorage::RecordFailure(const std::string& subject) {
  RunLogin([&](Connection& connection, bool& broken) {
    // Failures older than a day count for nothing: cleared as new ones come.
    ResultPtr old = Exec(connection, "DELETE FROM quorl_failed_logins WHERE at < now() - interval '1 day'");
    if (!Ok(old)) return Failure(connection, old, broken);
    ResultPtr result = Exec(connection, "INSERT INTO quorl_failed_logins (subject, at) VALUES ($1, now())",
                            Params().Text(subject));
    if (!Ok(result)) return Failure(connection, result, broken);
    return StorageResult::Done();
  });
}

}  // namespace quorl::server

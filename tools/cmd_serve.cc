// serve, login, digest and demo.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "quorl/store/object_url.h"
#include "quorl/store/security.h"
#include "server/database_storage.h"
#include "server/folder_storage.h"
#include "server/object_server.h"

namespace quorl::demo {
// Defined in tools/demo.cc. demo.h does not declare it, so this line has to follow the definition
// by hand; a changed parameter list there shows up only at link time.
int RunDemo(std::ostream& out);
}

namespace quorl::tool {

namespace {

// Everything the serve subcommand can be told. The parser writes straight into these fields, the
// nested server options included, and Serve then works on its own copy.
struct ServeArgs {
  std::string folder = ".";
  std::string store;
  int store_connections = 8;
  quorl::server::ServerOptions options;
  bool quiet = false;
  bool verbose = false;
  // Lifts just the refusal in Serve to combine --accounts with a non-loopback address over plain
  // HTTP; it changes nothing about how the server listens.
  bool insecure_http = false;
};

// Whether `address` is reachable from this machine only.
bool IsLoopback(const std::string& address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

// Checks the option combinations first, then opens the storage, then blocks in the server until a
// signal. A bad combination gives kUsage and a database that cannot be opened gives kRefused, both
// before an ObjectServer exists.
int Serve(ServeArgs args) {
  args.options.log = args.quiet     ? quorl::server::LogMode::kQuiet
                     : args.verbose ? quorl::server::LogMode::kVerbose
                                    : quorl::server::LogMode::kNormal;
  // The two sides differ when exactly one of the files is given. With only --tls-cert the test
  // reads false != true and serving is refused; with both or neither the sides are equal.
  if (args.options.tls_cert_file.empty() != args.options.tls_key_file.empty()) {
    Complain("serve", "--tls-cert and --tls-key go together: give both, or neither for plain HTTP");
    return kUsage;
  }
  // One file name is enough to decide this, because the check above has ruled out a certificate
  // without a key.
  const bool tls = !args.options.tls_cert_file.empty();
  if (!args.options.accounts_file.empty() && !IsLoopback(args.options.bind) && !args.insecure_http && !tls) {
    Complain("serve",
             "--accounts on " + args.options.bind +
                 " would send passwords and keys in clear text over the network: serve HTTPS "
                 "(--tls-cert and --tls-key), bind 127.0.0.1 behind a TLS proxy, or give --insecure-http");
    return kUsage;
  }
  quorl::server::LimitServingHeap();
  std::shared_ptr<quorl::server::ObjectStorage> storage;
  std::string what;
  // A non-empty --store selects the database and the folder is then not touched. The parser does
  // not let FOLDER and --store be given together, so no explicit choice is dropped here.
  if (!args.store.empty()) {
    if (!quorl::server::IsDatabaseStore(args.store)) {
      Complain("serve", "--store takes a PostgreSQL URI (postgresql://...), not \"" + args.store + "\"");
      return kUsage;
    }
    // A failure while the database storage is constructed becomes a message and an exit status
    // instead of an exception leaving the command.
    try {
      storage = std::make_shared<quorl::server::DatabaseStorage>(
          quorl::server::DatabaseOptions{args.store, args.store_connections, 5000});
    } catch (const std::exception& e) {
      Complain("serve", e.what());
      return kRefused;
    }
    // A libpq URI can carry a password, so the line printed at startup uses this description and
    // not args.store.
    what = quorl::server::DescribeDatabase(args.store);
  } else {
    // Made absolute so that the startup line names the full path even for the default ".".
    const std::filesystem::path root = std::filesystem::absolute(args.folder);
    storage = std::make_shared<quorl::server::FolderStorage>(root);
    what = root.string();
  }
  quorl::server::ObjectServer server(storage, args.options);
  // Serves until SIGINT or SIGTERM; the access log goes to standard error.
  server.RunUntilSignal([&] {
    // The accounts note wins over the login note when both options are set. std::endl flushes, so
    // a script reading this output through a pipe gets the address while the server keeps running.
    std::cout << "serving " << what << " at " << server.BaseUrl()
              << (!args.options.accounts_file.empty() ? " (accounts of " + args.options.accounts_file + ")"
                  : args.options.require_login        ? " (login required)"
                                                      : "")
              << " (Ctrl-C stops)" << std::endl;
  });
  return kOk;
}

}  // namespace

// Each block registers one subcommand. CLI11 keeps references to the bound variables and writes
// them during parsing, after this function has returned, so they live in shared_ptrs that the
// callbacks capture by value. Locals captured by reference would dangle.
void AddServeCommands(CLI::App& app, Run& run) {
  {
    auto a = std::make_shared<ServeArgs>();
    CLI::App* sub = app.add_subcommand(
        "serve",
        "serve the object server pages (127.0.0.1 on an ephemeral port unless told, printed) until "
        "SIGINT or SIGTERM, logging each request to standard error");
    // The option pointer is kept because --store has to name it in excludes.
    auto* folder =
        sub->add_option("FOLDER", a->folder, "where the documents are stored (default: the current folder)");
    sub->add_option("--store", a->store,
                    "keep the documents in a PostgreSQL database instead (a libpq URI, postgresql://...)")
        ->excludes(folder);
    // Has an effect only together with --store. The default in the help text is typed by hand and
    // must follow ServeArgs::store_connections.
    sub->add_option("--store-connections", a->store_connections,
                    "the most database connections this server opens (default 8)")
        ->check(CLI::Range(1, 1000));
    sub->add_option("--port", a->options.port, "the port to listen on (default: an ephemeral one)")
        ->check(CLI::Range(0, 65535));
    // capture_default_str copies the field's present value into the help, so the default shown
    // here follows ServerOptions without a second copy of it.
    sub->add_option("--bind", a->options.bind, "the address to listen on (0.0.0.0: every IPv4 address)")
        ->capture_default_str();
    sub->add_flag("--require-login", a->options.require_login,
                  "refuse loads, saves, deletes and listings without a valid LoginKey/LoginValue pair");
    sub->add_option("--accounts", a->options.accounts_file,
                    "an accounts file (quorl account): login keys only for its accounts, each request "
                    "checked against the account's role");
    sub->add_flag("--insecure-http", a->insecure_http,
                  "allow --accounts on an address other than loopback over plain HTTP");
    // With false, K, M and G are powers of 1024: 64M is stored as 64 * 1024 * 1024 = 67108864.
    // default_str sets only the text shown in the help, so a changed default in ServerOptions
    // needs a change here too.
    sub->add_option("--max-body", a->options.max_body,
                    "the largest request body accepted (bytes; K, M, G allowed)")
        ->transform(CLI::AsSizeValue(false))
        ->default_str("64M");
    sub->add_option("--key-lifetime", a->options.key_lifetime_seconds,
                    "seconds an issued login key stays valid")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    sub->add_option("--workers", a->options.workers, "worker threads (default: from the processor count)")
        ->check(CLI::NonNegativeNumber);
    sub->add_option("--tls-cert", a->options.tls_cert_file,
                    "serve HTTPS with this PEM certificate (chain); needs --tls-key");
    sub->add_option("--tls-key", a->options.tls_key_file, "the PEM private key of --tls-cert");
    sub->add_option("--request-timeout", a->options.request_timeout_seconds,
                    "seconds a request's head and body may take to arrive (past it: 408)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    sub->add_option("--idle-timeout", a->options.keep_alive_seconds,
                    "seconds a kept-alive connection may wait for its next request")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    sub->add_option("--max-connections", a->options.max_connections,
                    "open connections in all; past it a new one gets 503")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    sub->add_option("--max-connections-per-client", a->options.max_connections_per_client,
                    "open connections from one client address; past it a new one gets 503")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    auto* quiet = sub->add_flag("--quiet", a->quiet, "no access log");
    sub->add_flag("--verbose", a->verbose, "log the client's address and the text of each refusal too")
        ->excludes(quiet);
    OnChosen(
        sub, run, [a] { return "serve " + a->folder; }, [a] { return Serve(*a); });
  }
  {
    auto url = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand(
        "login", "run the login handshake with the object server at URL; exit status 1 when refused");
    sub->add_option("URL", *url, "the object server location (a local path has nothing to log in to)")
        ->required();
    OnChosen(
        sub, run, [url] { return "login " + *url; },
        [url] {
          // A local path is no failure: the command says so and exits with kOk, without creating a
          // Security object.
          if (!IsURL(*url)) {
            std::cout << *url << " is a local path: there is nothing to log in to\n";
            return kOk;
          }
          Security security;
          bool ok = security.Login(*url);
          std::cout << (ok ? "login accepted" : "login refused") << "\n";
          return ok ? kOk : kRefused;
        });
  }
  {
    auto text = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand("digest", "print the password digest of TEXT");
    sub->add_option("TEXT", *text, "the password")->required();
    // The label names the command alone, where those of serve and login include their argument:
    // TEXT is a password.
    OnChosen(
        sub, run, [] { return std::string("digest"); },
        [text] {
          std::cout << EncryptPassword(*text) << "\n";
          return kOk;
        });
  }
  {
    CLI::App* sub = app.add_subcommand(
        "demo",
        "run the exam-attempt story against local files and a loopback object server, printing every step");
    // RunDemo's own result is the exit status: 0 when both passes finish, 1 when a quorl Error
    // stops one.
    OnChosen(
        sub, run, [] { return std::string("demo"); }, [] { return quorl::demo::RunDemo(std::cout); });
  }
}

}  // namespace quorl::tool

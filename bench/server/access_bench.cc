// What an account costs: one login through the object server with an
// accounts file (the key request with HTTP Basic credentials, whose yescrypt
// check is the bulk of it, then the handshake's second step), beside the same
// handshake against a server without accounts, over one kept-alive
// connection from the library's own client. Recorded in milliseconds, with
// the time of yescrypt's check alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>


#include "bench_util.h"
#include "platform/http_client.h"
#include "quorl/platform/settings.h"
#include "quorl/store/security.h"
#include "server/accounts.h"
#include "server/object_server.h"

namespace {

namespace fs = std::filesystem;

struct Site {
  fs::path root;
  std::unique_ptr<quorl::server::ObjectServer> server;
};

Site StartSite(bool with_accounts) {
  Site site;
  site.root = fs::temp_directory_path() /
              ("quorl-bench-access-" + std::to_string(getpid()) + (with_accounts ? "-a" : "-p"));
  fs::create_directories(site.root / "data");
  quorl::server::ServerOptions options;
  options.log = quorl::server::LogMode::kQuiet;
  if (with_accounts) {
    quorl::server::Accounts accounts = quorl::server::Accounts::Parse("", "accounts");
    accounts.Add("ms.lee", quorl::server::Role::kStaff, "staff-password");
    accounts.Save((site.root / "accounts").string());
    options.accounts_file = (site.root / "accounts").string();
  }
  site.server = std::make_unique<quorl::server::ObjectServer>((site.root / "data").string(), options);
  site.server->Start();
  return site;
}

double LoginMs(const std::string& base, int rounds) {
  quorl::Security security;
  return 1000 * quorl::bench::MedianSeconds(
                    [&] {
                      if (!security.Login(base)) std::abort();
                    },
                    rounds);
}

void Pairs() {
  Site open = StartSite(false);
  Site guarded = StartSite(true);
  const fs::path password = guarded.root / "password";
  {
    FILE* f = std::fopen(password.c_str(), "w");
    std::fputs("staff-password\n", f);
    std::fclose(f);
    fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
  }
  quorl::bench::RecordFigure("login_without_accounts_ms", LoginMs(open.server->BaseUrl(), 31), "ms");
  quorl::settings::Set("object_server.user", "ms.lee");
  quorl::settings::Set("object_server.password_file", password.string());
  quorl::bench::RecordFigure("login_with_account_ms", LoginMs(guarded.server->BaseUrl(), 31), "ms");

  quorl::server::Accounts accounts = quorl::server::Accounts::Parse("", "accounts");
  accounts.Add("ms.lee", quorl::server::Role::kStaff, "staff-password");
  const double check = quorl::bench::MedianSeconds(
      [&] {
        if (!accounts.Check("ms.lee", "staff-password")) std::abort();
      },
      31);
  quorl::bench::RecordFigure("yescrypt_check_ms", 1000 * check, "ms");
  open.server.reset();
  guarded.server.reset();
  fs::remove_all(open.root);
  fs::remove_all(guarded.root);
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)

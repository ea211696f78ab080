// What an account and TLS cost:
// - one login through the object server with an accounts file (the key
//   request with HTTP Basic credentials, whose yescrypt check is the bulk of
//   it, then the handshake's second step), beside the same handshake against
//   a server without accounts, over one kept-alive connection from the
//   library's own client; in milliseconds, with yescrypt's check alone;
// - small loads through the library over HTTPS with keep-alive against the
//   same loads over plain HTTP, from two servers over one folder that differ
//   only in TLS (a certificate made here by the openssl command); the ratio
//   is the median of alternating rounds, HTTPS time over HTTP time.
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
  quorl::settings::Set("object_server.user", "");

  // Two servers over one folder, plain and TLS.
  const std::string d = guarded.root.string();
  const char* quiet = " >/dev/null 2>&1";
  const std::string commands[] = {
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=BenchCA"
      " -keyout " +
          d + "/ca.key -out " + d + "/ca.pem",
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -keyout " + d +
          "/server.key -out " + d + "/server.csr",
      "printf 'subjectAltName=IP:127.0.0.1\\n' > " + d + "/san.ext",
      "openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
          "/ca.key -CAcreateserial"
          " -days 2 -extfile " +
          d + "/san.ext -out " + d + "/server.pem",
  };
  for (const std::string& command : commands)
    if (std::system((command + quiet).c_str()) != 0) std::abort();
  quorl::server::ServerOptions plain_options;
  plain_options.log = quorl::server::LogMode::kQuiet;
  quorl::server::ServerOptions tls_options = plain_options;
  tls_options.tls_cert_file = d + "/server.pem";
  tls_options.tls_key_file = d + "/server.key";
  const fs::path folder = open.root / "data";
  {
    FILE* f = std::fopen((folder / "final_qvxm.xml").c_str(), "w");
    std::fputs("<exam><title>Final</title><questionRefs><ref id=\"q1\"/></questionRefs></exam>", f);
    std::fclose(f);
  }
  quorl::server::ObjectServer plain(folder, plain_options);
  quorl::server::ObjectServer tls(folder, tls_options);
  plain.Start();
  tls.Start();
  quorl::settings::Set("http.ca_file", d + "/ca.pem");
  auto loads = [](const std::string& base) {
    const std::string url = base + "LoadLorvixObject.asp?ObjName=Exam&FileName=final_qvxm.xml";
    for (int i = 0; i < 100; ++i)
      if (quorl::platform::HttpPost(url).status != 200) std::abort();
  };
  loads(plain.BaseUrl());  // each connection made once, outside the timing
  loads(tls.BaseUrl());
  quorl::bench::RecordRatio(
      "small_load_https_vs_http",
      quorl::bench::MedianRatio([&] { loads(tls.BaseUrl()); }, [&] { loads(plain.BaseUrl()); }, 21));
  quorl::bench::RecordFigure("small_load_https_us",
                             1e6 * quorl::bench::MedianSeconds([&] { loads(tls.BaseUrl()); }, 9) / 100, "us");
  plain.Stop();
  tls.Stop();
  open.server.reset();
  guarded.server.reset();
  fs::remove_all(open.root);
  fs::remove_all(guarded.root);
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)

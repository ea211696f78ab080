// serve, login, digest and demo.
#include <pthread.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "cli.h"
#include "quorl/store/object_url.h"
#include "quorl/store/security.h"
#include "server/object_server.h"

namespace quorl::demo {
int RunDemo(std::ostream& out);
}

namespace quorl::tool {

namespace {

int Serve(const std::string& folder) {
  // SIGINT and SIGTERM are blocked before the server's threads start, so
  // they inherit the mask and the signal reaches sigwait below.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const std::filesystem::path root = std::filesystem::absolute(folder);
  quorl::server::ObjectServer server(root);
  server.Start();
  std::cout << "serving " << root.string() << " at " << server.BaseUrl() << " (Ctrl-C stops)" << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  server.Stop();
  return kOk;
}

}  // namespace

void AddServeCommands(CLI::App& app, Run& run) {
  {
    auto folder = std::make_shared<std::string>(".");
    CLI::App* sub = app.add_subcommand(
        "serve", "serve the object server pages on 127.0.0.1 (an ephemeral port, printed) until interrupted");
    sub->add_option("FOLDER", *folder, "where the documents are stored (default: the current folder)");
    OnChosen(sub, run, [folder] { return "serve " + *folder; }, [folder] { return Serve(*folder); });
  }
  {
    auto url = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand(
        "login", "run the login handshake with the object server at URL; exit status 1 when refused");
    sub->add_option("URL", *url, "the object server location (a local path has nothing to log in to)")
        ->required();
    OnChosen(sub, run, [url] { return "login " + *url; }, [url] {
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
    OnChosen(sub, run, [] { return std::string("digest"); }, [text] {
      std::cout << EncryptPassword(*text) << "\n";
      return kOk;
    });
  }
  {
    CLI::App* sub = app.add_subcommand(
        "demo", "run the exam-attempt story against local files and a loopback object server, printing every step");
    OnChosen(sub, run, [] { return std::string("demo"); }, [] { return quorl::demo::RunDemo(std::cout); });
  }
}

}  // namespace quorl::tool

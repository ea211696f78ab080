// quorl: the library's operations for scripts and administrators. It only
// parses arguments and calls the library; the exit status tells the outcome.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "quorl/quorl.h"
#include "server/object_server.h"

namespace quorl::demo {
int RunDemo(std::ostream& out);
}

namespace {

const char kUsage[] =
    "usage: quorl <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  demo             run the exam-attempt story against local files and a\n"
    "                   loopback object server, printing every step and request\n"
    "  digest TEXT      print the password digest of TEXT\n"
    "  login URL        run the login handshake with the object server at URL;\n"
    "                   exit status 0 when accepted, 1 when refused\n"
    "  serve [FOLDER]   serve the object server pages on 127.0.0.1 (an ephemeral\n"
    "                   port, printed) storing documents in FOLDER (default: .)\n"
    "  --help           show this text\n"
    "\n"
    "Settings (file and environment variables) are described in the README.\n"
    "Exit status: 0 success, 1 refused or failed, 2 usage or library error.\n";

int Usage(const char* problem) {
  if (problem) std::cerr << "quorl: " << problem << "\n\n";
  std::cerr << kUsage;
  return 2;
}

int Serve(const std::string& folder) {
  quorl::server::ObjectServer server(std::filesystem::absolute(folder));
  server.Start();
  std::cout << "serving " << std::filesystem::absolute(folder).string() << " at " << server.BaseUrl()
            << " (Ctrl-C stops)" << std::endl;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  int sig = 0;
  sigwait(&set, &sig);
  server.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command given");
  const std::string& cmd = args[0];
  try {
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
      std::cout << kUsage;
      return 0;
    }
    if (cmd == "digest") {
      if (args.size() != 2) return Usage("digest takes one TEXT");
      std::cout << quorl::EncryptPassword(args[1]) << "\n";
      return 0;
    }
    if (cmd == "login") {
      if (args.size() != 2) return Usage("login takes one URL");
      quorl::Security security;
      bool ok = security.Login(args[1]);
      std::cout << (ok ? "login accepted" : "login refused") << "\n";
      return ok ? 0 : 1;
    }
    if (cmd == "serve") {
      if (args.size() > 2) return Usage("serve takes at most one FOLDER");
      return Serve(args.size() == 2 ? args[1] : ".");
    }
    if (cmd == "demo") {
      if (args.size() != 1) return Usage("demo takes no arguments");
      return quorl::demo::RunDemo(std::cout);
    }
  } catch (const quorl::Error& e) {
    std::cerr << "quorl: error " << e.Number() << " (" << e.Source() << "): " << e.Description() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "quorl: " << e.what() << "\n";
    return 2;
  }
  return Usage(("unknown command: " + cmd).c_str());
}

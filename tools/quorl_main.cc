// quorl: the library's operations for scripts and administrators. It only
// parses arguments and calls the library; the exit status tells the outcome.
#include <iostream>
#include <string>

#include "cli.h"
#include "quorl/platform/settings.h"
#include "quorl/version.h"

namespace {

const char kFooter[] =
    "A FILE or DIR is a local path or an object URL (http://host:port/path/name).\n"
    "Settings (file and environment variables) are shown by `quorl config` and\n"
    "described in the README. `--` ends the options of a command.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  refused or failed (a document that does not load, a login refused,\n"
    "     a student refused, a check that finds problems)\n"
    "  2  wrong usage, or the library raised an error\n"
    "Errors go to standard error as: quorl: <what failed>: <error number in hex> <description>";

const char kCommandFooter[] =
    "Exit status: 0 success, 1 refused or failed, 2 wrong usage or a library error.";

// The error of a command line that does not parse, then the usage of the
// command concerned.
std::string FailureMessage(const CLI::App* app, const CLI::Error& e) {
  return std::string("quorl: ") + e.what() + "\n\n" + app->help();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("quorl " + std::string(quorl::Version()) +
                   ": the Quorl library's documents, listings, roster and settings from the shell",
               "quorl");
  app.set_version_flag("--version", std::string("quorl ") + quorl::Version());
  app.footer(kCommandFooter);  // what each command inherits
  app.require_subcommand(1);
  app.failure_message(FailureMessage);

  quorl::tool::Run run;
  quorl::tool::AddObjectCommands(app, run);
  quorl::tool::AddListingCommands(app, run);
  quorl::tool::AddRosterCommands(app, run);
  quorl::tool::AddRegistryCommands(app, run);
  quorl::tool::AddServeCommands(app, run);
  quorl::tool::AddOutboxCommands(app, run);
  quorl::tool::AddAnalysisCommands(app, run);
  quorl::tool::AddAccountCommands(app, run);
  quorl::tool::AddStoreCommands(app, run);
  app.footer(kFooter);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? quorl::tool::kOk : quorl::tool::kUsage;
  }
  if (!run.command) return quorl::tool::kUsage;
  if (!quorl::settings::HttpVerifyTls())
    std::cerr << "quorl: warning: http.verify_tls is off: https servers are not checked, anyone between "
                 "here and the server can read and change what is sent\n";
  try {
    return run.command();
  } catch (const quorl::Error& e) {
    quorl::tool::ReportError(run.what, e);
  } catch (const std::exception& e) {
    quorl::tool::Complain(run.what, e.what());
  }
  return quorl::tool::kUsage;
}

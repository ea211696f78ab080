// quorl: the library's operations for scripts and administrators. It only
// parses arguments and calls the library; the exit status tells the outcome.
#include <iostream>
#include <string>

#include "cli.h"
#include "quorl/platform/settings.h"
#include "quorl/version.h"

namespace {

const char kFooter[] =
    "A FILE or DIR is a local path or an object URL (http://host:port/path/name);\n"
    "a DIR URL without its final '/' names that folder. Settings (files and\n"
    "environment variables) are shown by `quorl config`. `--` ends the options\n"
    "of a command. `quorl help COMMAND` is `quorl COMMAND --help`.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the operation failed or found problems (a document that does not load,\n"
    "     a refusal of the server, a student refused, a check that finds problems)\n"
    "  2  usage error (an unknown command or option, a missing argument)\n"
    "  3  the server could not be reached (connection refused, timeout, no host)\n"
    "Errors go to standard error as: quorl: <what failed>: <cause>";

const char kCommandFooter[] =
    "Exit status: 0 success, 1 failed or found problems, 2 usage error,\n"
    "3 the server could not be reached.";

// The error of a command line that does not parse, then the usage of the
// command concerned.
std::string FailureMessage(const CLI::App* app, const CLI::Error& e) {
  return std::string("quorl: ") + e.what() + "\n\n" + app->help();
}

}  // namespace

// What the commands raise is reported by Run; only an exception while the
// command line is set up (out of memory) can escape, and it aborts the tool.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  const std::string version = std::string("quorl ") + quorl::Version();
  CLI::App app("quorl " + std::string(quorl::Version()) +
                   ": the Quorl library's documents, listings, roster and settings from the shell",
               "quorl");
  app.formatter(quorl::tool::WrappingFormatter());
  app.set_version_flag("-V,--version", version);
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
  {
    CLI::App* sub = app.add_subcommand("version", "print the tool's version");
    quorl::tool::OnChosen(
        sub, run, [] { return std::string("version"); },
        [version] {
          std::cout << version << "\n";
          return quorl::tool::kOk;
        });
  }
  auto topic = std::make_shared<std::vector<std::string>>();
  {
    CLI::App* sub = app.add_subcommand("help", "describe the tool, or the COMMAND named");
    sub->add_option("COMMAND", *topic, "a command, and the command within a group (roster add)");
    quorl::tool::OnChosen(
        sub, run, [] { return std::string("help"); },
        [&app, topic] {
          CLI::App* about = &app;
          std::string path = "quorl";  // the command's words, as its usage line names it
          for (const std::string& word : *topic) {
            CLI::App* next = nullptr;
            for (CLI::App* s : about->get_subcommands([](CLI::App*) { return true; }))
              if (s->check_name(word)) next = s;
            if (!next) {
              std::cerr << "quorl: '" << word << "' is not a command. See 'quorl --help'.\n";
              return quorl::tool::kUsage;
            }
            about = next;
            path += " " + about->get_name();
          }
          // Through the formatter: App::help would describe the help command
          // itself, the command chosen.
          std::cout << about->get_formatter()->make_help(about, path, CLI::AppFormatMode::Normal);
          return quorl::tool::kOk;
        });
  }
  app.footer(kFooter);

  if (!quorl::tool::CheckWords(app, argc, argv)) return quorl::tool::kUsage;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? quorl::tool::kOk : quorl::tool::kUsage;
  }
  if (!run.command) return quorl::tool::kUsage;
  if (!quorl::tool::CheckConfiguration(run.what)) return quorl::tool::kUsage;
  if (!quorl::settings::HttpVerifyTls())
    std::cerr << "quorl: warning: http.verify_tls is off: https servers are not checked, anyone between "
                 "here and the server can read and change what is sent\n";
  try {
    return run.command();
  } catch (const quorl::Error& e) {
    quorl::tool::ReportError(run.what, e);
    return quorl::tool::StatusOf(e);
  } catch (const std::exception& e) {
    quorl::tool::Complain(run.what, e.what());
  }
  return quorl::tool::kRefused;
}

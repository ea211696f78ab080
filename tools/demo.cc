// `quorl demo`: the student's exam attempt, told step by step, once against
// local files and once through a loopback object server.
#include "demo.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "quorl/quorl.h"
#include "server/object_server.h"

namespace quorl::demo {

namespace {

// The login pair is a credential: the demo shows that one was sent, not
// what it was, as error descriptions do.
std::string Redacted(const std::string& text) { return HideSecrets(text); }

}  // namespace

// The number is raised before printing, so steps start at 1. It belongs to the Context, so the
// second pass counts from 1 again.
void Context::Step(const std::string& text) { out << "\n[" << ++step_number << "] " << text << "\n"; }

void Context::Detail(const std::string& text) { out << "    " << Redacted(text) << "\n"; }

void Context::ShowRequests() {
  if (!server) return;
  for (const auto& r : server->Requests()) {
    out << "    -> " << r.method << " " << Redacted(r.url);
    // Only the size of a body is printed, never its content.
    if (!r.body.empty()) out << "  (body " << r.body.size() << " bytes)";
    out << "\n";
  }
  server->ClearRequests();
}

void RunLoginAndRoundTrip(Context& ctx, State&) {
  Security security;
  ctx.Step(std::string("Log in to ") + (ctx.remote ? "the object server" : "a local installation"));
  bool ok = security.Login(ctx.where);
  ctx.Detail(std::string("Security.Login(\"") + ctx.where + "\") = " + (ok ? "true" : "false"));
  if (ctx.remote) ctx.Detail("validation string: " + security.ValidationString());
  ctx.ShowRequests();
  // Raised after ShowRequests, so the requests of a refused login are still printed before the
  // demo stops.
  if (!ok) Raise(errc::kHttpRequestFailed, "quorl demo", "the object server refused the login");

  ctx.Step("Save a document and load it back");
  // A document of the host's own, carried as text under the ObjName "Note".
  std::string name = ctx.where + "welcome_note.xml";
  bool saved = StoreStoredText(
      "Note", name,
      IndentedXml("<note><title>Welcome</title>"
                  "<body>Documents live in local files or on the object server.</body></note>"));
  ctx.Detail("saved " + name + (saved ? "" : " (the server answered with a message)"));
  ctx.ShowRequests();
  std::string text, title;
  bool loaded = FetchStoredText("Note", name, text);
  // The title stays empty when the document has no title element; a document that was not loaded
  // is not parsed.
  if (loaded)
    if (auto node = XMLNode::Parse(text)->selectSingleNode("title")) title = node->text();
  ctx.Detail(std::string("loaded: ") + (loaded ? "title \"" + title + "\"" : "nothing"));
  ctx.ShowRequests();
}

namespace {

// Both passes run this with a fresh State, so nothing loaded from local files reaches the server
// pass. The order matters: later steps use what earlier ones put into state.
void RunStory(Context& ctx) {
  State state;
  RunLoginAndRoundTrip(ctx, state);
  RunCatalogue(ctx, state);
  RunCourses(ctx, state);
  RunExamAttempt(ctx, state);
  RunReporting(ctx, state);
  RunRoster(ctx, state);
  RunListings(ctx, state);
  RunLessons(ctx, state);
}

}  // namespace

int RunDemo(std::ostream& out) {
  namespace fs = std::filesystem;
  // The process id keeps demos running at the same time in separate folders.
  fs::path top = fs::temp_directory_path() / ("quorl-demo-" + std::to_string(::getpid()));
  fs::create_directories(top / "local");
  // The handler holds a reference to out, so it is taken away again below before this function
  // returns.
  SetMessageHandler([&out](const std::string& text, const std::string& title) {
    out << "    [message box \"" << title << "\"] " << text << "\n";
  });
  int status = 0;
  try {
    out << "=== Pass 1: local files in " << (top / "local").string() << " ===\n";
    // The closing slash is needed because steps append file names directly to where.
    Context local{out, (top / "local").string() + "/"};
    RunStory(local);

    // Lives inside the try block, so it is destroyed, even after an Error, before its folder is
    // removed below.
    server::ObjectServer server(top / "server");
    server.RecordRequests(1000);  // each step shows the requests it made
    server.Start();
    out << "\n=== Pass 2: the object server at " << server.BaseUrl() << " (documents in "
        << (top / "server").string() << ") ===\n";
    Context remote{out, server.BaseUrl()};
    remote.remote = true;
    remote.server = &server;
    RunStory(remote);
    server.Stop();
    out << "\nDemo finished.\n";
  } catch (const Error& e) {
    out << "\nDemo stopped: error " << e.Number() << " (" << e.Source() << "): " << e.Description() << "\n";
    status = 1;
  }
  SetMessageHandler(nullptr);
  std::error_code ec;
  // The error_code overload does not throw for a file it cannot remove, and ec is not looked at: a
  // failed cleanup leaves the demo's status as it was.
  fs::remove_all(top, ec);
  return status;
}

}  // namespace quorl::demo

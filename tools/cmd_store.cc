// store copy|check: the object server's documents moved between a data
// folder and a PostgreSQL database, and checked.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "server/database_storage.h"
#include "server/folder_storage.h"

namespace quorl::tool {

namespace {

using server::ObjectStorage;
using server::StorageResult;

// A store named on the command line: a PostgreSQL URI or a folder. What it
// is called in messages never shows a password.
struct NamedStore {
  // Held through the common interface, so Copy and Check work the same way for folders and
  // databases, in either direction.
  std::shared_ptr<ObjectStorage> storage;
  std::string name;
};

NamedStore OpenStore(const std::string& where) {
  // Whatever IsDatabaseStore does not accept is taken as a folder path, so the two arguments of
  // copy may be of different kinds.
  if (server::IsDatabaseStore(where))
    return {std::make_shared<server::DatabaseStorage>(server::DatabaseOptions{where, 2, 30000}),
            server::DescribeDatabase(where)};
  return {std::make_shared<server::FolderStorage>(where), "the folder " + where};
}

std::vector<std::string> AllNames(ObjectStorage& storage) {
  // The filter accepts every name. The result is a list taken at one moment: documents may
  // disappear before they are loaded, which both callers allow for.
  return storage.ListNames(server::ListQuery{"", "", [](const std::string&) { return true; }});
}

// Holds one document's text at a time and goes on after a failure, so one bad document does not
// stop the rest. Documents gone since the listing count as neither copied nor failed: of 10 names
// with one gone and one failing, the summary says 8 of 10 and 1 failed, and the result is
// kRefused.
int Copy(const std::string& from, const std::string& to, bool quiet) {
  NamedStore source = OpenStore(from);
  NamedStore target = OpenStore(to);
  const std::vector<std::string> names = AllNames(*source.storage);
  std::size_t copied = 0, failed = 0, bytes = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    StorageResult loaded = source.storage->Load("", name);
    if (!loaded.done()) {
      // Gone since it was listed: nothing to copy.
      if (loaded.status == server::StorageStatus::kNotFound) continue;
      Complain("store copy", name + ": cannot be read: " + loaded.text);
      ++failed;
      continue;
    }
    // Rosters go in line with the target's roster writers.
    std::optional<server::DocumentIndex> index = server::IndexDocument(loaded.text);
    // Text that cannot be indexed leaves index empty and is stored the ordinary way: copying does
    // not require well-formed XML, which is for Check to report.
    const bool roster = index && index->root == "students";
    // No version is expected at the target, so a document already there under the same name is
    // replaced.
    const auto any = server::ExpectedVersion::Unconditional();
    StorageResult stored = roster ? target.storage->StoreRoster(name, loaded.text, any)
                                  : target.storage->Store("", name, loaded.text, any);
    if (!stored.done()) {
      Complain("store copy", name + ": cannot be stored: " + stored.text);
      ++failed;
      continue;
    }
    ++copied;
    bytes += loaded.text.size();
    // Counts places in the list, skipped and failed documents included. Progress goes to standard
    // error, which leaves standard output with just the summary.
    if (!quiet && (i + 1) % 500 == 0) std::cerr << "copied " << i + 1 << " of " << names.size() << "\n";
  }
  std::cout << "copied " << copied << " of " << names.size() << " documents (" << bytes << " bytes) from "
            << source.name << " to " << target.name;
  if (failed > 0) std::cout << "; " << failed << " failed";
  std::cout << "\n";
  return failed == 0 ? kOk : kRefused;
}

// Reads every listed document and changes nothing. An unreadable document and one that cannot be
// indexed both count as bad, and a single one makes the result kRefused.
int Check(const std::string& where) {
  NamedStore store = OpenStore(where);
  const std::vector<std::string> names = AllNames(*store.storage);
  std::size_t bad = 0;
  for (const std::string& name : names) {
    StorageResult loaded = store.storage->Load("", name);
    // Deleted since the listing, so not counted as bad, though it stays in the total printed
    // below.
    if (loaded.status == server::StorageStatus::kNotFound) continue;
    if (!loaded.done()) {
      std::cout << name << ": cannot be read: " << loaded.text << "\n";
      ++bad;
    } else if (!server::IndexDocument(loaded.text)) {
      std::cout << name << ": not well-formed XML\n";
      ++bad;
    }
  }
  std::cout << names.size() << " documents in " << store.name << ", " << bad
            << (bad == 1 ? " is not well-formed or cannot be read" : " are not well-formed or cannot be read")
            << "\n";
  return bad == 0 ? kOk : kRefused;
}

// A store that cannot be opened (no database, a newer schema) is a failure
// with its reason, not a crash.
int Guard(const std::string& what, const std::function<int()>& command) {
  // Covers opening the stores as well as the work on them, since both happen inside command.
  // Exceptions not derived from std::runtime_error pass through to the caller.
  try {
    return command();
  } catch (const std::runtime_error& e) {
    Complain(what, e.what());
    return kRefused;
  }
}

}  // namespace

void AddStoreCommands(CLI::App& app, Run& run) {
  CLI::App* store = app.add_subcommand(
      "store", "the object server's documents in a folder or a PostgreSQL database (postgresql://...)");
  // Exactly one of copy and check must follow; "store" alone is a parse error.
  store->require_subcommand(1);
  {
    auto from = std::make_shared<std::string>();
    auto to = std::make_shared<std::string>();
    auto quiet = std::make_shared<bool>(false);
    CLI::App* sub = store->add_subcommand(
        "copy",
        "copy every document, byte for byte, from one store to another (a folder or a database); "
        "documents of the same name are replaced");
    sub->add_option("SRC", *from, "the store to copy from")->required();
    sub->add_option("DST", *to, "the store to copy to")->required();
    sub->add_flag("--quiet", *quiet, "no progress lines");
    // The inner lambda may capture by reference because Guard calls it before returning; the outer
    // one outlives this function and needs its own shared_ptr copies.
    OnChosen(
        sub, run, [] { return std::string("store copy"); },
        [from, to, quiet] { return Guard("store copy", [&] { return Copy(*from, *to, *quiet); }); });
  }
  {
    auto where = std::make_shared<std::string>();
    CLI::App* sub = store->add_subcommand(
        "check", "list the documents that are not well-formed XML; exit status 1 when there are any");
    sub->add_option("STORE", *where, "a folder or a database")->required();
    OnChosen(
        sub, run, [] { return std::string("store check"); },
        [where] { return Guard("store check", [&] { return Check(*where); }); });
  }
}

}  // namespace quorl::tool

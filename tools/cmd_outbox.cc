// outbox list|send|discard: the course-server submissions kept because they
// got no success reply.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "quorl/quorl.h"

namespace quorl::tool {

namespace {

// What the last try got: the reply, or why there was none.
std::string LastOutcome(const OutboxEntry& e) { return e.LastError.empty() ? e.LastReply : e.LastError; }

// One line of a table cell: line breaks of a reply shown as spaces.
std::string OneLine(std::string text) {
  // Works on its own copy and replaces character for character, so the length stays the same and a
  // "\r\n" turns into two spaces.
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return text;
}

// 0 when nothing is left pending, 1 otherwise.
int PendingStatus(const Outbox& outbox) { return outbox.List().empty() ? kOk : kRefused; }

// The entries are read once, so the printed list and the exit status agree even if the outbox
// changes meanwhile. JSON is tested first and is printed for an empty outbox too, with an empty
// array.
int List(bool json, bool csv) {
  Outbox outbox;
  const std::vector<OutboxEntry> entries = outbox.List();
  if (json) {
    nlohmann::json list = nlohmann::json::array();
    for (const OutboxEntry& e : entries)
      list.push_back({{"id", e.ID},
                      {"kind", e.Kind},
                      {"url", e.URL},
                      {"backupUrl", e.BackupURL},
                      {"studentId", e.StudentID},
                      {"exerciseId", e.ExerciseID},
                      {"firstFailure", IsoDate(e.FirstFailure)},
                      {"tries", e.Tries},
                      {"lastReply", e.LastReply},
                      {"lastError", e.LastError}});
    PrintJson({{"dir", outbox.Dir()}, {"entries", list}});
  } else if (entries.empty()) {
    std::cout << "nothing pending in " << outbox.Dir() << "\n";
  } else {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(entries.size());
    // Line breaks go before the cut to 60 characters, which keeps the table narrow. The JSON form
    // carries the reply and the error uncut, in separate fields.
    for (const OutboxEntry& e : entries)
      rows.push_back({e.ID, e.Kind, e.StudentID, e.ExerciseID, IsoDate(e.FirstFailure),
                      std::to_string(e.Tries), OneLine(LastOutcome(e)).substr(0, 60)});
    PrintTable({"ID", "KIND", "STUDENT", "EXERCISE", "FIRST FAILURE", "TRIES", "LAST REPLY"}, rows, csv);
  }
  // Pending entries make the status kRefused although the listing itself worked, so a script can
  // test for them.
  return entries.empty() ? kOk : kRefused;
}

// Sends the entries named, or all pending ones when none is named, and goes on after a failure so
// that one bad entry does not hold up the rest.
int Send(const std::vector<std::string>& ids) {
  Outbox outbox;
  std::vector<std::string> chosen = ids;
  // The IDs are gathered before the first send, so the loop does not depend on a list that sending
  // may change.
  if (chosen.empty())
    for (const OutboxEntry& e : outbox.List()) chosen.push_back(e.ID);
  bool missing = false;
  for (const std::string& id : chosen) {
    const OutboxSendResult result = outbox.Send(id);
    std::cout << id << ": " << OutboxSendResultText(result);
    OutboxEntry e;
    // The entry is looked up after the attempt; if it is no longer there, the details are left
    // out.
    if (result == OutboxSendResult::kFailed && outbox.Find(id, e))
      std::cout << " (try " << e.Tries << ": " << OneLine(LastOutcome(e)) << ")";
    // Nothing was sent in these two cases, so the text comes from LastError and not from a reply.
    if ((result == OutboxSendResult::kUndeliverable || result == OutboxSendResult::kNoKey) &&
        outbox.Find(id, e))
      std::cout << " (" << OneLine(e.LastError) << "; kept, nothing sent)";
    if (result == OutboxSendResult::kBusy) std::cout << " (another process is sending it)";
    std::cout << "\n";
    // A missing entry is an error only if the user named it. When the IDs came from the outbox
    // itself, an entry may have gone between the listing and its turn.
    if (result == OutboxSendResult::kMissing && !ids.empty()) {
      Complain("outbox send " + id, "no such entry");
      missing = true;
    }
  }
  // Counts what is left in the whole outbox, including entries that were not chosen.
  const std::size_t left = outbox.List().size();
  std::cout << left << (left == 1 ? " entry" : " entries") << " pending\n";
  // A wrong ID fails the command even when nothing is left pending.
  return missing ? kRefused : PendingStatus(outbox);
}

int Discard(const std::string& id) {
  Outbox outbox;
  if (outbox.Discard(id)) {
    std::cout << id << ": discarded\n";
    return kOk;
  }
  // A false result from Discard does not say why; if the entry can still be found, it was busy.
  // Only whether it is found matters, not the contents of e.
  OutboxEntry e;
  Complain("outbox discard " + id, outbox.Find(id, e) ? "another process is sending it" : "no such entry");
  return kRefused;
}

}  // namespace

void AddOutboxCommands(CLI::App& app, Run& run) {
  CLI::App* outbox = app.add_subcommand(
      "outbox", "the course-server submissions kept because they got no success reply (setting outbox.dir)");
  // One of list, send or discard must be given; the bare outbox command is a usage error.
  outbox->require_subcommand(1);
  {
    auto json = std::make_shared<bool>(false);
    auto csv = std::make_shared<bool>(false);
    CLI::App* sub =
        outbox->add_subcommand("list", "print the pending entries; exit status 1 when there are any");
    auto* json_flag = sub->add_flag("--json", *json, "print the entries as one JSON document");
    sub->add_flag("--csv", *csv, "print the table as CSV")->excludes(json_flag);
    OnChosen(
        sub, run, [] { return std::string("outbox list"); }, [json, csv] { return List(*json, *csv); });
  }
  {
    // Left empty when no ID is given, which Send takes to mean all entries. That is why the option
    // is not required.
    auto ids = std::make_shared<std::vector<std::string>>();
    CLI::App* sub = outbox->add_subcommand(
        "send",
        "send entries again (all of them when no ID is given); exit status 0 when nothing is left pending, "
        "1 otherwise (an entry failed, was busy, is undeliverable or its key is not set)");
    sub->add_option("ID", *ids, "an entry, as outbox list shows it");
    OnChosen(
        sub, run, [] { return std::string("outbox send"); }, [ids] { return Send(*ids); });
  }
  {
    auto id = std::make_shared<std::string>();
    CLI::App* sub = outbox->add_subcommand("discard", "remove an entry without sending it");
    sub->add_option("ID", *id, "an entry, as outbox list shows it")->required();
    OnChosen(
        sub, run, [id] { return "outbox discard " + *id; }, [id] { return Discard(*id); });
  }
}

}  // namespace quorl::tool

#include "quorl/reporting/outbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "frame/hex_text.h"
#include "platform/digest.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/xml.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/settings.h"
#include "reporting/course_protocol.h"
#include "reporting/outbox_store.h"

namespace quorl {

namespace {

constexpr const char* kEntryExtension = ".entry";
constexpr const char* kLockExtension = ".lock";
// Hex digits in an id, two for each of the first 12 digest bytes. ValidId, EntryId and List all
// depend on this length.
constexpr std::size_t kIdLength = 24;
// A reply is kept for the operator to read, not for the course server:
// beyond this many bytes it is cut.
constexpr std::size_t kMaxReplyBytes = 4096;

bool ValidId(const std::string& id) {
  return id.size() == kIdLength && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string EntryPath(const std::string& dir, const std::string& id) {
  return dir + "/" + id + kEntryExtension;
}
std::string LockPath(const std::string& dir, const std::string& id) {
  return dir + "/" + id + kLockExtension;
}

// Whether the file `name` is an entry's (`extension` ".entry") or an entry's
// lock (".lock"); `id` receives the entry's name.
bool IsEntryFile(const std::string& name, std::string_view extension, std::string& id) {
  if (name.size() != kIdLength + extension.size() ||
      name.compare(kIdLength, extension.size(), extension) != 0)
    return false;
  id = name.substr(0, kIdLength);
  return ValidId(id);
}

// Removes an entry and then its lock file; the caller holds the lock. A
// process killed between the two leaves a lock file alone, which the next
// send clears (Tidy).
bool RemoveEntry(const std::string& dir, const std::string& id) {
  const bool removed = platform::DeleteFileForced(EntryPath(dir, id));
  platform::DeleteFileForced(LockPath(dir, id));
  return removed;
}

// The same submission (kind, URLs and body without its key) always gets the
// same name, so failing again adds to its entry instead of adding one.
std::string EntryId(const OutboxEntry& e) {
  std::string data = e.Kind;
  for (const std::string* part : {&e.URL, &e.BackupURL, &e.Body}) {
    data += '\0';
    data += *part;
  }
  return frame::HexText(std::string_view(platform::Sha256(data)).substr(0, kIdLength / 2));
}

// Whether `text` is stored byte for byte as element text: all of it XML can
// hold (xml::FindUnstorable), and no carriage return, which would come back
// as a line feed.
bool Storable(std::string_view text) {
  return text.find('\r') == std::string_view::npos && xml::FindUnstorable(text) == std::string_view::npos;
}

// Text for a field that is only read by people: each character that is not
// Storable becomes U+FFFD (a byte that is not UTF-8 reads as the character
// of its value, DecodeUtf8).
std::string Readable(const std::string& text) {
  if (Storable(text)) return text;
  std::string out;
  for (char32_t c : DecodeUtf8(text)) {
    const std::size_t at = out.size();
    AppendUtf8(out, c);
    // Only the character just appended is tested. If it cannot be stored, the text is cut back to
    // where that character began and U+FFFD takes its place.
    if (!Storable(std::string_view(out).substr(at))) {
      out.resize(at);
      AppendUtf8(out, 0xFFFD);
    }
  }
  return out;
}

std::string CutReply(const std::string& reply) {
  if (reply.size() <= kMaxReplyBytes) return reply;
  // Moves the cut back to the start of a UTF-8 character. If a three-byte character begins at byte
  // 4095, byte 4096 is a continuation byte, so the cut moves to 4095 and the whole character is
  // dropped.
  std::size_t end = kMaxReplyBytes;
  while (end > 0 && (static_cast<unsigned char>(reply[end]) & 0xC0) == 0x80) --end;
  return reply.substr(0, end);
}

// The outbox folder, created when missing and kept to its owner.
void PrepareFolder(const std::string& dir) { platform::CreatePrivateFolders(dir); }

void WriteEntry(const std::string& dir, const OutboxEntry& e, const std::string& key_slot) {
  // Every text is made storable first, so the writer never refuses one.
  xml::TextWriter w(/*indent=*/false, "Outbox.WriteEntry");
  w.Declaration();
  w.Open("outboxEntry");
  w.Attr("version", "1");
  w.Leaf("kind", e.Kind);
  w.Leaf("url", Readable(e.URL));
  w.Leaf("backupUrl", Readable(e.BackupURL));
  const bool as_text = Storable(e.Body);
  w.Open("body");
  if (!as_text) w.Attr("encoding", "hex");
  w.Attr("key", key_slot);
  w.Text(as_text ? e.Body : frame::HexText(e.Body));
  w.Close("body");
  w.Leaf("studentId", Readable(e.StudentID));
  w.Leaf("exerciseId", Readable(e.ExerciseID));
  w.Leaf("firstFailure", e.FirstFailure.ToText());
  w.Leaf("tries", IntText(e.Tries));
  w.Leaf("lastReply", Readable(CutReply(e.LastReply)));
  w.Leaf("lastError", Readable(e.LastError));
  w.Close("outboxEntry");
  // Its temporary file is created at 0600 and renamed into place as it is,
  // so the entry is never readable by others, even if the process is killed
  // in the middle of the write.
  const std::string path = EntryPath(dir, e.ID);
  if (auto failure =
          platform::ReplaceFile(path, w.Take(), platform::LinkRule::kFollow, /*private_file=*/true))
    RaiseRuntime(errc::kPathFileAccess, path + ": cannot be written: " + std::strerror(failure->err));
}

bool ReadEntry(const std::string& dir, const std::string& id, OutboxEntry& e, std::string& key_slot) {
  pugi::xml_document doc;
  if (!xml::ParseFile(doc, EntryPath(dir, id))) return false;
  pugi::xml_node root = xml::FirstElement(doc, "outboxEntry");
  pugi::xml_node body = xml::FirstElement(root, "body");
  if (!root || !body) return false;
  OutboxEntry read;
  read.ID = id;
  std::string first_failure, tries;
  xml::ReadText(root, "kind", read.Kind);
  xml::ReadText(root, "url", read.URL);
  xml::ReadText(root, "backupUrl", read.BackupURL);
  read.Body = xml::Text(body);
  if (std::string(body.attribute("encoding").value()) == "hex") {
    std::optional<std::string> raw = frame::HexDecode(read.Body);
    if (!raw) return false;
    read.Body = std::move(*raw);
  }
  key_slot = body.attribute("key").value();
  xml::ReadText(root, "studentId", read.StudentID);
  xml::ReadText(root, "exerciseId", read.ExerciseID);
  xml::ReadText(root, "firstFailure", first_failure);
  if (std::optional<Date> when = Date::Parse(first_failure)) read.FirstFailure = *when;
  xml::ReadText(root, "tries", tries);
  read.Tries = static_cast<int32_t>(std::strtol(tries.c_str(), nullptr, 10));
  xml::ReadText(root, "lastReply", read.LastReply);
  xml::ReadText(root, "lastError", read.LastError);
  if (read.Kind.empty()) return false;
  e = std::move(read);
  return true;
}

std::string KeyForSlot(const std::string& slot) {
  if (slot == "second") return settings::CourseSecondKey();
  if (slot == "first") return settings::CourseAccessKey();
  // Any other slot, "none" included, gives an empty key. For "none" that has no effect, since
  // RedactKey found no key field and FillKey will find none either.
  return "";
}

const char* KeySetting(const std::string& slot) {
  return slot == "second" ? "course_server.second_key" : "course_server.access_key";
}

bool CanOpen(const std::string& url) {
  const std::string lower = FoldCase(url.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// The form fields that say whose result a submission is and of what (the
// student, the exam, lesson or live exercise, the assignment and the
// course), as opposed to those that carry the result, its time or the key.
constexpr std::string_view kNamingFields[] = {"student_id",  "exam_id",       "lesson_id",
                                              "exercise_id", "assignment_id", "course_id"};

// What makes entries one submission: the kind, the main URL and the naming
// fields of the body. The course server keeps one result per submission, so
// a result delivered later supersedes every one kept before it (a live
// exercise's body differs by its report time, an exam's by its answers).
std::string SubmissionKey(const OutboxEntry& e) {
  std::string key = e.Kind;
  key += '\0';
  key += Readable(e.URL);  // as the entry file keeps it
  std::size_t start = 0;
  while (start <= e.Body.size()) {
    std::size_t end = e.Body.find('&', start);
    if (end == std::string::npos) end = e.Body.size();
    const std::string_view field = std::string_view(e.Body).substr(start, end - start);
    const std::string_view name = field.substr(0, field.find('='));
    if (name.size() < field.size() &&
        std::find(std::begin(kNamingFields), std::end(kNamingFields), name) != std::end(kNamingFields)) {
      key += '\0';
      key += field;
    }
    start = end + 1;
  }
  return key;
}

// Removes the entries of `dir` of the submission `key` but `skip`; with
// `not_after`, only those whose first failure is not later than it. An
// entry that another thread or process holds, or that cannot be read or
// locked, is left: keeping a result is the safe side.
void RemoveSameSubmission(const std::string& dir, const std::string& key, const std::string& skip,
                          const Date* not_after) noexcept {
  try {
    std::string id;
    for (const std::string& name : platform::ListFiles(dir)) {
      if (!IsEntryFile(name, kEntryExtension, id) || id == skip) continue;
      try {
        OutboxEntry other;
        std::string slot;
        if (!ReadEntry(dir, id, other, slot) || SubmissionKey(other) != key) continue;
        if (not_after && other.FirstFailure.value > not_after->value) continue;
        platform::FileLock lock(LockPath(dir, id), platform::FileLock::Mode::kTry);
        if (lock.Held()) RemoveEntry(dir, id);
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
}

// Clears what killed processes left in `dir`: temporary entry files that no
// process is writing, and lock files without an entry that no process holds.
// What cannot be cleared is left for the next send.
void Tidy(const std::string& dir) noexcept {
  try {
    platform::RemoveAbandonedSaves(dir);
    const std::vector<std::string> names = platform::ListFiles(dir);  // sorted
    std::string id;
    for (const std::string& name : names) {
      if (!IsEntryFile(name, kLockExtension, id) ||
          std::binary_search(names.begin(), names.end(), id + kEntryExtension))
        continue;
      try {
        platform::FileLock lock(LockPath(dir, id), platform::FileLock::Mode::kTry);
        // Checked again under the lock: an entry may have been written meanwhile.
        if (lock.Held() && !platform::FileExists(EntryPath(dir, id)))
          platform::DeleteFileForced(LockPath(dir, id));
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
}

// One POST of the body to an http or https URL; true on a success reply.
bool TryOnce(const std::string& url, const std::string& body, const std::string& key,
             reporting::TryOutcome& out) {
  out = {};
  try {
    platform::HttpReply reply = platform::HttpPost(url, body, {{"Content-Type", reporting::kFormType}});
    if (reporting::IsSuccessReply(reply.text)) return true;
    out.reply = reporting::HideKey(reply.text, key);
  } catch (const Error& e) {
    out.error = reporting::HideKey(e.Description(), key);
  }
  return false;
}

}  // namespace

namespace reporting {

// Empties the first field named "key" and reports which setting its value came from.
// "a=1&key=K9&b=2" becomes "a=1&key=&b=2": the field starts at 4, its value at 8, and the rest is
// taken from the '&' at 10. Without such a field the body is returned as it is, with the slot
// "none".
std::string RedactKey(const std::string& body, const std::string& access_key, std::string& key_slot) {
  // Form values never hold '&' or '=' (they are percent-encoded), so the
  // fields split at '&' and the key field is the one named "key".
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    if (body.compare(start, 4, "key=") == 0 && start + 4 <= end) {
      // When both settings hold the same key, the slot is "first".
      key_slot = !access_key.empty() && access_key == settings::CourseSecondKey() &&
                         access_key != settings::CourseAccessKey()
                     ? "second"
                     : "first";
      return body.substr(0, start + 4) + body.substr(end);
    }
    start = end + 1;
  }
  key_slot = "none";
  return body;
}

// The reverse of RedactKey, finding the field the same way: "a=1&key=&b=2" with the key K9 gives
// "a=1&key=K9&b=2". The key is encoded by FormValue, so a '&' in it cannot end the field early.
std::string FillKey(const std::string& body, const std::string& key) {
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    if (body.compare(start, 4, "key=") == 0 && start + 4 <= end)
      return body.substr(0, start + 4) + FormValue(key) + body.substr(end);
    start = end + 1;
  }
  return body;
}

FailedSubmission::FailedSubmission(const char* kind, std::string url, std::string backup_url,
                                   const std::string& body, std::string student_id, std::string exercise_id,
                                   const std::string& access_key)
    : access_key_(access_key) {
  entry_.Kind = kind;
  entry_.URL = std::move(url);
  entry_.BackupURL = std::move(backup_url);
  entry_.Body = RedactKey(body, access_key, key_slot_);
  entry_.StudentID = std::move(student_id);
  entry_.ExerciseID = std::move(exercise_id);
  entry_.ID = EntryId(entry_);
}

FailedSubmission::~FailedSubmission() = default;

void FailedSubmission::Failed(const TryOutcome& outcome) noexcept {
  if (failed_) return;
  try {
    if (!lock_) {
      dir_ = settings::OutboxDir();
      PrepareFolder(dir_);
      lock_ = std::make_unique<platform::FileLock>(LockPath(dir_, entry_.ID));
      OutboxEntry earlier;
      std::string slot;
      if (ReadEntry(dir_, entry_.ID, earlier, slot)) {
        kept_ = true;
        earlier_tries_ = earlier.Tries;
        entry_.FirstFailure = earlier.FirstFailure;
      } else {
        entry_.FirstFailure = GetClock().Now();
      }
    }
    ++tries_;
    entry_.Tries = earlier_tries_ + tries_;
    entry_.LastReply = outcome.reply;
    entry_.LastError = outcome.error;
    WriteEntry(dir_, entry_, key_slot_);
    kept_ = true;
  } catch (const std::exception& e) {
    failed_ = true;
    // A lock file does not stay behind without its entry.
    if (lock_ && !platform::FileExists(EntryPath(dir_, entry_.ID))) {
      platform::DeleteFileForced(LockPath(dir_, entry_.ID));
      lock_.reset();
    }
    std::fprintf(stderr, "quorl: the failed %s submission could not be kept in the outbox: %s\n",
                 entry_.Kind.c_str(), HideKey(e.what(), access_key_).c_str());
  }
}

void FailedSubmission::Succeeded() noexcept {
  try {
    if (lock_) {
      RemoveEntry(dir_, entry_.ID);
      kept_ = false;
    }
    RemoveSameSubmission(lock_ ? dir_ : settings::OutboxDir(), SubmissionKey(entry_), lock_ ? entry_.ID : "",
                         nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorl: the outbox could not be cleared of the delivered %s submission: %s\n",
                 entry_.Kind.c_str(), HideKey(e.what(), access_key_).c_str());
  }
}

void Delivered(const char* kind, const std::string& url, const std::string& body,
               const std::string& access_key) noexcept {
  try {
    FailedSubmission(kind, url, "", body, "", "", access_key).Succeeded();
  } catch (const std::exception&) {
    // Only its entry's name could not be formed: nothing was removed.
  }
}

}  // namespace reporting

Outbox::Outbox() : dir_(settings::OutboxDir()) {}

Outbox::Outbox(std::string dir) : dir_(std::move(dir)) {}

std::vector<OutboxEntry> Outbox::List() const {
  std::vector<OutboxEntry> entries;
  std::string id;
  for (const std::string& name : platform::ListFiles(dir_)) {
    OutboxEntry e;
    std::string slot;
    if (IsEntryFile(name, kEntryExtension, id) && ReadEntry(dir_, id, e, slot))
      entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const OutboxEntry& a, const OutboxEntry& b) {
    return a.FirstFailure.value < b.FirstFailure.value;
  });
  return entries;
}

bool Outbox::Find(const std::string& id, OutboxEntry& entry) const {
  std::string slot;
  return ValidId(id) && ReadEntry(dir_, id, entry, slot);
}

OutboxSendResult Outbox::Send(const std::string& id) {
  Tidy(dir_);
  if (!ValidId(id) || !platform::FileExists(EntryPath(dir_, id))) return OutboxSendResult::kMissing;
  platform::FileLock lock(LockPath(dir_, id), platform::FileLock::Mode::kTry);
  if (!lock.Held()) return OutboxSendResult::kBusy;
  OutboxEntry e;
  std::string slot;
  if (!ReadEntry(dir_, id, e, slot)) {
    // Sent or discarded by another process since we looked.
    if (!platform::FileExists(EntryPath(dir_, id))) platform::DeleteFileForced(LockPath(dir_, id));
    return OutboxSendResult::kMissing;
  }
  // The main URL, and a live exercise's backup URL next; one that is empty
  // or not of the web is passed over.
  std::vector<std::string> urls;
  std::string unusable;
  for (const std::string* url : {&e.URL, &e.BackupURL}) {
    if (url == &e.BackupURL && e.Kind != reporting::kLiveExerciseKind) break;
    if (CanOpen(*url)) {
      urls.push_back(*url);
    } else if (!url->empty() && unusable.empty()) {
      unusable = *url + ": not an http or https URL";
    }
  }
  if (urls.empty()) {
    e.LastError = unusable.empty() ? "no URL to send to" : unusable;
    WriteEntry(dir_, e, slot);
    return OutboxSendResult::kUndeliverable;
  }
  // A body that carried a key never goes without one.
  const std::string key = KeyForSlot(slot);
  if (slot != "none" && key.empty()) {
    e.LastError = std::string("the access key setting ") + KeySetting(slot) + " is not set";
    WriteEntry(dir_, e, slot);
    return OutboxSendResult::kNoKey;
  }
  const std::string body = reporting::FillKey(e.Body, key);
  reporting::TryOutcome outcome;
  for (const std::string& url : urls) {
    ++e.Tries;
    if (TryOnce(url, body, key, outcome)) {
      RemoveEntry(dir_, id);
      // Results of the same submission kept before this one are superseded.
      RemoveSameSubmission(dir_, SubmissionKey(e), id, &e.FirstFailure);
      return OutboxSendResult::kSent;
    }
  }
  e.LastReply = outcome.reply;
  e.LastError = outcome.error;
  WriteEntry(dir_, e, slot);
  return OutboxSendResult::kFailed;
}

OutboxSendSummary Outbox::SendAll() {
  OutboxSendSummary summary;
  for (const OutboxEntry& e : List()) {
    switch (Send(e.ID)) {
      case OutboxSendResult::kSent:
        ++summary.sent;
        break;
      case OutboxSendResult::kFailed:
        ++summary.failed;
        break;
      case OutboxSendResult::kBusy:
        ++summary.busy;
        break;
      case OutboxSendResult::kUndeliverable:
        ++summary.undeliverable;
        break;
      case OutboxSendResult::kNoKey:
        ++summary.no_key;
        break;
      case OutboxSendResult::kMissing:
        break;
    }
  }
  summary.pending = static_cast<int>(List().size());
  return summary;
}

bool Outbox::Discard(const std::string& id) {
  if (!ValidId(id) || !platform::FileExists(EntryPath(dir_, id))) return false;
  platform::FileLock lock(LockPath(dir_, id), platform::FileLock::Mode::kTry);
  if (!lock.Held()) return false;
  return RemoveEntry(dir_, id);
}

const char* OutboxSendResultText(OutboxSendResult result) {
  switch (result) {
    case OutboxSendResult::kSent:
      return "sent";
    case OutboxSendResult::kFailed:
      return "failed";
    case OutboxSendResult::kBusy:
      return "busy";
    case OutboxSendResult::kMissing:
      return "missing";
    case OutboxSendResult::kUndeliverable:
      return "undeliverable";
    case OutboxSendResult::kNoKey:
      return "key not set";
  }
  return "";
}

}  // namespace quorl

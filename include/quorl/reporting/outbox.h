// quorl::Outbox keeps every course-server submission that did not end in a
// success reply, until a later resend gets one. VellardExam, VellardLesson
// and VellardLiveEx write an entry before their Save returns false; a host
// or a scheduled job lists the entries and sends them again.
//
// An entry is one file in the outbox folder (setting outbox.dir, by default
// the folder "outbox" beside the registry store), readable by its owner only
// and written whole or not at all. It holds the target URL (and the backup
// URL of a live exercise), the body as it was sent with the value of its
// key field left out (the access key is filled in again from the settings
// when the entry is sent), the kind, the student and exercise identifiers,
// the time of the first failure, the number of tries and the last reply.
// The same submission failing again adds its tries to the entry it already
// has.
//
// A resend posts the same body bytes to the same URL (a live exercise's
// backup URL when the main one fails or is empty) and applies the same
// success test: a reply beginning with "success". A success removes the
// entry, and with it the entries of the same submission (kind, main URL,
// student, exercise, assignment and course) kept before it; a successful
// Save removes every entry of its submission, so a result is never posted
// again after a later one got through. A failure counts the try and keeps
// the entry. An entry with no http or https URL, or whose key setting is
// empty, is kept and not sent (kUndeliverable, kNoKey; LastError says why).
// A course server whose success reply was lost on the way sees the result
// twice, as with any resend.
//
// A live exercise's result has this one retry mechanism: LiveExResults::Save
// deletes the live-exercise record file once the result is delivered or
// kept here.
//
// Thread-safety: entries are locked one at a time (a lock file per entry),
// so any number of threads and processes may send from one outbox at once;
// each entry is sent by one of them at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorl/frame/date.h"
#include "quorl/frame/export.h"

namespace quorl {

struct QUORL_EXPORT OutboxEntry {
  std::string ID;         // the entry's name in the outbox
  std::string Kind;       // "exam", "lesson" or "live exercise"
  std::string URL;        // where the body is posted
  std::string BackupURL;  // a live exercise's second URL; may be empty
  std::string Body;       // the body as sent, with the key field's value empty
  std::string StudentID;
  std::string ExerciseID;  // the exam, lesson or live exercise
  Date FirstFailure;       // local time of the first failed try
  int32_t Tries = 0;       // requests made so far, none with a success reply
  std::string LastReply;   // the reply text of the last try (may be cut)
  std::string LastError;   // why the last try got no reply at all; else empty
};

enum class OutboxSendResult {
  kSent,           // a success reply: the entry is gone
  kFailed,         // no success reply: the try is counted, the entry stays
  kBusy,           // another thread or process is sending it: nothing done
  kMissing,        // no such entry (already sent or discarded)
  kUndeliverable,  // no http or https URL to send to: nothing sent, the entry stays
  kNoKey,          // the access key setting its body needs is empty: nothing sent, the entry stays
};

// What SendAll did.
struct QUORL_EXPORT OutboxSendSummary {
  int sent = 0;
  int failed = 0;
  int busy = 0;
  int undeliverable = 0;
  int no_key = 0;
  // Entries still pending after the call (failed and busy ones, and any
  // written meanwhile).
  int pending = 0;
};

class QUORL_EXPORT Outbox {
 public:
  // The outbox of the setting outbox.dir.
  Outbox();
  // The outbox in `dir`.
  explicit Outbox(std::string dir);

  const std::string& Dir() const { return dir_; }

  // The pending entries, oldest first failure first. A file that is not a
  // readable entry is skipped. Empty when the folder does not exist.
  std::vector<OutboxEntry> List() const;
  // The entry named `id`, when there is one.
  bool Find(const std::string& id, OutboxEntry& entry) const;
  // Sends one entry again. First clears what killed processes left: temporary
  // entry files nobody writes and lock files without an entry. Never raises
  // for a failed exchange; raises error 75 naming the file when the entry
  // cannot be updated.
  OutboxSendResult Send(const std::string& id);
  // Sends every pending entry once, oldest first.
  OutboxSendSummary SendAll();
  // Removes an entry without sending it. False when there is none or another
  // thread or process is sending it.
  bool Discard(const std::string& id);

 private:
  std::string dir_;
};

// Text for a send result ("sent", "failed", "busy", "missing",
// "undeliverable", "key not set").
QUORL_EXPORT const char* OutboxSendResultText(OutboxSendResult result);

}  // namespace quorl

// The outbox's files, for the three course-server classes and quorl::Outbox:
// how an entry is named, written, read and locked, and the record a Save
// keeps of its failed submission while it is still trying.
#pragma once

#include <memory>
#include <string>

#include "platform/file_lock.h"
#include "quorl/reporting/outbox.h"

namespace quorl::reporting {

inline constexpr const char* kExamKind = "exam";
inline constexpr const char* kLessonKind = "lesson";
inline constexpr const char* kLiveExerciseKind = "live exercise";

// How one try ended when it got no success reply: the reply text, or why
// there was none.
struct TryOutcome {
  std::string reply;
  std::string error;
};

// The failed submission of one Save. The first Failed() writes the entry
// (or adds to the entry of the same body left by an earlier Save) and
// takes its lock, which it holds until the object is destroyed, so that no
// resend sends it while the Save still tries; each further Failed() counts
// one more try. Succeeded() removes the entry and every other pending entry
// of the same submission (the kind, the main URL and the body's student,
// exercise, assignment and course fields), which the delivered result
// supersedes. Nothing here raises or shows a message: a Save behaves as it
// would without the outbox, and an entry that cannot be written is
// reported on standard error.
class FailedSubmission {
 public:
  FailedSubmission(const char* kind, std::string url, std::string backup_url, const std::string& body,
                   std::string student_id, std::string exercise_id, const std::string& access_key);
  ~FailedSubmission();
  FailedSubmission(const FailedSubmission&) = delete;
  FailedSubmission& operator=(const FailedSubmission&) = delete;

  void Failed(const TryOutcome& outcome) noexcept;
  void Succeeded() noexcept;
  // Whether the outbox holds this submission's entry now.
  bool Kept() const noexcept { return kept_; }

 private:
  std::string dir_;
  OutboxEntry entry_;
  std::string key_slot_;
  std::string access_key_;
  std::unique_ptr<platform::FileLock> lock_;
  int32_t earlier_tries_ = 0;
  int32_t tries_ = 0;
  bool failed_ = false;  // the lock or the first write failed: nothing more is tried
  bool kept_ = false;
};

// A submission of `body` to `url` got a success reply: the pending entries
// of the same submission go (FailedSubmission::Succeeded). Never raises.
void Delivered(const char* kind, const std::string& url, const std::string& body,
               const std::string& access_key) noexcept;

// The body with the value of its key field left out, and which access key
// it carried: "first", "second", or "none" when it has no key field.
std::string RedactKey(const std::string& body, const std::string& access_key, std::string& key_slot);
// The body with `key` (percent-encoded as a form value) as its key field's value.
std::string FillKey(const std::string& body, const std::string& key);

}  // namespace quorl::reporting

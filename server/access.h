// Who may make which request of the object server. With an accounts file,
// a login key is issued only to a request carrying an account's HTTP Basic
// credentials, the key carries that account's role, and every other page
// needs a valid key whose role allows the request. The rule table:
//
//   request                                     player   staff   admin
//   load a document, list documents               yes      yes     yes
//   load an exam summary, a results page           -       yes     yes
//   save or delete a student-owned document       yes      yes     yes
//     (an exam attempt, a student's lesson copy,
//      a live-exercise record)
//   save a roster                              adds only   yes     yes
//   save or delete any other document,             -       yes     yes
//     delete a student from a roster
//
// "adds only": the saved roster holds every stored student unchanged and in
// order, the root's other content unchanged (its student-ID counter may only
// grow), and new students after them: what a sign-up through AddStudent
// sends. The save must be conditional (If-Match) on the version compared
// with (428 without one, 412 for another), so that the page's conditional
// write stores it only over that same roster. A refusal is 403 with a text
// naming the role and the request.
//
// Failed logins are counted per client address and per account over a
// sliding minute; past the limit the key page answers 429 with Retry-After
// until the oldest failure leaves the window.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "server/accounts.h"
#include "server/object_server.h"
#include "server/storage.h"

namespace quorl::server {

class ObjectStorage;

// What a request asks to do, for the rule table.
enum class Operation { kLoad, kList, kSave, kDelete, kSummary };

// The kinds of document the rule table tells apart.
enum class DocumentKind {
  kStudentOwned,  // an exam attempt, a student's lesson copy, a live-exercise record
  kRoster,        // a `students` document
  kStudentEntry,  // a student of a roster (the delete of ObjName Student)
  kOther,
};

// How the table answers a role's request.
enum class Permission { kAllow, kDeny, kRosterAddsOnly };

// The rule table above, in one place.
Permission Allowed(Role role, Operation operation, DocumentKind kind);

// Whether `stored` -> `saved` only appends students (the rule for players).
// Both are roster texts; a stored text that is no roster allows nothing.
bool OnlyAddsStudents(const std::string& stored, const std::string& saved);

// The failed logins of the last `window_seconds`, per client address and per
// account name. Times come from the library's steady clock.
class FailedLogins {
 public:
  FailedLogins(std::size_t limit, double window_seconds) : limit_(limit), window_(window_seconds) {}
  // Seconds until `address` or `account` may try again (at least 1), or
  // nothing when both may try now.
  std::optional<int> RetryAfter(const std::string& address, const std::string& account);
  void Record(const std::string& address, const std::string& account);
  // Counts the failures in `shared` instead of this server's memory.
  void Share(SharedLogins* shared) { shared_ = shared; }

 private:
  // Drops the failures older than the window. Holds mu_.
  void Expire(double now);
  std::optional<int> Wait(const std::deque<double>& times, double now) const;

  const std::size_t limit_;
  const double window_;
  SharedLogins* shared_ = nullptr;
  std::mutex mu_;
  std::map<std::string, std::deque<double>> by_address_, by_account_;
};

// The user and password of an "Authorization: Basic ..." header value, or
// nothing when it is none or cannot be decoded.
std::optional<std::pair<std::string, std::string>> BasicCredentials(const std::string& header);

}  // namespace quorl::server

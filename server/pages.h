// What the object server's page files share: the storage of documents
// (storage.h: the pages reach documents through it alone), the issued login
// keys, and small helpers for reading a request and writing a reply. Each group of pages lives in a file of
// its own (object_pages.cc, login_pages.cc, ...) and is installed by one Add...Pages function that the server
// calls when it is made; a new group adds its function here and its call in the ObjectServer constructor.
//
// Thread-safety: the storage and LoginKeys may be used from any thread; page
// handlers run concurrently on the server's threads.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "server/access.h"
#include "server/accounts.h"
#include "server/object_server.h"
#include "server/storage.h"

namespace quorl::server {

// A reply of `status` with `text`.
inline ScriptedReply Message(int status, std::string text) { return ScriptedReply{std::move(text), status}; }

// The first decoded value of query parameter `name`, or "".
std::string FirstParam(const std::multimap<std::string, std::string>& params, const std::string& name);
std::string FirstParam(const PageRequest& req, const std::string& name);

// A text as it may appear in a reply or a log line: control bytes shown as '?'.
std::string Printable(std::string text);

// The strong entity tag of a stored version, as a load reply's ETag
// carries it: the version in double quotes.
std::string EntityTag(const std::string& version);
// What the request's If-Match headers expect of the stored document:
// unconditional without one, any stored version for "*", otherwise the
// versions of the strong entity tags listed (a weak tag matches nothing,
// as strong comparison asks). Nothing when a header is no list of entity
// tags.
std::optional<ExpectedVersion> ExpectedOf(const PageRequest& req);
// The reply to a request whose If-Match header cannot be read (400).
ScriptedReply UnreadableIfMatch();
// The reply to a conditional request whose document is not at a version it
// names (412): `what` ("Not saved", "Not deleted") and the document.
ScriptedReply PreconditionFailed(const std::string& what, const std::string& name);

// Whether the pages take `name` as a FileName: a valid name that is none of
// the storage's own files.
bool IsUsableName(const ObjectStorage& storage, const std::string& name);

// Whom a login key was issued to: an account and its role, or nobody in
// particular when the server keeps no accounts.
struct KeyHolder {
  std::string account;
  std::optional<Role> role;
};

// The login keys this server issued, and the check of a login pair. A key is
// valid for `lifetime_seconds` after it was issued (on the library's steady
// clock); at most `max_keys` are kept, the oldest dropped first.
class LoginKeys {
 public:
  LoginKeys(double lifetime_seconds, std::size_t max_keys);
  // A fresh key (32 hex digits: 128 bits from the system's random
  // generator), remembered as issued to `holder`.
  std::string Issue(const KeyHolder& holder = {});
  // The holder of `key` when it was issued here, has not expired and `value`
  // is its digest; nothing otherwise.
  std::optional<KeyHolder> Holder(const std::string& key, const std::string& value) const;
  bool IsValidPair(const std::string& key, const std::string& value) const {
    return Holder(key, value).has_value();
  }
  // How many keys are held.
  std::size_t Size() const;
  // Keeps the keys in `shared` instead of this server's memory.
  void Share(SharedLogins* shared) { shared_ = shared; }

 private:
  struct Issued {
    double when;
    KeyHolder holder;
  };
  // Forgets the keys issued before `now - lifetime`. Holds mu_.
  void DropExpired(double now);

  const double lifetime_;
  const std::size_t max_keys_;
  SharedLogins* shared_ = nullptr;
  mutable std::mutex mu_;
  std::map<std::string, Issued> issued_;                       // key -> when and to whom
  std::deque<std::map<std::string, Issued>::iterator> order_;  // oldest first
};

// The accounts file the server reads, read again when it changes on disk
// (so that `quorl account` takes effect without a restart). A file that
// turns unreadable, malformed or readable by others keeps the accounts last
// read, and says why once in the log.
class AccountsFile {
 public:
  // Throws std::runtime_error when the file cannot be used at start.
  explicit AccountsFile(std::string path);
  std::shared_ptr<const Accounts> Current();
  const std::string& Path() const { return path_; }

 private:
  const std::string path_;
  std::mutex mu_;
  std::shared_ptr<const Accounts> accounts_;
  struct timespec changed_ {};
  long long size_ = -1, inode_ = -1;
};

// What page handlers reach beyond their request.
struct PageContext {
  PageContext(std::shared_ptr<ObjectStorage> storage_in, double key_lifetime_seconds, std::size_t max_keys)
      : storage(std::move(storage_in)), logins(key_lifetime_seconds, max_keys) {
    if (storage) {
      logins.Share(storage->Logins());
      failed_logins.Share(storage->Logins());
    }
  }
  std::shared_ptr<ObjectStorage> storage;
  LoginKeys logins;
  // Null: no accounts; keys are issued to anyone and carry no role.
  std::shared_ptr<AccountsFile> accounts;
  // Failed logins: 10 a minute per client address and per account.
  FailedLogins failed_logins{10, 60.0};
};

// The check made before every page: with require_login or accounts, a page
// other than the two login pages needs a valid login pair, and with accounts
// the role of the key's account must allow the request (access.h). A reply
// to send instead of the page's, or nothing when the page may run.
std::optional<ScriptedReply> CheckAccess(PageContext& context, const PageRequest& req, bool require_login);

// The account whose HTTP Basic credentials `req` carries, checked against
// the accounts file under the failed-login limit: its holder, or the reply
// to send instead: 429 with Retry-After past the limit, 401 with a
// challenge without credentials (`missing` says what to send) or with wrong
// ones (counted as a failure). REQUIRES: context.accounts. Throws
// StorageUnavailable when the shared login state cannot be reached.
std::variant<KeyHolder, ScriptedReply> AccountOf(PageContext& context, const PageRequest& req,
                                                 const std::string& missing);

// LoadLorvixObject.asp, SaveLorvixObject.asp, DeleteLorvixObject.asp.
void AddObjectPages(ObjectServer& server, PageContext& context);
// LoginKey.asp and Login.asp.
void AddLoginPages(ObjectServer& server, PageContext& context);
// GetTitleFileNames.asp (listing_pages.cc).
void AddListingPages(ObjectServer& server, PageContext& context);
// The file-name tests of the lesson listings (lesson_pages.cc): lesson files
// of the request's LessonType (All when absent; raises the conversion error
// when it is no number), and lesson menu files.
std::function<bool(const std::string&)> LessonFileTest(const std::multimap<std::string, std::string>& params);
bool LessonMenuFileTest(const std::string& name);
// The instructor's results pages, the section "results/"
// (results_pages.cc).
void AddResultsPages(ObjectServer& server, PageContext& context);
// The load of ObjName ExamSummary: a summary built over the stored attempts.
ScriptedReply ExamSummaryLoad(ObjectStorage& storage, const PageRequest& req);

// The roster edits behind the object pages (ObjName Students and Student).
// The stored roster `text` (document `name`) holding only the students whose
// classRef, sectionRef and id match every non-empty filter value.
ScriptedReply FilteredRoster(const std::string& name, const std::string& text, const PageRequest& req);
// Whether the load request asks for a filtered roster.
bool WantsFilteredRoster(const PageRequest& req);
// Removes the students whose id equals the request's StudentID from roster
// `name` and stores it back, when `expected` admits the stored version.
ScriptedReply DeleteStudent(ObjectStorage& storage, const std::string& name, const PageRequest& req,
                            const ExpectedVersion& expected);

}  // namespace quorl::server

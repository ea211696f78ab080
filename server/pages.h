// What the object server's page files share: the storage of documents
// (storage.h: the pages reach documents through it alone), the issued login
// keys, and small helpers for reading a request and writing a reply. Each group of pages lives in a file of its own (object_pages.cc,
// login_pages.cc, ...) and is installed by one Add...Pages function that the
// server calls when it is made; a new group adds its function here and its
// call in the ObjectServer constructor.
//
// Thread-safety: the storage and LoginKeys may be used from any thread; page
// handlers run concurrently on the server's threads.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "server/object_server.h"
#include "server/storage.h"

namespace quorl::server {

// A reply of `status` with `text`.
inline ScriptedReply Message(int status, std::string text) { return ScriptedReply{std::move(text), status}; }

// The first decoded value of query parameter `name`, or "".
std::string FirstParam(const PageRequest& req, const std::string& name);

// A name as it may appear in a reply text: control bytes shown as '?'.
std::string Printable(const std::string& name);

// Whether the pages take `name` as a FileName: a valid name that is none of
// the storage's own files.
bool IsUsableName(const ObjectStorage& storage, const std::string& name);

// The login keys this server issued, and the check of a login pair. A key is
// valid for `lifetime_seconds` after it was issued (on the library's steady
// clock); at most `max_keys` are kept, the oldest dropped first.
class LoginKeys {
 public:
  LoginKeys(double lifetime_seconds, std::size_t max_keys);
  // A fresh key (16 hex digits), remembered as issued.
  std::string Issue();
  // True when `key` was issued here, has not expired and `value` is its
  // digest.
  bool IsValidPair(const std::string& key, const std::string& value) const;
  // How many keys are held.
  std::size_t Size() const;

 private:
  // Forgets the keys issued before `now - lifetime`. Holds mu_.
  void DropExpired(double now);

  const double lifetime_;
  const std::size_t max_keys_;
  mutable std::mutex mu_;
  std::map<std::string, double> issued_;         // key -> when issued
  std::deque<std::map<std::string, double>::iterator> order_;  // oldest first
  std::mt19937_64 random_{std::random_device{}()};
};

// What page handlers reach beyond their request.
struct PageContext {
  PageContext(std::shared_ptr<ObjectStorage> storage_in, double key_lifetime_seconds, std::size_t max_keys)
      : storage(std::move(storage_in)), logins(key_lifetime_seconds, max_keys) {}
  std::shared_ptr<ObjectStorage> storage;
  LoginKeys logins;
};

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
// The load of ObjName ExamSummary: a summary built over the stored attempts.
ScriptedReply ExamSummaryLoad(ObjectStorage& storage, const PageRequest& req);

// The roster edits behind the object pages (ObjName Students and Student).
// The stored roster `text` (document `name`) holding only the students whose
// classRef, sectionRef and id match every non-empty filter value.
ScriptedReply FilteredRoster(const std::string& name, const std::string& text, const PageRequest& req);
// Whether the load request asks for a filtered roster.
bool WantsFilteredRoster(const PageRequest& req);
// Removes the students whose id equals the request's StudentID from roster
// `name` and stores it back.
ScriptedReply DeleteStudent(ObjectStorage& storage, const std::string& name, const PageRequest& req);

}  // namespace quorl::server

// Where the object server keeps its documents: one small interface that
// every page goes through, so the pages never touch a file system and a store
// of another kind (a database) can be added without changing them.
//
// A document is found by its FileName alone: ObjName is passed along as the
// client named the document's class ("Exam", "Students", ...), but the
// library does not always load a document under the ObjName it was saved
// with (a listing loads an attempt as "Exam", a lesson menu's load names its
// Type), so a store may use it to arrange documents, never to tell two
// documents of one FileName apart.
//
// FolderStorage (folder_storage.h) is the store of a data folder.
//
// Thread-safety: the server calls every method from many threads at once; an
// implementation must allow that.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorl::server {

// How a storage call ended.
enum class StorageStatus {
  kDone,
  kNotFound,  // no such document: nothing was read, changed or deleted
  kBusy,      // the document is held by someone else for too long; nothing changed
  kFailed,    // it could not be done; nothing changed
  kChanged,   // the stored version is not one the call expected; nothing changed
};

// Versions. Every stored document has a version: an opaque text of the
// characters allowed inside an HTTP entity tag (letters, digits, '-', '.',
// '_'), which changes whenever the stored text changes and names one stored
// text only (the folder store takes a digest of the bytes; a database may
// keep a version column). A document that is not stored has the version
// kAbsentVersion, which no stored document ever has. The pages send the
// version as the strong ETag of a load reply and compare a save's or
// delete's If-Match with it.
inline constexpr const char* kAbsentVersion = "absent";

// What a save or delete expects of the stored document before it changes
// it, as an If-Match header says: nothing (the call is unconditional), a
// stored document of any version ("*"), or one of the listed versions
// (kAbsentVersion among them: also no document at all).
class ExpectedVersion {
 public:
  static ExpectedVersion Unconditional() { return ExpectedVersion(); }
  static ExpectedVersion AnyStored() {
    ExpectedVersion e;
    e.conditional_ = true;
    e.any_ = true;
    return e;
  }
  static ExpectedVersion OneOf(std::vector<std::string> versions) {
    ExpectedVersion e;
    e.conditional_ = true;
    e.versions_ = std::move(versions);
    return e;
  }
  bool conditional() const { return conditional_; }
  // Whether a document whose current version is `current` (kAbsentVersion
  // when it is not stored) may be changed.
  bool Admits(const std::string& current) const;

 private:
  bool conditional_ = false;
  bool any_ = false;
  std::vector<std::string> versions_;
};

struct StorageResult {
  StorageStatus status = StorageStatus::kDone;
  // Load: the document's text. kBusy and kFailed: the reason, in words for
  // the client ("No space left on device"), or empty when there is none.
  std::string text;
  // Load: the version of the text read (kAbsentVersion with kNotFound).
  // Store and a roster change that wrote: the version now stored. Empty
  // otherwise.
  std::string version;

  bool done() const { return status == StorageStatus::kDone; }
  static StorageResult Done(std::string text = "", std::string version = "") {
    return {StorageStatus::kDone, std::move(text), std::move(version)};
  }
  static StorageResult NotFound() { return {StorageStatus::kNotFound, "", kAbsentVersion}; }
  static StorageResult Failed(std::string reason) { return {StorageStatus::kFailed, std::move(reason), ""}; }
  static StorageResult Busy(std::string reason) { return {StorageStatus::kBusy, std::move(reason), ""}; }
  static StorageResult Changed() { return {StorageStatus::kChanged, "", ""}; }
};

// The documents one listing looks at.
struct ListQuery {
  std::string obj_name;       // the listing's ObjName ("ExamList", "Lesson", ...)
  std::string load_obj_name;  // the ObjName its documents are loaded under ("Exam", "Lesson", "")
  // The file-name test of the listed kind (the library's own name rules).
  std::function<bool(const std::string& name)> accepts;
};

// A listed document: its FileName and the text of its root's `title` child.
struct TitledName {
  std::string name;
  std::string title;
};

// What listings read of a document: its root element's name and the text of
// the root's `title` child (none when it has no such child).
struct DocumentIndex {
  std::string root;
  std::optional<std::string> title;
};
// The index of `text`; nothing when it is no well-formed XML.
std::optional<DocumentIndex> IndexDocument(const std::string& text);

// What a roster change makes of the stored roster: the text to store, or
// nothing to leave it as it is.
using RosterChange = std::function<std::optional<std::string>(const std::string& stored)>;

// The login state of a store that several servers share: the keys issued
// and the failed logins, so that a key issued by one server is taken by
// every other and a client cannot spread its guesses over them. Each call
// throws StorageUnavailable when the store cannot be reached.
class SharedLogins {
 public:
  virtual ~SharedLogins() = default;
  // Remembers `key` as issued now to `account` with `role` (both may be
  // empty); false when the key is already taken. Keys older than
  // `lifetime_seconds` may be forgotten.
  virtual bool AddKey(const std::string& key, const std::string& account, const std::string& role,
                      double lifetime_seconds) = 0;
  // The account and role of `key` when it was issued less than
  // `lifetime_seconds` ago.
  virtual std::optional<std::pair<std::string, std::string>> FindKey(const std::string& key,
                                                                     double lifetime_seconds) = 0;
  // The failures of each subject within the last `window_seconds`: their
  // count and the seconds since the `limit`-th newest (what a wait is
  // reckoned from).
  struct Failures {
    std::size_t count = 0;
    double age_of_limit = 0;
  };
  virtual Failures CountFailures(const std::string& subject, std::size_t limit, double window_seconds) = 0;
  virtual void RecordFailure(const std::string& subject) = 0;
};

// A store that could not be reached for the login state.
class StorageUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ObjectStorage {
 public:
  virtual ~ObjectStorage() = default;

  // The login state this store shares between servers, or null when each
  // server keeps its own (the folder store).
  virtual SharedLogins* Logins() { return nullptr; }

  // A FileName any store takes: not empty, at most 255 bytes, not "." or
  // "..", no '/', '\' or NUL. The pages refuse every other name (400)
  // before a store sees it.
  static bool IsValidName(const std::string& name);

  // The names the folder store keeps for its own files: its saves'
  // temporary files and the rosters' lock files ("*.lock"). Every store
  // reserves them (IsReserved), so that a client meets the same refusals
  // whichever store serves it and every document of one store can be
  // copied into another.
  static bool IsFolderOwnName(const std::string& name);
  // The names of the temporary files of older saves (".saving.<n>.<hex>",
  // "<target>.tmp-XXXXXX"), which no store lists; a client may still name
  // them.
  static bool IsUnlistedName(const std::string& name);

  // The version the folder store gives a stored text: the hex digits of
  // its SHA-256 digest. Other stores may use it too.
  static std::string DigestVersion(const std::string& text);

  // The folder that holds the documents, for a store that keeps them in
  // one (the folder store); empty for any other store.
  virtual const std::filesystem::path& Root() const;

  // Whether `name` is one of the store's own files (a save in progress, a
  // lock): never loaded, stored, deleted or listed. The pages refuse it as
  // they refuse an invalid name.
  virtual bool IsReserved(const std::string& name) const = 0;

  // The text of document `name` and its version: kDone with both,
  // kNotFound, or kFailed.
  virtual StorageResult Load(const std::string& obj_name, const std::string& name) = 0;

  // Replaces (or creates) document `name` with `text` in one step: a reader
  // sees the old document or the new one, never part of one, and a failure
  // leaves the old one as it was. When `expected` is conditional, the
  // comparison of the stored version with it and the replacement are one
  // step against every other save, delete and roster change of the
  // document: kChanged, storing nothing, when it does not admit the stored
  // version. kDone (with the new version) or kFailed.
  virtual StorageResult Store(const std::string& obj_name, const std::string& name, const std::string& text,
                              const ExpectedVersion& expected) = 0;

  // Deletes document `name`: kDone, kNotFound, kChanged (as for Store) or
  // kFailed.
  virtual StorageResult Delete(const std::string& obj_name, const std::string& name,
                               const ExpectedVersion& expected) = 0;

  // The names of the stored documents that `query` accepts, sorted by name;
  // never a reserved name.
  virtual std::vector<std::string> ListNames(const ListQuery& query) = 0;

  // The names and titles of the stored documents that `query` accepts,
  // sorted by name, leaving out documents that are no well-formed XML or
  // whose root has no `title` child. The default loads each listed document;
  // a store that keeps titles apart may answer from them.
  virtual std::vector<TitledName> ListTitles(const ListQuery& query);

  // A roster (a `students` document) stored whole, as the only writer of the
  // rosters among the library's processes while it writes, the version
  // compared with `expected` as Store does within the same hold: kDone
  // (with the new version), kBusy, kChanged or kFailed.
  virtual StorageResult StoreRoster(const std::string& name, const std::string& text,
                                    const ExpectedVersion& expected) = 0;

  // A read-change-write of roster `name`, held against every other writer of
  // it (the pages' saves and changes, and the library's own roster saves and
  // changes, in any process) from the read to the write. `change` runs once,
  // with the stored text. kNotFound when there is no roster, kBusy when it
  // could not be had in time, kFailed when it could not be read or written;
  // otherwise kDone (also when `change` left it as it was). With a
  // conditional `expected` the stored version is compared first, within
  // the hold: kChanged, and `change` does not run, when it is not admitted.
  virtual StorageResult ChangeRoster(const std::string& name, const RosterChange& change,
                                     const ExpectedVersion& expected) = 0;
};

}  // namespace quorl::server

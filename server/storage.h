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
#include <string>
#include <vector>

namespace quorl::server {

// How a storage call ended.
enum class StorageStatus {
  kDone,
  kNotFound,  // no such document: nothing was read, changed or deleted
  kBusy,      // the document is held by someone else for too long; nothing changed
  kFailed,    // it could not be done; nothing changed
};

struct StorageResult {
  StorageStatus status = StorageStatus::kDone;
  // Load: the document's text. kBusy and kFailed: the reason, in words for
  // the client ("No space left on device"), or empty when there is none.
  std::string text;

  bool done() const { return status == StorageStatus::kDone; }
  static StorageResult Done(std::string text = "") { return {StorageStatus::kDone, std::move(text)}; }
  static StorageResult NotFound() { return {StorageStatus::kNotFound, ""}; }
  static StorageResult Failed(std::string reason) { return {StorageStatus::kFailed, std::move(reason)}; }
  static StorageResult Busy(std::string reason) { return {StorageStatus::kBusy, std::move(reason)}; }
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

// What a roster change makes of the stored roster: the text to store, or
// nothing to leave it as it is.
using RosterChange = std::function<std::optional<std::string>(const std::string& stored)>;

class ObjectStorage {
 public:
  virtual ~ObjectStorage() = default;

  // A FileName any store takes: not empty, not "." or "..", no '/', '\' or
  // NUL. The pages refuse every other name before a store sees it.
  static bool IsValidName(const std::string& name);

  // The folder that holds the documents, for a store that keeps them in
  // one (the folder store); empty for any other store.
  virtual const std::filesystem::path& Root() const;

  // Whether `name` is one of the store's own files (a save in progress, a
  // lock): never loaded, stored, deleted or listed. The pages refuse it as
  // they refuse an invalid name.
  virtual bool IsReserved(const std::string& name) const = 0;

  // The text of document `name`: kDone with the text, kNotFound, or kFailed.
  virtual StorageResult Load(const std::string& obj_name, const std::string& name) = 0;

  // Replaces (or creates) document `name` with `text` in one step: a reader
  // sees the old document or the new one, never part of one, and a failure
  // leaves the old one as it was. kDone or kFailed.
  virtual StorageResult Store(const std::string& obj_name, const std::string& name, const std::string& text) = 0;

  // Deletes document `name`: kDone, kNotFound or kFailed.
  virtual StorageResult Delete(const std::string& obj_name, const std::string& name) = 0;

  // The names of the stored documents that `query` accepts, sorted by name;
  // never a reserved name.
  virtual std::vector<std::string> ListNames(const ListQuery& query) = 0;

  // The names and titles of the stored documents that `query` accepts,
  // sorted by name, leaving out documents that are no well-formed XML or
  // whose root has no `title` child. The default loads each listed document;
  // a store that keeps titles apart may answer from them.
  virtual std::vector<TitledName> ListTitles(const ListQuery& query);

  // A roster (a `students` document) stored whole, as the only writer of the
  // rosters among the library's processes while it writes: kDone, kBusy or
  // kFailed.
  virtual StorageResult StoreRoster(const std::string& name, const std::string& text) = 0;

  // A read-change-write of roster `name`, held against every other writer of
  // it (the pages' saves and changes, and the library's own roster saves and
  // changes, in any process) from the read to the write. `change` runs once,
  // with the stored text. kNotFound when there is no roster, kBusy when it
  // could not be had in time, kFailed when it could not be read or written;
  // otherwise kDone (also when `change` left it as it was).
  virtual StorageResult ChangeRoster(const std::string& name, const RosterChange& change) = 0;
};

}  // namespace quorl::server

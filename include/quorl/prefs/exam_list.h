// quorl::ExamList is a titled selection of exams handed out together under
// one preference set. Its document (root `examList`, stored under a name
// ending in `_qvxl.xml`) names the exams by file name only; Load looks each
// one up in a list of directories and keeps a TitleFilename (title, file
// name, the directory it was found in) per exam it found.
//
// Thread-safety: an object is used by one thread.
#pragma once

#include <memory>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"
#include "quorl/prefs/preferences.h"
#include "quorl/store/title_filename.h"

namespace quorl {

class QUORL_EXPORT ExamList : public Object {
 public:
  const char* ClassName() const override { return "ExamList"; }

  std::string Title;
  // The exams found at load time, in document order, each under the key
  // equal to its title (case ignored). Created on first use; never null.
  std::shared_ptr<TitleFilenameCollection> Exams();
  void SetExams(std::shared_ptr<TitleFilenameCollection> value);
  // The list's preference set. Created on first use; never null.
  std::shared_ptr<Preferences> Prefs();
  void SetPrefs(std::shared_ptr<Preferences> value);
  // The file name of the last loaded document, without directory.
  std::string ExamListFilename;

  // The exam lists of Directory: locally every file whose name ends in
  // `_qvxl.xml` (case-sensitive), read for its title in name order; on the
  // object server the listing page with ObjName "ExamList" (short form),
  // each record's Directory being the server base. A missing folder gives
  // an empty collection. Raises object not set (91) for a local file
  // without `title`, input past end (62) for a reply whose last record is
  // cut short, and what a request that cannot be carried out raises.
  std::shared_ptr<TitleFilenameCollection> GetExamLists(const std::string& Directory);

  // Fetches the document (ObjName "ExamList", short form, or a local file).
  // False, nothing changed, when it did not load. Otherwise reads the title
  // and the preferences, looks every `examFile` up in `directoryList` (a text
  // of directories separated by ';', each made to end in '/'; the first
  // directory holding a readable document wins; a file found nowhere is left
  // out), adds the records to Exams (not emptied first) and sets
  // ExamListFilename; true. Raises object not set (91) when `title` or
  // `pref` is missing, 457 when two exams have the same title, and what
  // TitleFilename.LoadValues raises; records added before stay.
  bool Load(const std::string& filename, const Variant& directoryList);
  // Writes the `examList` document: title, preferences, one `examFile` per
  // record of Exams. True, also when the server answered with a message
  // (which is shown). Raises when the request or the write fails.
  bool Save(const std::string& filename);
  // The delete request (ObjName "ExamList", short form; true when the reply
  // is empty) or a forced local delete (true when deleted; never raises).
  bool Delete(const std::string& filename);

  // Prefs()->CheckPassword(password).
  bool CheckPassword(const std::string& password);
  // Prefs()->SetPassword(password).
  void SetPassword(const std::string& password);
  // Prefs becomes `thePrefs` itself (shared, not copied), or a new set when
  // it is null; that set's Inherited is then cleared.
  void SetPreferences(std::shared_ptr<Preferences> thePrefs);

 private:
  std::shared_ptr<TitleFilenameCollection> Exams_;
  std::shared_ptr<Preferences> Prefs_;
};

}  // namespace quorl

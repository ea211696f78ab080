// quorl::TitleFilename is one record of a title listing: the title of a
// stored object, its file name and the directory it was listed from. The
// listings (ExamList.GetExamLists, Exam.GetExams, the lesson and menu
// listings) return collections of these, made either by reading each file's
// `title` element in a local folder or from the object server's listing
// page, without loading the objects themselves.
//
// Thread-safety: a plain value record; an object is used by one thread.
#pragma once

#include <memory>
#include <string>

#include "quorl/frame/class_table.h"
#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT TitleFilename : public Object {
 public:
  const char* ClassName() const override { return "TitleFilename"; }

  std::string Title;
  std::string filename;   // the file name, without directory
  std::string Directory;  // where it was listed from
  // The kind of lesson object; a plain field that no method of this class
  // sets (0 until the host sets it).
  LessonObjTypes LessonObjType = static_cast<LessonObjTypes>(0);

  // Sets Title, Directory and filename. Always true.
  bool SetValues(const std::string& pTitle, const std::string& pDirectory, const std::string& pFilename);

  // Reads the title of one stored object. For an object URL `pDirectory`,
  // the load request goes to its server base with ObjName `pObjName` and
  // FileName `pFilename` (full form: the directory's query part, then the
  // validation string); otherwise the local file `pDirectory` + `pFilename`
  // is read, joined as they are (no separator is inserted, so pass a
  // directory that ends in one). When the document loaded, Title becomes the
  // text of the root's `title` child and Directory and filename the
  // arguments; true. False when it did not load, the record unchanged.
  // Raises object not set (91), naming the file, when the document has no
  // `title` child, and what a request that cannot be carried out raises.
  bool LoadValues(const std::string& pDirectory, const std::string& pFilename,
                  const std::string& pObjName = "Exam");
};

using TitleFilenameCollection = Collection<std::shared_ptr<TitleFilename>>;

}  // namespace quorl

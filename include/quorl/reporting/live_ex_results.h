// quorl::LiveExResults holds one student's results of one live exercise (an
// exercise whose items the host scores one by one), stored as a
// `liveResults` document locally or on the object server (ObjName
// "LiveExResults", short form). quorl::LiveExScore is the result of one item.
//
// A pending course-server record for the exercise (a VellardLiveEx
// document) may lie in the results folder named by the registry value
// resultsDir (HKEY_LOCAL_MACHINE, key Software\Tessaline\Lorvix\Morva), as
// <resultsDir>/VellardLiveEx_<ExamID>.xml. Save then sends the score to the
// course server instead of writing the results file, and the record is
// deleted only once the course server has accepted it.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "quorl/frame/collection.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/reporting/vellard_live_ex.h"

namespace quorl {

class QUORL_EXPORT LiveExScore : public Object {
 public:
  const char* ClassName() const override { return "LiveExScore"; }

  std::string ID;      // the item's number, as decimal text
  std::string ExamID;  // the exercise the item belongs to
  bool Correct = false;
  int16_t Attempts = 0;

  // A new score with the same fields.
  std::shared_ptr<LiveExScore> Clone() const;
};

class QUORL_EXPORT LiveExResults : public Object {
 public:
  using ScoreList = Collection<std::shared_ptr<LiveExScore>>;

  const char* ClassName() const override { return "LiveExResults"; }

  // The item results in document order, keyed by ID (case ignored). Created
  // on first use; never null.
  std::shared_ptr<ScoreList> Scores();
  void SetScores(std::shared_ptr<ScoreList> value);

  std::string Title;
  std::string ExamID;
  std::string CompletionDate;  // stored as text
  std::string ExamFileName;    // derived by LoadFromXMLNode
  std::string StudentID;
  // The file-name argument of the last Load whose document parsed.
  std::string origFilename;

  // Fetches and reads the document; false (nothing changed) when it does not
  // parse. Otherwise remembers the name in origFilename. Raises when the
  // request cannot be carried out.
  bool Load(const std::string& filename);
  // Reads the root's ID and completionDate and the title and studentID
  // elements, then adds a score per `score` element (an item number already
  // held drops the later item; an attribute that does not convert is left at
  // its default). Scores is not emptied first. Sets ExamFileName. True.
  bool LoadFromXMLNode(pugi::xml_node examNode, const std::string& filename);
  // When a course-server record for the exercise is pending: computes the
  // score first (an exercise without items raises division by zero (11) and
  // the record stays), submits it, deletes the record only when the course
  // server accepted it, and returns false without writing anything. Otherwise
  // writes the results document: for an object URL a non-empty reply is shown
  // ("Vellard server repored an error: ...") and the result is false.
  // Afterwards, when the document was stored, deleteOldIfChanged is true and
  // origFilename names another document, that document is deleted.
  bool Save(const std::string& filename, bool deleteOldIfChanged = false);
  // Loads and consumes the pending record: when resultsDir is set and the
  // record loads, the record file is deleted and the record returned;
  // otherwise null (a record that does not load stays).
  std::shared_ptr<VellardLiveEx> GetVellardLiveEx();
  // Writes the root's attributes, title, studentID and the scores. True.
  // Raises object not set (91) when a score is nothing; `resultsNode` is
  // then as it was.
  bool SaveToXMLNode(pugi::xml_node resultsNode);
  // The percentage of correct items. Raises division by zero (11) when there
  // are no items.
  double CalcScore();
  // Deletes the document: the delete request (true when the reply is empty)
  // or a local delete (true when the file was deleted).
  bool Delete(const std::string& filename);

 private:
  // The record file of the exercise, or empty when resultsDir is not set or
  // ExamID could leave the folder.
  std::string RecordPath();
  // The loaded record, or null; the file is left in place.
  std::shared_ptr<VellardLiveEx> LoadRecord(const std::string& path);

  std::shared_ptr<ScoreList> Scores_;
};

}  // namespace quorl

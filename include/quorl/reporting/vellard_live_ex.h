// quorl::VellardLiveEx is the course-server record of one live exercise
// taken by one student, and sends its score to the course server. Its
// document has the root KORUN_INPUTS with SUBMIT_HOST_V3,
// SUBMIT_HOST_V3_BACKUP and liveExercise (id, courseId, studentId,
// assignmentId, score). Save("") insists: up to five tries, to SubmitHost
// (tries 1, 2 and 4) and SubmitBackupHost (3 and 5), telling the student
// between tries and waiting ten seconds on the clock in force while the
// host's event pump runs (SetEventPump).
//
// The access key is chosen and hidden as for VellardExam; form values are
// percent-encoded only where they hold '&', '=', '+', '%', '#' or a control
// character.
//
// A submission that ends without a success reply is kept in the outbox
// (Outbox) from its first failed try; a later try's success removes it and
// every entry of the same submission kept before.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT VellardLiveEx : public Object {
 public:
  const char* ClassName() const override { return "VellardLiveEx"; }

  std::string CourseID;
  std::string ExamID;  // the live exercise
  std::string assignmentID;
  std::string courseName;  // not part of the document
  double Score = 0;        // a percentage
  // When the exercise was completed (a date text); not part of the
  // document, used for the submission's date and time.
  std::string CompletionDate;
  std::string SubmitHost;
  std::string SubmitBackupHost;
  std::string StudentID;
  // The whole course-server document as text, as read by the last Load whose
  // document parsed.
  std::string theXML;

  // As VellardExam::Load, reading the element /KORUN_INPUTS. Raises object not
  // set (91) when the document has no such root, and type mismatch (13) when
  // the score is not a number (the items read before it stay set).
  bool Load(const std::string& filename, const std::string& iniLocation = "none");
  // Reads liveExercise (id, courseId, assignmentId, SUBMIT_HOST, studentId,
  // score), then SUBMIT_HOST_V3 and SUBMIT_HOST_V3_BACKUP of the root. True.
  bool LoadFromXMLNode(pugi::xml_node rootNode, const std::string& URL = "");
  // Empty `filename`: submits the score with up to five tries and returns
  // whether one of them got a reply beginning with "success"; never raises
  // for a failed try. A local path: the document is written (true). An object
  // URL: the document is posted to it; false, with the reply shown, when the
  // reply is not empty.
  bool Save(const std::string& filename);
  // Appends SUBMIT_HOST_V3, SUBMIT_HOST_V3_BACKUP and liveExercise. True.
  bool SaveToXMLNode(pugi::xml_node rootNode);
  // False for an object URL (nothing is sent); for a local path whether the
  // file was deleted.
  bool Delete(const std::string& filename);

 private:
  friend class LiveExResults;  // reads kept_in_outbox_

  std::string BuildSubmission();
  static void WaitSeconds(int16_t seconds);

  std::string access_key_;
  // The last Save("") that failed left its result in the outbox.
  bool kept_in_outbox_ = false;
};

}  // namespace quorl

// quorl::CourseRecord holds what the course server says about one student's
// work under a course: the course, where results go, the student and the
// instructor, as the COURSE element of a course-server document carries
// them. VellardExam and VellardLesson build on it.
//
// The access key a submission carries is chosen by Load from the ini file
// (see VellardExam::Load) among the settings course_server.access_key and
// course_server.second_key; it is never shown: messages and errors print it
// as "…". A submission that gets no success reply is kept in the outbox
// (quorl::Outbox) before Save returns false.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <functional>
#include <pugixml.hpp>
#include <string>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT CourseRecord : public Object {
 public:
  std::string CourseID;
  std::string courseName;
  std::string SubmitHost;        // where submissions are posted
  std::string SubmitBackupHost;  // stored and written back only
  std::string CurrentLocation;   // stored and written back only
  std::string StudentID;
  std::string StudentFirstName;
  std::string StudentLastName;
  std::string InstructorFirstName;
  std::string InstructorLastName;
  std::string InstructorHost;  // stored and written back only

  // The whole course-server document as text, as read by the last Load whose
  // document parsed.
  std::string theXML;
  // The reply of the last failed submission made with suppressServerErrorMsg
  // true; never cleared.
  std::string ServerErrorStr;

 protected:
  // Reads the COURSE element's ID attribute and items; an absent item leaves
  // its field as it was (SUBMIT_HOST_V3 wins over SUBMIT_HOST).
  void ReadCourseItems(pugi::xml_node course);
  // Chooses the key, reads the document and sets theXML; false (nothing
  // changed but the key) when it did not parse. Raises as Load documents.
  bool ReadDocument(const std::string& filename, const std::string& iniLocation, pugi::xml_document& doc);
  // Save's common steps once the whole document (KORUN_INPUTS/COURSE_LIST/
  // COURSE) has been built as `document`, indented for a local file and raw
  // for an object URL: a local save, a post to an object URL, or, for an
  // empty name, the submission of `body()` to SubmitHost.
  // A submission without a success reply is kept in the outbox (Outbox) as
  // `outboxKind` of `exerciseID` before it returns false.
  bool SaveRecord(const std::string& filename, bool suppressServerErrorMsg, const std::string& document,
                  const std::function<std::string()>& body, const char* outboxKind,
                  const std::string& exerciseID);

  std::string access_key_;
};

}  // namespace quorl

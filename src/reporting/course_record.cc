#include "quorl/reporting/course_record.h"

#include "platform/xml.h"
#include "reporting/course_protocol.h"
#include "reporting/outbox_store.h"

namespace quorl {

void CourseRecord::ReadCourseItems(pugi::xml_node course) {
  xml::ReadAttr(course, "ID", CourseID);
  xml::ReadText(course, "str_Name", courseName);
  xml::ReadText(course, "SUBMIT_HOST", SubmitHost);
  xml::ReadText(course, "SUBMIT_HOST_V3", SubmitHost);
  xml::ReadText(course, "SUBMIT_HOST_V3_BACKUP", SubmitBackupHost);
  xml::ReadText(course, "CURRENT_LOCATION", CurrentLocation);
  if (pugi::xml_node student = xml::FirstElement(course, "STUDENT")) {
    xml::ReadAttr(student, "ID", StudentID);
    xml::ReadText(student, "str_FirstName", StudentFirstName);
    xml::ReadText(student, "str_LastName", StudentLastName);
  }
  if (pugi::xml_node instructor = xml::FirstElement(course, "INSTRUCTOR")) {
    xml::ReadText(instructor, "str_FirstName", InstructorFirstName);
    xml::ReadText(instructor, "str_LastName", InstructorLastName);
    xml::ReadText(instructor, "HOST", InstructorHost);
  }
}

bool CourseRecord::ReadDocument(const std::string& filename, const std::string& iniLocation,
                                pugi::xml_document& doc) {
  // The key is kept before the fetch, so it is set even when the fetch fails.
  access_key_ = reporting::ChooseAccessKey(iniLocation);
  if (!reporting::ReadCourseDocument(filename, access_key_, doc)) return false;
  // Replaced only after a successful read; a failed one leaves the earlier text.
  theXML = reporting::DocumentText(doc);
  return true;
}

bool CourseRecord::SaveRecord(const std::string& filename, bool suppressServerErrorMsg,
                              const std::string& document, const std::function<std::string()>& body,
                              const char* outboxKind, const std::string& exerciseID) {
  if (!filename.empty()) return reporting::StoreCourseText(filename, document, access_key_);
  const std::string submission = body();
  reporting::TryOutcome outcome;
  if (reporting::SubmitOnce(SubmitHost, submission, suppressServerErrorMsg, ServerErrorStr, access_key_,
                            &outcome)) {
    reporting::Delivered(outboxKind, SubmitHost, submission, access_key_);
    return true;
  }
  reporting::FailedSubmission(outboxKind, SubmitHost, "", submission, StudentID, exerciseID, access_key_)
      .Failed(outcome);
  return false;
}

}  // namespace quorl

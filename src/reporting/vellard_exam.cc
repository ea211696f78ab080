#include "quorl/reporting/vellard_exam.h"

#include "assessment/exam_document.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"
#include "quorl/store/object_url.h"
#include "reporting/course_protocol.h"
#include "reporting/course_record_document.h"
#include "reporting/outbox_store.h"

namespace quorl {

namespace {

// The attributes and children of the COURSE element: the course items, then
// EXAM_LIST holding the exam as its EXAM element.
template <class W>
void WriteCourse(W& w, VellardExam& record) {
  reporting::WriteCourseItems(w, record);
  w.Open("EXAM_LIST");
  w.Open("EXAM");
  assessment::WriteExam(w, *record.theExam());
  w.Close("EXAM");
  w.Close("EXAM_LIST");
}

}  // namespace

std::shared_ptr<Exam> VellardExam::theExam() {
  // Also covers a null handed to the setter: the next call puts an empty exam in its place, so
  // callers here dereference the result unchecked.
  if (!theExam_) theExam_ = std::make_shared<Exam>();
  return theExam_;
}

void VellardExam::SettheExam(std::shared_ptr<Exam> value) { theExam_ = std::move(value); }

bool VellardExam::Load(const std::string& filename, const Variant& thePool, const std::string& iniLocation) {
  pugi::xml_document doc;
  if (!ReadDocument(filename, iniLocation, doc)) return false;
  return LoadFromXMLNode(reporting::RequireElement(doc, reporting::kCoursePath), thePool, filename);
}

bool VellardExam::LoadFromXMLNode(pugi::xml_node vellardExamNode, const Variant& thePool,
                                  const std::string& URL) {
  xml::RequireNode(vellardExamNode, "VellardExam.LoadFromXMLNode");
  ReadCourseItems(vellardExamNode);
  // The first EXAM under any EXAM_LIST, in document order.
  pugi::xml_node exam = vellardExamNode.select_node("EXAM_LIST/EXAM").node();
  if (!exam) return true;
  return theExam()->LoadFromXMLNode(exam, thePool, URL);
}

bool VellardExam::SaveToXMLNode(pugi::xml_node vellardExamNode) {
  xml::RequireNode(vellardExamNode, "VellardExam.SaveToXMLNode");
  xml::DomWriter w(vellardExamNode, "VellardExam.SaveToXMLNode");
  w.AllOrNothing([&] { WriteCourse(w, *this); });
  // Comes after the write, so an exception from writing skips this step.
  assessment::GiveAssignmentsTheFileName(*theExam());
  return true;
}

bool VellardExam::Save(const std::string& filename, bool suppressServerErrorMsg) {
  // A submission sends a form body, which holds any text percent-encoded:
  // only the document (a file or a post to an object URL) is built as XML
  // and refuses text XML cannot hold.
  std::string document;
  if (!filename.empty())
    document = reporting::CourseDocumentText(/*indent=*/!IsURL(filename), "VellardExam.Save",
                                             [&](xml::TextWriter& w) { WriteCourse(w, *this); });
  assessment::GiveAssignmentsTheFileName(*theExam());
  return SaveRecord(
      filename, suppressServerErrorMsg, document, [this] { return BuildSubmission(); }, reporting::kExamKind,
      theExam()->ExamID);
}

bool VellardExam::SaveOtherExam(const std::string& filename, std::shared_ptr<Exam> theOtherExam,
                                bool suppressServerErrorMsg) {
  // Taken through the getter, so there is an exam to put back even if none was held before.
  std::shared_ptr<Exam> kept = theExam();
  theExam_ = std::move(theOtherExam);
  struct Restore {
    VellardExam* self;
    std::shared_ptr<Exam> exam;
    // Runs on return and on an exception alike, after Save has finished with the other exam.
    ~Restore() { self->theExam_ = std::move(exam); }
  } restore{this, std::move(kept)};
  return Save(filename, suppressServerErrorMsg);
}

bool VellardExam::Delete(const std::string& filename) { return reporting::DeleteCourseFile(filename); }

void VellardExam::SetPreferences(std::shared_ptr<Preferences> thePrefs) {
  theExam()->SetPreferences(std::move(thePrefs));
}

std::string VellardExam::BuildSubmission() {
  using reporting::FormValue;
  const std::shared_ptr<Exam> exam = theExam();
  std::string body = "&student_id=" + FormValue(StudentID);
  body += "&exam_id=" + FormValue(exam->ExamID);
  body += "&assignment_id=" + FormValue(exam->ExternalID);
  body += "&ttTaskTime=" + IntText(exam->TimeExpired);
  body += "&key=" + FormValue(access_key_);
  long n = 0;
  // The counter numbers the fields from 0, so the second question sends question_id1,
  // document_score1, attempts1 and remediation1. A null question raises, and no partial body is
  // returned.
  for (const auto& question : *exam->Questions()) {
    if (!question) RaiseRuntime(errc::kObjectNotSet, "a question of the exam is nothing");
    const std::string i = IntText(n++);
    body += "&question_id" + i + "=" + FormValue(question->ID);
    // A Correct of -1 is sent as 0; other values go out unchanged, so 1 stays 1.
    body += "&document_score" + i + "=" + IntText(question->Correct == -1 ? 0 : question->Correct);
    body += "&attempts" + i + "=" + IntText(question->Attempts);
    body += "&remediation" + i + "=" + FormValue(question->Remediation);
  }
  return body;
}

QUORL_REGISTER_CLASS(VellardExam)

}  // namespace quorl

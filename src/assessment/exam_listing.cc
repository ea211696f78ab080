// The exam listings: GetExams, GetStudentExams, GetExamInfo, GetExamInfo2.
#include <string>
#include <string_view>

#include "quorl/assessment/exam.h"
#include "quorl/frame/convert.h"
#include "quorl/store/object_url.h"
#include "store/title_listing.h"

namespace quorl {

namespace {

// The leading "&" lets further parameters be appended directly; the type travels as its decimal
// number.
std::string ExamTypeParam(ExamTypes examType) {
  return "&ExamType=" + std::to_string(static_cast<int32_t>(examType));
}

// An empty number field of a listing reply is 0.
int16_t IntegerField(std::string_view field) { return field.empty() ? 0 : ToInteger(std::string(field)); }
double DoubleField(std::string_view field) { return field.empty() ? 0 : ToDouble(std::string(field)); }

// GetExamInfo and GetExamInfo2: records of five fields, or six with the origin.
std::shared_ptr<ExamInfoCollection> ListExamInfo(const char* source, const std::string& Directory,
                                                 const std::string& StudentID, ExamTypes examType,
                                                 bool with_origin) {
  auto result = std::make_shared<ExamInfoCollection>();
  // A folder is scanned and each accepted document opened, while a URL gets one request whose
  // reply already holds the fields. In a folder only student attempts are taken, and examType and
  // with_origin play no part.
  if (!IsURL(Directory)) {
    // The closing underscore keeps one ID from matching a longer one: for "7" the needle is
    // "_qvxm_7_", which is not found in a name containing "_qvxm_71_01".
    const std::string needle = "_qvxm_" + StudentID + "_";
    auto accepts = [&](const std::string& name) {
      return ExamNameMatchesType(name, ExamTypes::Student) &&
             (StudentID.empty() || name.find(needle) != std::string::npos);
    };
    store::ScanFolder(Directory, accepts, [&](const std::string& dir, const std::string& name) {
      auto info = std::make_shared<ExamInfo>();
      // A document that does not load is left out, and the scan goes on with the others.
      if (info->LoadValues(dir, name, "Exam")) result->Add(std::move(info));
    });
    return result;
  }

  std::string params = ExamTypeParam(examType);
  // The ID is encoded so that characters such as "&" in it cannot split the query.
  if (!StudentID.empty()) params += "&StudentID=" + UrlEncode(StudentID);
  // Records of five fields (GetExamInfo) or six (GetExamInfo2), unless the
  // reply states a width of its own: then the fields the operation does not
  // read are passed over (the object server sends six for both).
  std::size_t width = 0;
  const std::string reply = store::FetchListing(
      store::ListingUrl(Directory, "ExamInfo", params, store::Form::Full), with_origin ? 6 : 5, width);
  store::ForEachRecord(
      reply, width, source, "GetTitleFileNames.asp?ObjName=ExamInfo" + params,
      [&](std::span<const std::string_view> f) {
        auto info = std::make_shared<ExamInfo>();
        // Field 5 is touched only when the origin was asked for, since a five-field record has
        // none. The fields are title, file name, attempt, percentage, first question and origin:
        // "Quiz", "a.xml", "2", "", "q1" gives attempt 2, percentage 0 and, without origin, Source
        // 0.
        int16_t origin = with_origin ? IntegerField(f[5]) : 0;
        if (info->SetValues(std::string(f[0]), Directory, std::string(f[1]), IntegerField(f[2]),
                            DoubleField(f[3]), std::string(f[4]), origin))
          result->Add(std::move(info));
      });
  return result;
}

}  // namespace

std::shared_ptr<TitleFilenameCollection> Exam::GetExams(const std::string& Directory, ExamTypes examType) {
  // The type is supplied both as a request parameter and as a test on file names; the lambda holds
  // its own copy of examType.
  const store::Listing listing{
      "Exam.GetExams",
      "Exam",
      ExamTypeParam(examType),
      store::Form::Full,
      [examType](const std::string& name) { return ExamNameMatchesType(name, examType); },
      "Exam",
      store::ReplyDirectory::Argument};
  return store::ListTitles(Directory, listing);
}

std::shared_ptr<TitleFilenameCollection> Exam::GetStudentExams(const std::string& Directory,
                                                               const std::string& student_id) {
  auto all = GetExams(Directory, ExamTypes::Student);
  // With no student ID the list comes back unfiltered, so later attempts are in it too.
  if (student_id.empty()) return all;
  // Only first attempts pass the filter: for "7", a name ending in "_qvxm_7_01.xml" is kept and
  // one ending in "_qvxm_7_02.xml" is not.
  const std::string needle = "_qvxm_" + student_id + "_01.xml";
  auto result = std::make_shared<TitleFilenameCollection>();
  for (const auto& entry : *all) {
    if (entry->filename.find(needle) != std::string::npos) result->Add(entry);
  }
  return result;
}

std::shared_ptr<ExamInfoCollection> Exam::GetExamInfo(const std::string& Directory,
                                                      const std::string& student_id, ExamTypes examType) {
  return ListExamInfo("Exam.GetExamInfo", Directory, student_id, examType, false);
}

std::shared_ptr<ExamInfoCollection> Exam::GetExamInfo2(const std::string& Directory,
                                                       const std::string& student_id, ExamTypes examType) {
  // Differs from GetExamInfo in asking for the sixth field, which lands in Source, and in the name
  // given for errors.
  return ListExamInfo("Exam.GetExamInfo2", Directory, student_id, examType, true);
}

}  // namespace quorl

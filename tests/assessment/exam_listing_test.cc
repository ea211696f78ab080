#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "quorl/assessment/exam.h"
#include "quorl/assessment/exam_info.h"
#include "quorl/frame/class_table.h"
#include "quorl/store/security.h"
#include "support/error_assert.h"
#include "support/server_site.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

[[maybe_unused]] void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string AttemptDoc(const std::string& title, const std::string& pct, const std::string& first,
                       int source = 0) {
  std::string refs = first.empty() ? ""
                                   : "<questionRef correct=\"1\" attempts=\"1\" points=\"1\">" + first +
                                         "</questionRef><questionRef>other</questionRef>";
  return "<exam pctCorrect=\"" + pct + "\"><title>" + title + "</title><source>" + std::to_string(source) +
         "</source>" + refs + "</exam>";
}

[[maybe_unused]] std::vector<std::string> Names(const TitleFilenameCollection& list) {
  std::vector<std::string> names;
  for (const auto& t : list) names.push_back(t->filename);
  return names;
}

std::vector<std::string> Names(const ExamInfoCollection& list) {
  std::vector<std::string> names;
  for (const auto& t : list) names.push_back(t->filename);
  return names;
}

using V = std::vector<std::string>;

// One folder holding a definition, attempts of s4 and s41, and names that
// belong to no exam type: each document written by `put`.
void FillFolder(const std::function<void(const std::string& name, const std::string& text)>& put) {
  put("final_qvxm.xml", AttemptDoc("Final", "0", ""));
  put("final_qvxm_s4_01.xml", AttemptDoc("Final", "75.5", "q3"));
  put("final_qvxm_s4_02.xml", AttemptDoc("Final", "80", "q3"));
  put("final_qvxm_s41_01.xml", AttemptDoc("Final", "10", "q9"));
  put("FINAL_QVXM.XML", AttemptDoc("Upper", "0", ""));
  put("notes.txt", "not an exam");
  put("final_qvxm_s4_03.xml.tmp-AbC123", AttemptDoc("Temporary", "0", ""));
}
[[maybe_unused]] void FillFolder(const std::string& folder) {
  FillFolder([&](const std::string& name, const std::string& text) { WriteFile(folder + "/" + name, text); });
}

#ifndef QUORL_DATABASE_STORE_TESTS
TEST(ExamListingTest, GetExamsAppliesTheExamTypeFilter) {
  TempDir dir;
  FillFolder(dir.path().string());
  Exam exam;
  const std::string folder = dir.path().string();
  EXPECT_EQ(Names(*exam.GetExams(folder, ExamTypes::Raw)), V{"final_qvxm.xml"});
  EXPECT_EQ(Names(*exam.GetExams(folder, ExamTypes::Student)),
            (V{"final_qvxm_s41_01.xml", "final_qvxm_s4_01.xml", "final_qvxm_s4_02.xml"}));
  EXPECT_EQ(exam.GetExams(folder, ExamTypes::All)->Count(), 4);
  EXPECT_EQ(exam.GetExams(folder, static_cast<ExamTypes>(7))->Count(), 0);
  auto raw = exam.GetExams(folder, ExamTypes::Raw);
  EXPECT_EQ(raw->Item(1)->Title, "Final");
  EXPECT_EQ(raw->Item(1)->Directory, folder + "/");
  EXPECT_EQ(exam.GetExams(dir.File("missing"), ExamTypes::All)->Count(), 0);
}

TEST(ExamListingTest, StudentExamsAreFirstAttemptsOfExactlyThatStudent) {
  TempDir dir;
  FillFolder(dir.path().string());
  Exam exam;
  // The second attempt, final_qvxm_s4_02.xml, is left out, and so is the attempt of s41.
  EXPECT_EQ(Names(*exam.GetStudentExams(dir.path().string(), "s4")), V{"final_qvxm_s4_01.xml"});
  EXPECT_EQ(Names(*exam.GetStudentExams(dir.path().string(), "s41")), V{"final_qvxm_s41_01.xml"});
  EXPECT_EQ(exam.GetStudentExams(dir.path().string(), "")->Count(), 3);
}

TEST(ExamListingTest, LocalExamInfoListsAttemptsWhateverTheType) {
  TempDir dir;
  FillFolder(dir.path().string());
  Exam exam;
  const std::string folder = dir.path().string();
  // Raw would exclude attempts in GetExams, yet here both attempts of s4 are listed: for a local
  // folder the type does not filter.
  EXPECT_EQ(Names(*exam.GetExamInfo(folder, "s4", ExamTypes::Raw)),
            (V{"final_qvxm_s4_01.xml", "final_qvxm_s4_02.xml"}));
  EXPECT_EQ(exam.GetExamInfo2(folder, "")->Count(), 3);
  auto info = exam.GetExamInfo(folder, "s4")->Item(1);
  EXPECT_EQ(info->Title, "Final");
  EXPECT_EQ(info->Directory, folder + "/");
  EXPECT_DOUBLE_EQ(info->PctCorrect, 75.5);
  EXPECT_EQ(info->FirstQuestionID, "q3");
  // Stays 0 although the file name ends in _01; the server listing below reports 1 for the same
  // file.
  EXPECT_EQ(info->Attempt, 0);
  EXPECT_EQ(info->Source, 0);
}

TEST(ExamInfoTest, LoadValuesReadsOnlyWhatIsPresent) {
  TempDir dir;
  const std::string folder = dir.path().string() + "/";
  WriteFile(folder + "a.xml", "<exam><title>T</title></exam>");
  WriteFile(folder + "bad.xml", "<exam pctCorrect=\"lots\"><title>T</title></exam>");
  auto info = CreateObjectAs<ExamInfo>("QuorlLorvix.ExamInfo");
  info->SetValues("old", "d", "f", 3, 40, "q1", 2);
  ASSERT_TRUE(info->LoadValues(folder, "a.xml"));
  EXPECT_EQ(info->Title, "T");
  EXPECT_DOUBLE_EQ(info->PctCorrect, 40);
  EXPECT_EQ(info->FirstQuestionID, "q1");
  EXPECT_EQ(info->Attempt, 3);
  EXPECT_EQ(info->Source, 2);
  EXPECT_EQ(info->filename, "a.xml");
  EXPECT_EQ(info->Directory, folder);
  EXPECT_FALSE(info->LoadValues(folder, "missing.xml"));
  EXPECT_QUORL_ERROR(info->LoadValues(folder, "bad.xml"), errc::kTypeMismatch, "", "");
}

#endif

// The listing page over a store of the test's kind (support/server_site.h).
class ExamListingServerTest : public LoopbackSiteTest {
 protected:
  // The path and query of the newest request. With no request it is empty, so a comparison fails
  // cleanly instead of reading the back of an empty list.
  std::string LastTarget() {
    auto r = server().Requests();
    return r.empty() ? "" : r.back().target;
  }
};

#ifndef QUORL_DATABASE_STORE_TESTS
// The requests alone, their replies scripted.
TEST_P(ExamListingServerTest, RequestsCarryTheTypeAndStudent) {
  struct Case {
    const char* what;
    std::function<void(Exam&, const std::string&)> call;
    const char* target;
  };
  const Case cases[] = {
      {"GetExams All", [](Exam& e, const std::string& d) { e.GetExams(d, ExamTypes::All); },
       "/GetTitleFileNames.asp?ObjName=Exam&ExamType=-1&a=1&V=1"},
      {"GetStudentExams", [](Exam& e, const std::string& d) { e.GetStudentExams(d, "s4"); },
       "/GetTitleFileNames.asp?ObjName=Exam&ExamType=2&a=1&V=1"},
      {"GetExamInfo", [](Exam& e, const std::string& d) { e.GetExamInfo(d, "s 4", ExamTypes::Student); },
       "/GetTitleFileNames.asp?ObjName=ExamInfo&ExamType=2&StudentID=s%204&a=1&V=1"},
      {"GetExamInfo2 no student", [](Exam& e, const std::string& d) { e.GetExamInfo2(d, ""); },
       "/GetTitleFileNames.asp?ObjName=ExamInfo&ExamType=-1&a=1&V=1"},
  };
  SetCurrentValidationString("V=1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server().ScriptReply("");
    Exam exam;
    c.call(exam, Url("?a=1/"));
    EXPECT_EQ(LastTarget(), c.target);
  }
  SetCurrentValidationString("");
}

TEST_P(ExamListingServerTest, ExamInfoRecordsOfFiveAndSixFields) {
  Exam exam;
  server().ScriptReply("Final;f_qvxm_s4_01.xml;1;62.5;q7;Mid;m_qvxm_s4_02.xml;;;;");
  auto five = exam.GetExamInfo(Url(""), "s4");
  ASSERT_EQ(five->Count(), 2);
  EXPECT_EQ(five->Item(1)->Title, "Final");
  EXPECT_EQ(five->Item(1)->filename, "f_qvxm_s4_01.xml");
  EXPECT_EQ(five->Item(1)->Directory, Url(""));
  EXPECT_EQ(five->Item(1)->Attempt, 1);
  EXPECT_DOUBLE_EQ(five->Item(1)->PctCorrect, 62.5);
  EXPECT_EQ(five->Item(1)->FirstQuestionID, "q7");
  EXPECT_EQ(five->Item(2)->Attempt, 0);
  EXPECT_DOUBLE_EQ(five->Item(2)->PctCorrect, 0);
  EXPECT_EQ(five->Item(2)->FirstQuestionID, "");
  EXPECT_EQ(five->Item(2)->Source, 0);

  server().ScriptReply("Final;f.xml;1;50;q7;2;Mid;m.xml;;;;;");
  auto six = exam.GetExamInfo2(Url(""), "");
  ASSERT_EQ(six->Count(), 2);
  EXPECT_EQ(six->Item(1)->Source, 2);
  EXPECT_EQ(six->Item(2)->Source, 0);

  server().ScriptReply("Final;f.xml;1;50;");
  EXPECT_QUORL_ERROR(exam.GetExamInfo(Url(""), ""), errc::kInputPastEnd, "Exam.GetExamInfo",
                     "Input past end of file: the reply of the listing "
                     "GetTitleFileNames.asp?ObjName=ExamInfo&ExamType=-1 ends inside a record");
  server().ScriptReply("Final;f.xml;first;50;q1;");
  EXPECT_QUORL_ERROR(exam.GetExamInfo(Url(""), ""), errc::kTypeMismatch, "", "");
  server().ScriptReply("<html>Server error</html>");
  EXPECT_EQ(exam.GetExamInfo2(Url(""), "")->Count(), 0);
}

#endif

TEST_P(ExamListingServerTest, TheServerListsItsOwnFilesByTypeAndStudent) {
  FillFolder([&](const std::string& name, const std::string& text) { site().Seed(name, text); });
  site().Seed("final_qvxm_s4_12.xml", AttemptDoc("Final", "90", "q1", 3));
  Exam exam;
  auto raw = exam.GetExams(Url("sub/"), ExamTypes::Raw);
  ASSERT_EQ(Names(*raw), V{"final_qvxm.xml"});
  EXPECT_EQ(raw->Item(1)->Title, "Final");
  EXPECT_EQ(raw->Item(1)->Directory, Url("sub/"));
  EXPECT_EQ(exam.GetExams(Url(""), ExamTypes::All)->Count(), 5);
  EXPECT_EQ(Names(*exam.GetStudentExams(Url(""), "s4")), V{"final_qvxm_s4_01.xml"});

  auto info = exam.GetExamInfo(Url(""), "s4", ExamTypes::Student);
  ASSERT_EQ(Names(*info), (V{"final_qvxm_s4_01.xml", "final_qvxm_s4_02.xml", "final_qvxm_s4_12.xml"}));
  EXPECT_EQ(info->Item(1)->Attempt, 1);
  EXPECT_DOUBLE_EQ(info->Item(1)->PctCorrect, 75.5);
  EXPECT_EQ(info->Item(1)->FirstQuestionID, "q3");
  EXPECT_EQ(info->Item(3)->Attempt, 12);
  // The server honours the type: a definition is no attempt, but All lists it.
  EXPECT_EQ(exam.GetExamInfo(Url(""), "", ExamTypes::All)->Count(), 5);

  // Both operations on the same plain directory URL: the server's records
  // carry the source, and its reply says they have six fields.
  for (const std::string& where : {Url(""), Url("?Origin=1/")}) {
    SCOPED_TRACE(where);
    auto with_source = exam.GetExamInfo2(where, "s4");
    ASSERT_EQ(Names(*with_source),
              (V{"final_qvxm_s4_01.xml", "final_qvxm_s4_02.xml", "final_qvxm_s4_12.xml"}));
    EXPECT_EQ(with_source->Item(3)->Source, 3);
    EXPECT_EQ(with_source->Item(3)->Attempt, 12);
    EXPECT_EQ(with_source->Item(3)->FirstQuestionID, "q1");
    auto without = exam.GetExamInfo(where, "s4");
    ASSERT_EQ(Names(*without), Names(*with_source));
    EXPECT_EQ(without->Item(3)->Source, 0);
    EXPECT_EQ(without->Item(3)->Attempt, 12);
    EXPECT_DOUBLE_EQ(without->Item(3)->PctCorrect, 90);
  }
}

#ifndef QUORL_DATABASE_STORE_TESTS
// A reply that states a width is split by it; one that states none, or a
// width below the operation's, by the operation's own.
TEST_P(ExamListingServerTest, AStatedRecordWidthSplitsTheReply) {
  Exam exam;
  server().ScriptReply(
      server::ScriptedReply{"A;a.xml;1;50;q1;2;x;B;b.xml;2;60;q2;;y;", 200, {{"Listing-Fields", "7"}}});
  auto five = exam.GetExamInfo(Url(""), "");
  ASSERT_EQ(Names(*five), (V{"a.xml", "b.xml"}));
  EXPECT_EQ(five->Item(2)->FirstQuestionID, "q2");
  server().ScriptReply(
      server::ScriptedReply{"A;a.xml;1;50;q1;2;x;B;b.xml;2;60;q2;;y;", 200, {{"Listing-Fields", "7"}}});
  auto six = exam.GetExamInfo2(Url(""), "");
  ASSERT_EQ(six->Count(), 2);
  EXPECT_EQ(six->Item(1)->Source, 2);
  EXPECT_EQ(six->Item(2)->Source, 0);
  for (const char* stated : {"4", "many", ""}) {
    server().ScriptReply(server::ScriptedReply{"A;a.xml;1;50;q1;", 200, {{"Listing-Fields", stated}}});
    EXPECT_EQ(Names(*exam.GetExamInfo(Url(""), "")), V{"a.xml"}) << stated;
  }
}
#endif

INSTANTIATE_STORE_KINDS(ExamListingServerTest);

}  // namespace
}  // namespace quorl

#include "quorl/reporting/vellard_exam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "quorl/assessment/question.h"
#include "quorl/frame/class_table.h"
#include "quorl/reporting/vellard_lesson.h"
#include "support/course_server_fixture.h"
#include "support/error_assert.h"
#include "support/param_name.h"

namespace quorl {
namespace {

constexpr const char* kCourseDoc =
    "<KORUN_INPUTS><COURSE_LIST>"
    "<COURSE ID='C3'><INSTRUCTOR><HOST>ih</HOST><str_LastName>Ray</str_LastName>"
    "<str_FirstName>Jo</str_FirstName></INSTRUCTOR>"
    "<str_Name>Office basics</str_Name><SUBMIT_HOST_V3>http://v3/submit</SUBMIT_HOST_V3>"
    "<SUBMIT_HOST>http://old/submit</SUBMIT_HOST><SUBMIT_HOST_V3_BACKUP>http://backup/</"
    "SUBMIT_HOST_V3_BACKUP>"
    "<CURRENT_LOCATION>room 4</CURRENT_LOCATION>"
    "<STUDENT ID='s42'><str_FirstName>Ann</str_FirstName><str_LastName>Lee</str_LastName></STUDENT>"
    "<EXAM_LIST><EXAM ID='E1'><title>Final</title></EXAM></EXAM_LIST></COURSE>"
    "<COURSE ID='C4'><str_Name>ignored</str_Name></COURSE>"
    "</COURSE_LIST></KORUN_INPUTS>";

std::shared_ptr<Question> MakeQuestion(const std::string& id, int16_t correct, int16_t attempts,
                                       const std::string& remediation) {
  auto q = std::make_shared<Question>();
  q->ID = id;
  q->Correct = correct;
  q->Attempts = attempts;
  q->Remediation = remediation;
  return q;
}

class VellardExamTest : public CourseServerTest {
 protected:
  // A record loaded from the course server with the first key, submitting
  // to the course server's /submit.asp.
  std::shared_ptr<VellardExam> Loaded() {
    course().AddCourse("/course.asp", kCourseDoc);
    auto v = std::make_shared<VellardExam>();
    EXPECT_TRUE(v->Load(course().BaseUrl() + "course.asp", Variant::Null()));
    // The document names a host that is not the course server, so it is replaced before any test
    // submits.
    v->SubmitHost = course().BaseUrl() + "submit.asp";
    // Drops the GET of the course document, so that request 0 in the tests is the submission.
    course().ClearRequests();
    return v;
  }
  // The exam of the worked example: s42, E1/A7, two questions.
  void WorkedExample(VellardExam& v) {
    v.StudentID = "s42";
    auto exam = v.theExam();
    exam->ExamID = "E1";
    exam->ExternalID = "A7";
    exam->TimeExpired = 0;
    exam->Questions()->Add(MakeQuestion("q1", 1, 1, ""), "q1");
    // A Correct of -1 goes out as document_score 0, while the 1 of q1 goes out as 1.
    exam->Questions()->Add(MakeQuestion("q2", -1, 0, "See 2.3"), "q2");
  }
};

struct IniCase {
  const char* name;
  const char* content;  // nullptr: no file
  bool second;
};

// The marker has to be the whole first line, in this letter case. A carriage return ends the line
// but a lone line feed does not, so "Marrowvale\nmore" is one line that differs from the marker,
// as does the marker with a space after it.
const IniCase kIniCases[] = {
    {"NoFile", nullptr, false},
    {"ExactMarker", "Marrowvale", true},
    {"MarkerThenCarriageReturn", "Marrowvale\rmore", true},
    {"MarkerThenCrLf", "Marrowvale\r\nmore", true},
    {"MarkerThenSpace", "Marrowvale \r", false},
    {"MarkerThenLoneLineFeed", "Marrowvale\nmore", false},
    {"OtherLetterCase", "marrowvale", false},
    {"OtherEdition", "Standard\rMarrowvale", false},
};

class AccessKeyTest : public VellardExamTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(AccessKeyTest, FirstLineOfTheIniFileChoosesTheKey) {
  course().AddCourse("/course.asp", kCourseDoc);
  const IniCase& c = GetParam();
  // Without content the path names a file that does not exist, which selects the first key and is
  // not an error.
  std::string ini = c.content ? WriteFile("edition.ini", c.content) : dir().File("missing.ini");
  VellardExam v;
  ASSERT_TRUE(v.Load(course().BaseUrl() + "course.asp", Variant::Null(), ini));
  auto requests = course().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, std::string("/course.asp?key=") + (c.second ? kSecondKey : kFirstKey));
}

INSTANTIATE_TEST_SUITE_P(Ini, AccessKeyTest, ::testing::ValuesIn(kIniCases), ParamName());

TEST_F(VellardExamTest, EmptyIniFileIsInputPastEndOfFile) {
  VellardExam v;
  // An empty file is not treated like a missing one: reading its first line raises an error. That
  // happens before the fetch, so the server sees no request.
  EXPECT_QUORL_ERROR(v.Load(course().BaseUrl() + "course.asp", Variant::Null(), WriteFile("e.ini", "")),
                     errc::kInputPastEnd, "", "");
  EXPECT_TRUE(course().Requests().empty());
}

TEST_F(VellardExamTest, OmittedIniUsesTheFirstKeyEvenWithAFileNamedNone) {
  course().AddCourse("/course.asp", kCourseDoc);
  const auto cwd = std::filesystem::current_path();
  // A relative name is looked up in the current folder, so the test moves to where a file called
  // none holds the marker. If the omitted argument were opened as a path, the second key would be
  // sent.
  std::filesystem::current_path(dir().path());
  WriteFile("none", "Marrowvale");
  VellardExam v;
  bool loaded = v.Load(course().BaseUrl() + "course.asp", Variant::Null());
  // Restored before the assertion, because a failed ASSERT leaves the test at once and later tests
  // would run in the wrong folder.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(course().Requests().at(0).target, std::string("/course.asp?key=") + kFirstKey);
}

TEST_F(VellardExamTest, CourseUrlWithQueryGetsTheKeyAfterAnAmpersand) {
  course().AddCourse("/course.asp", kCourseDoc);
  VellardExam v;
  // The address already has a query, so the key is joined with an ampersand; a question mark is
  // used when there is none.
  ASSERT_TRUE(v.Load(course().BaseUrl() + "course.asp?courseID=C3", Variant::Null()));
  EXPECT_EQ(course().Requests().at(0).target, std::string("/course.asp?courseID=C3&key=") + kFirstKey);
}

TEST_F(VellardExamTest, CourseServerRefusingTheKeyMakesLoadFalse) {
  course().AddCourse("/course.asp", kCourseDoc);
  // The server now takes only the second key, so the load with the default key is refused. That
  // gives false, leaves the record empty and does not stop the same object from loading later.
  course().AcceptKeys({kSecondKey});
  VellardExam v;
  EXPECT_FALSE(v.Load(course().BaseUrl() + "course.asp", Variant::Null()));
  EXPECT_EQ(v.theXML, "");
  EXPECT_EQ(v.CourseID, "");
  EXPECT_TRUE(v.Load(course().BaseUrl() + "course.asp", Variant::Null(), WriteFile("ed.ini", "Marrowvale")));
  EXPECT_EQ(v.CourseID, "C3");
}

TEST_F(VellardExamTest, LoadReadsTheFirstCourseInAnyOrder) {
  auto v = Loaded();
  EXPECT_EQ(v->CourseID, "C3");
  EXPECT_EQ(v->courseName, "Office basics");
  EXPECT_EQ(v->SubmitBackupHost, "http://backup/");
  EXPECT_EQ(v->CurrentLocation, "room 4");
  EXPECT_EQ(v->StudentID, "s42");
  // Fields are found by element name: the instructor stands before the course name in the
  // document, and the host before the instructor's names.
  EXPECT_EQ(v->StudentFirstName, "Ann");
  EXPECT_EQ(v->StudentLastName, "Lee");
  EXPECT_EQ(v->InstructorFirstName, "Jo");
  EXPECT_EQ(v->InstructorLastName, "Ray");
  EXPECT_EQ(v->InstructorHost, "ih");
  EXPECT_EQ(v->theExam()->Title, "Final");
  // The whole document is kept, with the course that filled no field. The quotes are double here
  // but single in the source, so the text is written out from the parsed document.
  EXPECT_NE(v->theXML.find("<COURSE ID=\"C4\">"), std::string::npos);
}

TEST_F(VellardExamTest, BothHostElementsGiveTheVersionThreeHost) {
  VellardExam both;
  ASSERT_TRUE(both.Load(WriteFile("both.xml", kCourseDoc), Variant::Null()));
  // The version three element wins although the older one comes after it in the document.
  EXPECT_EQ(both.SubmitHost, "http://v3/submit");

  VellardExam old;
  ASSERT_TRUE(old.Load(WriteFile("old.xml",
                                 "<KORUN_INPUTS><COURSE_LIST><COURSE><SUBMIT_HOST>http://old/</SUBMIT_HOST>"
                                 "</COURSE></COURSE_LIST></KORUN_INPUTS>"),
                       Variant::Null()));
  EXPECT_EQ(old.SubmitHost, "http://old/");
  pugi::xml_document doc;
  pugi::xml_node course = doc.append_child("COURSE");
  ASSERT_TRUE(old.SaveToXMLNode(course));
  // A host read from the older element is written under the newer name only, so saving moves a
  // document to the newer form.
  EXPECT_EQ(std::string(course.child_value("SUBMIT_HOST_V3")), "http://old/");
  EXPECT_FALSE(course.child("SUBMIT_HOST"));
}

TEST_F(VellardExamTest, DocumentWithoutExamListLeavesTheExamUntouched) {
  VellardExam v;
  v.theExam()->Title = "kept";
  ASSERT_TRUE(
      v.Load(WriteFile("c.xml", "<KORUN_INPUTS><COURSE_LIST><COURSE ID='C9'/></COURSE_LIST></KORUN_INPUTS>"),
             Variant::Null()));
  EXPECT_EQ(v.CourseID, "C9");
  EXPECT_EQ(v.theExam()->Title, "kept");
}

TEST_F(VellardExamTest, ExamIsTheFirstMatchOfTheExamListPath) {
  VellardExam v;
  ASSERT_TRUE(v.Load(WriteFile("c.xml",
                               "<KORUN_INPUTS><COURSE_LIST><COURSE><EXAM_LIST/>"
                               "<EXAM_LIST><EXAM><title>second list</title></EXAM></EXAM_LIST>"
                               "</COURSE></COURSE_LIST></KORUN_INPUTS>"),
                     Variant::Null()));
  EXPECT_EQ(v.theExam()->Title, "second list");
}

TEST_F(VellardExamTest, UnreadableDocumentsChangeNothingAndAMissingCourseRaises) {
  VellardExam v;
  v.CourseID = "before";
  EXPECT_FALSE(v.Load(WriteFile("bad.xml", "<KORUN_INPUTS>"), Variant::Null()));
  EXPECT_FALSE(v.Load(dir().File("absent.xml"), Variant::Null()));
  EXPECT_FALSE(v.Load(course().BaseUrl() + "unknown.asp", Variant::Null()));  // 404 text is no XML
  EXPECT_EQ(v.theXML, "");
  EXPECT_QUORL_ERROR(
      v.Load(WriteFile("nocourse.xml", "<KORUN_INPUTS><COURSE_LIST/></KORUN_INPUTS>"), Variant::Null()),
      errc::kObjectNotSet, "", "");
  EXPECT_NE(v.theXML.find("<COURSE_LIST"), std::string::npos);
  EXPECT_EQ(v.CourseID, "before");
}

TEST_F(VellardExamTest, FailedCourseFetchRaisesWithoutShowingTheKey) {
  VellardExam v;
  try {
    // When no server answers, Load raises an error, unlike an unknown page, whose text merely
    // fails to parse and gives false.
    v.Load(DeadUrl() + "course.asp", Variant::Null());
    ADD_FAILURE() << "a refused fetch must raise";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kHttpRequestFailed);
    EXPECT_EQ(e.Description().find(kFirstKey), std::string::npos) << e.Description();
    // The three bytes are an ellipsis in UTF-8. It stands where the key was, so the address stays
    // recognisable.
    EXPECT_NE(e.Description().find("course.asp?key=\xE2\x80\xA6"), std::string::npos) << e.Description();
  }
}

TEST_F(VellardExamTest, SubmissionOfTheWorkedExample) {
  auto v = Loaded();
  v->theExam()->Questions();  // the loaded exam holds no questions
  WorkedExample(*v);
  // An empty path means submit to SubmitHost instead of storing a document.
  EXPECT_TRUE(v->Save(""));
  auto requests = course().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/submit.asp");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // The body starts with an ampersand, the key stands before the questions, and the fields of each
  // question carry its position counted from 0. Spaces are sent as they are.
  EXPECT_EQ(requests[0].body, std::string("&student_id=s42&exam_id=E1&assignment_id=A7&ttTaskTime=0&key=") +
                                  kFirstKey +
                                  "&question_id0=q1&document_score0=1&attempts0=1&remediation0="
                                  "&question_id1=q2&document_score1=0&attempts1=0&remediation1=See 2.3");
  EXPECT_TRUE(messages().messages().empty());
}

TEST_F(VellardExamTest, FormValuesCannotAddFields) {
  auto v = Loaded();
  // Raw ampersands and equals signs in a value would start new fields on the server. They are sent
  // as percent codes, like the #, %, + and line ends of the question below: "50% +" becomes "50%25
  // %2B".
  v->StudentID = "a&b=c";
  // A negative time is sent unchanged.
  v->theExam()->TimeExpired = -5;
  v->theExam()->Questions()->Add(MakeQuestion("q#1", 2, 3, "50% + more\r\nline"), "q#1");
  EXPECT_TRUE(v->Save(""));
  EXPECT_EQ(course().Requests().at(0).body,
            std::string("&student_id=a%26b%3Dc&exam_id=E1&assignment_id=&ttTaskTime=-5&key=") + kFirstKey +
                "&question_id0=q%231&document_score0=2&attempts0=3&remediation0=50%25 %2B more%0D%0Aline");
}

TEST_F(VellardExamTest, ExamWithoutQuestionsEndsWithTheKey) {
  VellardExam v;
  ASSERT_TRUE(v.Load(WriteFile("c.xml", "<KORUN_INPUTS><COURSE_LIST><COURSE/></COURSE_LIST></KORUN_INPUTS>"),
                     Variant::Null(), WriteFile("ed.ini", "Marrowvale\r\n")));
  v.SubmitHost = course().BaseUrl() + "submit.asp";
  // Nothing was loaded for student or exam, yet their fields are sent with empty values, so the
  // server sees the same field names each time.
  EXPECT_TRUE(v.Save(""));
  EXPECT_EQ(course().Requests().at(0).body,
            std::string("&student_id=&exam_id=&assignment_id=&ttTaskTime=0&key=") + kSecondKey);
}

// A text XML cannot hold goes into a submission percent-encoded, as a form
// value does; only the document of the record (here a local file) refuses
// it, and writes nothing.
struct ControlCharCase {
  const char* name;
  bool lesson;        // VellardLesson, else VellardExam
  const char* field;  // the text that holds a U+0001
  const char* sent;   // what of it the body carries; empty when the body does not carry that text
};

const ControlCharCase kControlCharCases[] = {
    {"ExamRemediation", false, "remediation", "&remediation0=a%01b"},
    {"ExamTitle", false, "title", ""},
    {"ExamStudentName", false, "first name", ""},
    {"ExamCourseName", false, "course name", ""},
    {"LessonTitle", true, "title", "&moduleName=a%01b&"},
    {"LessonStudentName", true, "first name", "studentName=a%01bLee&"},
};

class ControlCharTest : public VellardExamTest, public ::testing::WithParamInterface<ControlCharCase> {};

TEST_P(ControlCharTest, SubmissionSendsItEncodedAndOnlyTheDocumentRefusesIt) {
  const ControlCharCase& c = GetParam();
  const std::string text =
      "a\x01"
      "b";
  const std::string field = c.field;
  VellardExam exam;
  VellardLesson lesson;
  CourseRecord& record = c.lesson ? static_cast<CourseRecord&>(lesson) : exam;
  const std::string course_doc = WriteFile("c.xml", kCourseDoc);
  ASSERT_TRUE(c.lesson ? lesson.Load(course_doc, Variant::Null()) : exam.Load(course_doc, Variant::Null()));
  record.SubmitHost = course().BaseUrl() + "submit.asp";
  exam.theExam()->Questions()->Add(MakeQuestion("q1", 1, 1, field == "remediation" ? text : ""), "q1");
  if (field == "title") (c.lesson ? lesson.theLesson()->Title : exam.theExam()->Title) = text;
  if (field == "first name") record.StudentFirstName = text;
  if (field == "course name") record.courseName = text;
  auto save = [&](const std::string& filename) {
    return c.lesson ? lesson.Save(filename) : exam.Save(filename);
  };

  EXPECT_TRUE(save(""));
  const auto requests = course().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body.find('\x01'), std::string::npos) << requests[0].body;
  if (*c.sent) {
    EXPECT_NE(requests[0].body.find(c.sent), std::string::npos) << requests[0].body;
  }

  const std::string file = dir().File("record.xml");
  EXPECT_QUORL_ERROR(save(file), errc::kInvalidArgument, c.lesson ? "VellardLesson.Save" : "VellardExam.Save",
                     "");
  EXPECT_FALSE(platform::FileExists(file));
}

INSTANTIATE_TEST_SUITE_P(Texts, ControlCharTest, ::testing::ValuesIn(kControlCharCases), ParamName());

struct ReplyCase {
  const char* name;
  const char* reply;
  bool success;
};

// A reply counts as success when it starts with the lower-case word, whatever follows. A capital
// letter or a leading space makes it a failure.
const ReplyCase kReplyCases[] = {
    {"ExactWord", "success", true},
    {"WordAndRemark", "success: stored as 17", true},
    {"CapitalS", "Success", false},
    {"LeadingSpace", " success", false},
    {"ErrorPage", "<html>Server error</html>", false},
    {"Empty", "", false},
};

class SuccessReplyTest : public VellardExamTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SuccessReplyTest, SuppressedFailureGoesToServerErrorStr) {
  auto v = Loaded();
  // The status is 200 in each case, so the reply text alone decides.
  course().SetSubmitReply(GetParam().reply, 200);
  EXPECT_EQ(v->Save("", true), GetParam().success);
  // An empty reply leaves ServerErrorStr empty on failure too, so callers have to go by the return
  // value.
  EXPECT_EQ(v->ServerErrorStr, GetParam().success ? "" : GetParam().reply);
  EXPECT_TRUE(messages().messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, SuccessReplyTest, ::testing::ValuesIn(kReplyCases), ParamName());

TEST_F(VellardExamTest, FailureMessageNamesHostAndReplyButNotTheKey) {
  auto v = Loaded();
  v->ServerErrorStr = "old";
  course().SetSubmitReply(std::string("rejected key ") + kFirstKey, 500);
  EXPECT_FALSE(v->Save(""));
  ASSERT_EQ(messages().messages().size(), 1u);
  EXPECT_EQ(messages().messages()[0].title, "Quorl");
  EXPECT_EQ(messages().messages()[0].text,
            "Save to Vellard Server failed - SubmitHost = '" + course().BaseUrl() +
                "submit.asp'\rVellard Server Response - 'rejected key \xE2\x80\xA6'");
  EXPECT_EQ(v->ServerErrorStr, "old");
}

TEST_F(VellardExamTest, UnreachableOrEmptySubmitHostFailsSilently) {
  auto v = Loaded();
  // With no host or no answer there is no reply to show, so false is the only sign of the failure.
  v->SubmitHost = "";
  EXPECT_FALSE(v->Save(""));
  v->SubmitHost = DeadUrl() + "submit.asp";
  EXPECT_FALSE(v->Save(""));
  EXPECT_TRUE(messages().messages().empty());
  EXPECT_EQ(v->ServerErrorStr, "");
}

TEST_F(VellardExamTest, LocalSaveWritesTheDocumentInItsOrderAndLoadsBack) {
  auto v = Loaded();
  const std::string path = dir().File("copy.xml");
  ASSERT_TRUE(v->Save(path));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  pugi::xml_node c3 = doc.child("KORUN_INPUTS").child("COURSE_LIST").child("COURSE");
  std::string order;
  for (pugi::xml_node c : c3.children()) order += std::string(c.name()) + " ";
  EXPECT_EQ(order,
            "str_Name SUBMIT_HOST_V3 SUBMIT_HOST_V3_BACKUP CURRENT_LOCATION STUDENT INSTRUCTOR EXAM_LIST ");
  EXPECT_STREQ(c3.attribute("ID").value(), "C3");
  EXPECT_STREQ(c3.child("STUDENT").attribute("ID").value(), "s42");
  std::string instructor;
  for (pugi::xml_node c : c3.child("INSTRUCTOR").children()) instructor += std::string(c.name()) + " ";
  EXPECT_EQ(instructor, "str_FirstName str_LastName HOST ");

  VellardExam back;
  ASSERT_TRUE(back.Load(path, Variant::Null()));
  EXPECT_EQ(back.SubmitHost, v->SubmitHost);
  EXPECT_EQ(back.InstructorHost, "ih");
  EXPECT_EQ(back.theExam()->Title, "Final");
  EXPECT_TRUE(course().Requests().empty());
}

TEST_F(VellardExamTest, SaveToObjectUrlPostsTheDocumentUnchanged) {
  auto v = Loaded();
  // A web address given as path receives the XML document by post, with its query left as it is.
  const std::string url = objects().BaseUrl() + "vellard/store.asp?x=1";
  objects().ScriptReply("");
  EXPECT_TRUE(v->Save(url));
  // An empty reply means stored; any text is taken as the error and shown as it stands.
  objects().ScriptReply("disk full");
  EXPECT_FALSE(v->Save(url));
  auto requests = objects().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].url, url);
  // The key belongs to submissions, so the stored document must not carry it.
  EXPECT_EQ(requests[0].body.find(kFirstKey), std::string::npos);
  EXPECT_NE(requests[0].body.find("<KORUN_INPUTS><COURSE_LIST><COURSE ID=\"C3\">"), std::string::npos);
  ASSERT_EQ(messages().messages().size(), 1u);
  EXPECT_EQ(messages().messages()[0].text, "disk full");
  EXPECT_EQ(messages().messages()[0].title, "Quorl");
}

TEST_F(VellardExamTest, SaveOtherExamSendsTheOtherAndKeepsTheHeldExam) {
  auto v = Loaded();
  auto held = v->theExam();
  auto other = std::make_shared<Exam>();
  other->ExamID = "OTHER";
  EXPECT_TRUE(v->SaveOtherExam("", other));
  // The pointers are compared, so the very same exam object has to be back in place after the
  // other one was sent.
  EXPECT_EQ(v->theExam(), held);
  EXPECT_NE(course().Requests().at(0).body.find("&exam_id=OTHER&"), std::string::npos);
}

TEST_F(VellardExamTest, DeleteOfAnObjectUrlSendsNothing) {
  VellardExam v;
  // Delete refuses a web address without contacting the server, unlike LiveExResults::Delete,
  // which removes an object there.
  EXPECT_FALSE(v.Delete(objects().BaseUrl() + "copy.xml"));
  EXPECT_TRUE(objects().Requests().empty());
  const std::string path = WriteFile("copy.xml", "<x/>");
  EXPECT_TRUE(v.Delete(path));
  EXPECT_FALSE(platform::FileExists(path));
  // The file is already gone, so the second deletion gives false.
  EXPECT_FALSE(v.Delete(path));
}

TEST_F(VellardExamTest, SetPreferencesGivesTheExamThatSet) {
  VellardExam v;
  auto prefs = std::make_shared<Preferences>();
  v.SetPreferences(prefs);
  // The exam shares the caller's object instead of copying it, so clearing Inherited changes the
  // set the caller still holds.
  EXPECT_EQ(v.theExam()->Prefs(), prefs);
  EXPECT_FALSE(prefs->Inherited);
  EXPECT_TRUE(CreateObjectAs<VellardExam>("QuorlLorvix.VellardExam"));
}

}  // namespace
}  // namespace quorl

#include "quorl/reporting/vellard_lesson.h"

#include <gtest/gtest.h>

#include "quorl/frame/class_table.h"
#include "support/course_server_fixture.h"

namespace quorl {
namespace {

// The lesson text is spliced in as further children of COURSE after the student, so a test can
// pass none, one or several lesson elements.
std::string CourseDoc(const std::string& lessons) {
  return "<KORUN_INPUTS><COURSE_LIST><COURSE ID='C3'><str_Name>Office</str_Name>"
         "<STUDENT ID='s42'><str_FirstName>Ann</str_FirstName><str_LastName>Lee</str_LastName></STUDENT>" +
         lessons + "</COURSE></COURSE_LIST></KORUN_INPUTS>";
}

// Only t2 carries a completed date, which gives the submission one Y between two Ns. The escaped
// ampersand has to come back as a plain one after loading.
constexpr const char* kLesson =
    "<LESSON ID='L1' EXTERNAL_ID='A5'><title>Tables &amp; charts</title><taskList>"
    "<taskRef>t1</taskRef><taskRef completed='3/5/2003'>t2</taskRef><taskRef>t3</taskRef>"
    "</taskList></LESSON>";

class VellardLessonTest : public CourseServerTest {};

TEST_F(VellardLessonTest, LessonComesFromLessonElementThenLowerCase) {
  VellardLesson both;
  ASSERT_TRUE(both.Load(
      WriteFile("both.xml", CourseDoc("<lesson><title>lower</title></lesson>" + std::string(kLesson))),
      Variant::Null()));
  EXPECT_EQ(both.theLesson()->Title, "Tables & charts");
  EXPECT_EQ(both.theLesson()->Tasks()->Count(), 3);

  VellardLesson lower;
  ASSERT_TRUE(lower.Load(WriteFile("lower.xml", CourseDoc("<lesson><title>lower</title></lesson>")),
                         Variant::Null()));
  EXPECT_EQ(lower.theLesson()->Title, "lower");

  VellardLesson neither;
  neither.theLesson()->Title = "kept";
  ASSERT_TRUE(neither.Load(WriteFile("none.xml", CourseDoc("")), Variant::Null()));
  EXPECT_EQ(neither.theLesson()->Title, "kept");
  EXPECT_EQ(neither.StudentID, "s42");
}

TEST_F(VellardLessonTest, SavedDocumentLoadsBackWithTheLesson) {
  VellardLesson v;
  ASSERT_TRUE(v.Load(WriteFile("c.xml", CourseDoc(kLesson)), Variant::Null()));
  const std::string path = dir().File("copy.xml");
  ASSERT_TRUE(v.Save(path));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  std::string order;
  for (pugi::xml_node c : doc.child("KORUN_INPUTS").child("COURSE_LIST").child("COURSE").children())
    order += std::string(c.name()) + " ";
  EXPECT_EQ(order,
            "str_Name SUBMIT_HOST_V3 SUBMIT_HOST_V3_BACKUP CURRENT_LOCATION STUDENT INSTRUCTOR LESSON ");

  VellardLesson back;
  ASSERT_TRUE(back.Load(path, Variant::Null()));
  EXPECT_EQ(back.theLesson()->LessonID, "L1");
  ASSERT_EQ(back.theLesson()->Tasks()->Count(), 3);
  EXPECT_EQ(back.theLesson()->Tasks()->Item(2)->CompletionDate, Date::FromParts(2003, 3, 5));
}

TEST_F(VellardLessonTest, SubmissionListsEachTaskAndItsCompletion) {
  course().AddCourse("/lesson.asp", CourseDoc(kLesson));
  VellardLesson v;
  ASSERT_TRUE(v.Load(course().BaseUrl() + "lesson.asp?id=L1", Variant::Null()));
  v.SubmitHost = course().BaseUrl() + "submit.asp";
  EXPECT_TRUE(v.Save(""));
  auto r = course().Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].target, std::string("/lesson.asp?id=L1&key=") + kFirstKey);
  EXPECT_EQ(r[1].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r[1].body, std::string("studentName=AnnLee&student_id=s42&lesson_id=L1&assignment_id=A5"
                                   "&moduleName=Tables %26 charts&key=") +
                           kFirstKey +
                           "&task_id0=t1&completed0=N&task_id1=t2&completed1=Y&task_id2=t3&completed2=N");
}

TEST_F(VellardLessonTest, EmptyNamesAndNoTasks) {
  VellardLesson v;
  ASSERT_TRUE(v.Load(WriteFile("c.xml", "<KORUN_INPUTS><COURSE_LIST><COURSE/></COURSE_LIST></KORUN_INPUTS>"),
                     Variant::Null()));
  v.SubmitHost = course().BaseUrl() + "submit.asp";
  course().SetSubmitReply("Success");
  EXPECT_FALSE(v.Save("", true));
  EXPECT_EQ(v.ServerErrorStr, "Success");
  // Empty values keep their field names, while a lesson without tasks adds no task_id or completed
  // pairs.
  EXPECT_EQ(course().Requests().at(0).body,
            std::string("studentName=&student_id=&lesson_id=&assignment_id=&moduleName=&key=") + kFirstKey);
  // Deleting by URL is refused locally: the object server sees no request.
  EXPECT_FALSE(v.Delete(objects().BaseUrl() + "c.xml"));
  EXPECT_TRUE(objects().Requests().empty());
  EXPECT_TRUE(CreateObjectAs<VellardLesson>("QuorlLorvix.VellardLesson"));
}

}  // namespace
}  // namespace quorl

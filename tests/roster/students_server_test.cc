// The roster against the real object server on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/roster/students.h"
#include "quorl/store/security.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/roster_ids.h"

namespace quorl {
namespace {

constexpr const char* kRoster =
    "<?xml version=\"1.0\"?><students autoStudentID=\"4\">"
    "<student><id>S1</id><name><first>Pat</first><last>Doe</last></name><username>pat</username></student>"
    "<student><id>S2</id><name><first>Kim</first><last>Lee</last></name><username>kim</username></student>"
    "</students>";

class StudentsServerTest : public LoopbackServerTest {
 protected:
  std::string stored_path() { return (server().Root() / "roster.xml").string(); }
  void Store(const std::string& text) { platform::WriteFileAtomic(stored_path(), text); }
  std::string Stored() { return platform::ReadFile(stored_path()).value_or("<missing>"); }
  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const auto& r : server().Requests()) targets.push_back(r.target);
    server().ClearRequests();
    return targets;
  }
};

TEST_F(StudentsServerTest, LoadAndSaveUseTheFullForm) {
  Store(kRoster);
  Security().SetValidationString("LoginKey=k1&LoginValue=v1");
  Students students;
  ASSERT_TRUE(students.Load(Url("?a=1/roster.xml"), Variant::Null()));
  EXPECT_EQ(students.Items()->Count(), 2);
  ASSERT_TRUE(students.Save(Url("?a=1/copy.xml"), Variant::Null()));
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{
                "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&a=1&LoginKey=k1&LoginValue=v1",
                "/SaveLorvixObject.asp?ObjName=Students&FileName=copy.xml&a=1&LoginKey=k1&LoginValue=v1",
            }));
  Students copy;
  ASSERT_TRUE(copy.Load(Url("copy.xml"), Variant::Null()));
  EXPECT_TRUE(copy.MatchUserName("kim"));

  // A server that does not hold the roster answers with nothing: false, empty.
  EXPECT_FALSE(students.Load(Url("none.xml"), Variant::Null()));
  EXPECT_EQ(students.Items()->Count(), 0);
}

TEST_F(StudentsServerTest, SaveAndAddSendTheRawDocumentOfTheDom) {
  Store(kRoster);
  Students students;
  ASSERT_TRUE(students.Load(Url("roster.xml"), Variant::Null()));
  auto odd = NewStudent("S3<&>", "odd\"one\t");
  odd->SetMiddleInit("\x7f");
  odd->SetEncryptedPassword("0123");
  students.Items()->Add(odd, odd->StudentID());
  // What SaveToXMLNode builds under a `students` root with the counter.
  auto dom = [&](Students& roster, const char* counter) {
    pugi::xml_document doc;
    xml::StartDocument(doc);
    pugi::xml_node root = doc.append_child("students");
    root.append_attribute("autoStudentID") = counter;
    roster.SaveToXMLNode(root, Variant::Null());
    return xml::Serialize(doc, false);
  };
  server().ClearRequests();
  ASSERT_TRUE(students.Save(Url("copy.xml"), Variant::Null()));
  ASSERT_EQ(server().Requests().size(), 1u);
  EXPECT_EQ(server().Requests()[0].body, dom(students, "4"));

  // AddStudent writes the short form of the same document.
  server().ClearRequests();
  Students adder;
  ASSERT_TRUE(adder.AddStudent(Url("copy.xml"), NewStudent("", "new"), Variant::Null()));
  const auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 2u);  // the load and the save
  EXPECT_EQ(requests[1].body, dom(adder, "5"));
}

TEST_F(StudentsServerTest, LoadWithFilterSendsTheFiltersAfterTheFileName) {
  Store(kRoster);
  Students students;
  ASSERT_TRUE(students.LoadWithFilter(Url("?a=1/roster.xml"), Variant::Null(), "C 1&x=2", "S1", ""));
  ASSERT_TRUE(students.LoadWithFilter(Url("roster.xml"), Variant::Null(), "", "", "SID00001"));
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&CourseID=C%201%26x%3D2"
                           "&SectionID=S1&a=1",
                           "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&StudentID=SID00001",
                       }));
}

TEST_F(StudentsServerTest, AddStudentCreatesARosterTheServerDoesNotHold) {
  Students students;
  auto pat = NewStudent("", "pat");
  ASSERT_TRUE(students.AddStudent(Url("?a=1/roster.xml"), pat, Variant::Null()));
  EXPECT_EQ(pat->StudentID(), "SID00001");
  // Reload and write in the short form; the roster is created with Save (full form).
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&",
                           "/SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml&a=1",
                           "/LoadLorvixObject.asp?ObjName=Students&FileName=roster.xml&",
                           "/SaveLorvixObject.asp?ObjName=Students&FileName=roster.xml&",
                       }));
  Students stored;
  ASSERT_TRUE(stored.Load(Url("roster.xml"), Variant::Null()));
  EXPECT_EQ(stored.MatchUserName("pat")->StudentID(), "SID00001");

  // A duplicate is written back unchanged before the error.
  server().ClearRequests();
  EXPECT_QUORL_ERROR(students.AddStudent(Url("roster.xml"), NewStudent("", "pat"), Variant::Null()),
                     kObjectError + 635, "students:AddStudent", "Duplicate Username - pat");
  EXPECT_EQ(Targets().size(), 2u);
}

TEST_F(StudentsServerTest, AddStudentShowsASaveReplyAndStillSucceeds) {
  Store(kRoster);
  MessageRecorder messages;
  server().AddPage("SaveLorvixObject.asp",
                   [](const server::PageRequest&) { return server::ScriptedReply{"Roster saved with a note"}; });
  Students students;
  auto lee = NewStudent("", "lee");
  EXPECT_TRUE(students.AddStudent(Url("roster.xml"), lee, Variant::Null()));
  EXPECT_EQ(lee->StudentID(), "SID00005");
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "Roster saved with a note");
  EXPECT_EQ(messages.messages()[0].title, "Quorl");
}

TEST_F(StudentsServerTest, AnErrorPageNeverLeadsToAnOverwrite) {
  Store(kRoster);
  for (const char* reply : {"<html><body>Internal error", "Service unavailable", " "}) {
    SCOPED_TRACE(reply);
    server().ScriptReply(reply, 500);
    Students students;
    EXPECT_FALSE(students.AddStudent(Url("roster.xml"), NewStudent("", "new"), Variant::Null()));
    EXPECT_EQ(Targets().size(), 1u);  // the load alone
    EXPECT_EQ(Stored(), kRoster);
  }
}

TEST_F(StudentsServerTest, DeleteStudentAsksTheServerToDeleteOneStudent) {
  Store(kRoster);
  MessageRecorder messages;
  Students students;
  ASSERT_TRUE(students.Load(Url("roster.xml"), Variant::Null()));
  server().ClearRequests();

  server().ScriptReply("");
  ASSERT_TRUE(students.DeleteStudent(Url("?a=1/roster.xml"), NewStudent("S1", "pat"), Variant::Null()));
  EXPECT_EQ(Targets(), std::vector<std::string>{
                           "/DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S1&a=1"});
  EXPECT_FALSE(students.Exists("S1"));
  EXPECT_FALSE(students.MatchUserName("pat"));

  // A reply with text: shown, false, the roster in memory unchanged.
  server().ScriptReply("No such student");
  EXPECT_FALSE(students.DeleteStudent(Url("roster.xml"), NewStudent("S2", "kim"), Variant::Null()));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "No such student");
  EXPECT_EQ(messages.messages()[0].title, "Quorl");
  EXPECT_TRUE(students.Exists("S2"));

  // The server deleted a student this object does not hold: the removal raises.
  server().ScriptReply("");
  EXPECT_QUORL_ERROR(students.DeleteStudent(Url("roster.xml"), NewStudent("", "zed"), Variant::Null()),
                     errc::kInvalidArgument, "", "");
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "/DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml&StudentID=S2",
                           "/DeleteLorvixObject.asp?ObjName=Student&FileName=roster.xml",
                       }));
  EXPECT_EQ(Stored(), kRoster);  // every reply was scripted
}

}  // namespace
}  // namespace quorl

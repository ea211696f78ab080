/*
 * Checks that title records come out alike from a local folder and from a server. The local tests
 * write small documents into a temporary folder and read them back through LoadValues, ListTitles
 * and the exam classes. The server tests script a reply first, make the call, then compare both
 * the records and the request target that reached the loopback server. Tests that set a validation
 * string set it back to empty before their checks, so that it does not leak into a later request.
 * ForEachRecord, which cuts a semicolon-separated reply into records, is driven on its own from a
 * table.
 */
#include "store/title_listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "quorl/assessment/exam.h"
#include "quorl/frame/class_table.h"
#include "quorl/prefs/exam_list.h"
#include "quorl/store/security.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace quorl::store {
namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string TitledDoc(const std::string& title) { return "<exam><title>" + title + "</title></exam>"; }

// The length test must come first: for a name shorter than the tail the unsigned subtraction would
// wrap and compare would throw. The match is case-sensitive and tied to the end of the name.
bool EndsWithXl(const std::string& name) {
  const std::string tail = "_qvxl.xml";
  return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// The first string comes back as the error source when a reply is cut, and the second is sent as
// ObjName in the request.
Listing TestListing(Form form, ReplyDirectory where) {
  return Listing{"Test.GetThings", "ExamList", "", form, EndsWithXl, "Exam", where};
}

TEST(TitleFilenameTest, SetValuesSetsTheThreeFields) {
  auto t = CreateObjectAs<TitleFilename>("QuorlLorvix.TitleFilename");
  EXPECT_TRUE(t->SetValues("Final", "C:\\data/", "final_qvxm.xml"));
  EXPECT_EQ(t->Title, "Final");
  EXPECT_EQ(t->Directory, "C:\\data/");
  EXPECT_EQ(t->filename, "final_qvxm.xml");
  EXPECT_EQ(static_cast<int>(t->LessonObjType), 0);
}

// The separator is the caller's job, which is why the other tests that call LoadValues on a folder
// add the "/" themselves.
TEST(TitleFilenameTest, LocalLoadJoinsDirectoryAndNameWithoutSeparator) {
  TempDir dir;
  const std::string folder = dir.File("data");       // ".../data", no final separator
  WriteFile(folder + "x.xml", TitledDoc("Joined"));  // ".../datax.xml"
  TitleFilename t;
  EXPECT_TRUE(t.LoadValues(folder, "x.xml"));
  EXPECT_EQ(t.Title, "Joined");
  EXPECT_EQ(t.Directory, folder);
  EXPECT_EQ(t.filename, "x.xml");
}

TEST(TitleFilenameTest, UnreadableDocumentLeavesTheRecordUnchanged) {
  TempDir dir;
  // The exam element is never closed, so the document exists but is not well-formed.
  WriteFile(dir.File("bad.xml"), "<exam><title>x</title>");
  TitleFilename t;
  // Known old values make it visible if a failed load clears or half fills the record.
  t.SetValues("old", "d", "f");
  EXPECT_FALSE(t.LoadValues(dir.path().string() + "/", "bad.xml"));
  EXPECT_FALSE(t.LoadValues(dir.path().string() + "/", "missing.xml"));
  EXPECT_EQ(t.Title, "old");
  EXPECT_EQ(t.Directory, "d");
  EXPECT_EQ(t.filename, "f");
}

// A well-formed document without a title raises, whereas an unreadable or missing one just makes
// LoadValues return false.
TEST(TitleFilenameTest, DocumentWithoutTitleRaisesNamingTheFile) {
  TempDir dir;
  const std::string folder = dir.path().string() + "/";
  WriteFile(folder + "notitle.xml", "<exam><name>x</name></exam>");
  TitleFilename t;
  EXPECT_QUORL_ERROR(
      t.LoadValues(folder, "notitle.xml"), errc::kObjectNotSet, "TitleFilename.LoadValues",
      "Object variable or With block variable not set: no title element in " + folder + "notitle.xml");
}

TEST(TitleListingTest, LocalScanUsesTheTestInNameOrderAndTheSlashedDirectory) {
  TempDir dir;
  // Written before the "a" file, so the expected order First, Third cannot come from the order of
  // creation.
  WriteFile(dir.File("c_qvxl.xml"), TitledDoc("Third"));
  WriteFile(dir.File("a_qvxl.xml"), TitledDoc("First"));
  // This name and the next two fail EndsWithXl: one by its upper case, the others because
  // something follows the tail.
  WriteFile(dir.File("b_QVXL.xml"), TitledDoc("Upper"));
  WriteFile(dir.File("d_qvxl.xml.bak"), TitledDoc("Backup"));
  WriteFile(dir.File("e_qvxl.xml.tmp-AbC123"), TitledDoc("Temporary"));
  // Passes the name test but cannot be parsed. The listing leaves it out instead of failing, so
  // two of the six files remain.
  WriteFile(dir.File("broken_qvxl.xml"), "<exam>");
  const std::string folder = dir.path().string();
  auto list = ListTitles(folder, TestListing(Form::Short, ReplyDirectory::ServerBase));
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Item(1)->Title, "First");
  EXPECT_EQ(list->Item(1)->filename, "a_qvxl.xml");
  EXPECT_EQ(list->Item(1)->Directory, folder + "/");
  EXPECT_EQ(list->Item(2)->Title, "Third");
  // A trailing separator of either kind gives the same directory.
  EXPECT_EQ(
      ListTitles(folder + "/", TestListing(Form::Short, ReplyDirectory::ServerBase))->Item(1)->Directory,
      folder + "/");
}

// "C:\data" and "C:\data\" are one folder: every listing of it, whichever
// separator ends it, lists the same records with the same directory.
TEST(TitleListingTest, AFolderEndedByEitherSeparatorListsTheSame) {
  TempDir dir;
  WriteFile(dir.File("a_qvxl.xml"), TitledDoc("List"));
  WriteFile(dir.File("final_qvxm.xml"), TitledDoc("Final"));
  // The "s1" in this name is the student that GetExamInfo is asked for below.
  WriteFile(dir.File("final_qvxm_s1_01.xml"), "<exam pctCorrect=\"50\"><title>Final</title></exam>");
  const std::string folder = dir.path().string();
  struct Operation {
    const char* name;
    std::function<std::string(const std::string& directory)> list;
  };
  // Generic, so that listings with different record types can all be flattened to
  // "Title|Directory|filename;" and compared as strings.
  auto describe = [](const auto& records) {
    std::string out;
    for (const auto& r : *records) out += r->Title + "|" + r->Directory + "|" + r->filename + ";";
    return out;
  };
  const Operation operations[] = {
      {"ListTitles",
       [&](const std::string& d) {
         return describe(ListTitles(d, TestListing(Form::Short, ReplyDirectory::ServerBase)));
       }},
      {"GetExamLists", [&](const std::string& d) { return describe(ExamList().GetExamLists(d)); }},
      {"GetExams", [&](const std::string& d) { return describe(Exam().GetExams(d, ExamTypes::All)); }},
      {"GetExamInfo", [&](const std::string& d) { return describe(Exam().GetExamInfo(d, "s1")); }},
      {"GetExamInfo2", [&](const std::string& d) { return describe(Exam().GetExamInfo2(d, "")); }},
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    const std::string plain = op.list(folder);
    // Without this check, operations that found nothing would pass by comparing empty strings. The
    // bars on both sides make the folder with its one slash match the whole Directory field.
    EXPECT_NE(plain.find("|" + folder + "/|"), std::string::npos) << plain;
    EXPECT_EQ(op.list(folder + "/"), plain);
    EXPECT_EQ(op.list(folder + "\\"), plain);
  }
}

TEST(TitleListingTest, MissingFolderIsAnEmptyList) {
  TempDir dir;
  EXPECT_EQ(ListTitles(dir.File("nowhere"), TestListing(Form::Full, ReplyDirectory::Argument))->Count(), 0);
}

// Unlike a file that cannot be parsed, one well-formed file without a title ends the whole listing
// with the error from LoadValues.
TEST(TitleListingTest, LocalFileWithoutTitleFailsTheListing) {
  TempDir dir;
  WriteFile(dir.File("a_qvxl.xml"), "<examList/>");
  EXPECT_QUORL_ERROR(ListTitles(dir.path().string(), TestListing(Form::Full, ReplyDirectory::Argument)),
                     errc::kObjectNotSet, "TitleFilename.LoadValues", "");
}

TEST(ForEachRecordTest, SplitsAtSemicolonsAndRejectsACutRecord) {
  struct Case {
    const char* reply;
    std::size_t per_record;
    int records;  // -1: raises
  };
  // The number of semicolons decides: it must be a multiple of per_record, and text after the last
  // one is not a field. So "a;b;trailing text" has two and gives one record, "a;b" has one and
  // raises, and ";;" is one record of two empty fields.
  const Case cases[] = {
      {"", 2, 0},
      {"an error page without separators", 2, 0},
      {"a;b;", 2, 1},
      {"a;b;c;d;", 2, 2},
      {"a;b;trailing text", 2, 1},
      {";;", 2, 1},
      {"a;b", 2, -1},
      {"a;b;c;", 2, -1},
      {"t;f;1;50;q1;", 5, 1},
      {"t;f;1;50;", 5, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    int seen = 0;
    auto count = [&](std::span<const std::string_view> f) {
      EXPECT_EQ(f.size(), c.per_record);
      ++seen;
    };
    if (c.records < 0) {
      EXPECT_QUORL_ERROR(ForEachRecord(c.reply, c.per_record, "S.Op", "L", count), errc::kInputPastEnd,
                         "S.Op", "Input past end of file: the reply of the listing L ends inside a record");
      // "a;b;c;" starts with a complete record, yet the callback must not see it: the reply is
      // rejected before any record is handed out.
      EXPECT_EQ(seen, 0);
    } else {
      ForEachRecord(c.reply, c.per_record, "S.Op", "L", count);
      EXPECT_EQ(seen, c.records);
    }
  }
}

class TitleListingServerTest : public LoopbackServerTest {
 protected:
  // Gives an empty string when no request arrived, so a comparison fails cleanly instead of
  // reading the back of an empty list.
  std::string LastTarget() {
    auto r = server().Requests();
    return r.empty() ? "" : r.back().target;
  }
};

TEST_F(TitleListingServerTest, ReplyPairsBecomeRecordsWithTheServerBase) {
  server().ScriptReply("Mid-term;mid_qvxl.xml;Final;final_qvxl.xml;");
  auto list = ListTitles(Url("?a=1/"), TestListing(Form::Short, ReplyDirectory::ServerBase));
  // The short form ends at the "&" after the object name; the "a=1" of the address is not passed
  // on.
  EXPECT_EQ(LastTarget(), "/GetTitleFileNames.asp?ObjName=ExamList&");
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Item(1)->Title, "Mid-term");
  EXPECT_EQ(list->Item(1)->filename, "mid_qvxl.xml");
  EXPECT_EQ(list->Item(1)->Directory, server().BaseUrl());
  EXPECT_EQ(list->Item(2)->Title, "Final");
  EXPECT_EQ(list->Item(2)->Directory, server().BaseUrl());
}

TEST_F(TitleListingServerTest, FullFormCarriesQueryAndValidationAndKeepsTheArgument) {
  SetCurrentValidationString("LoginKey=k&LoginValue=v");
  Listing listing = TestListing(Form::Full, ReplyDirectory::Argument);
  listing.obj_name = "Exam";
  // Brings its own leading "&", since it follows the object name directly in the request.
  listing.params = "&ExamType=-1";
  server().ScriptReply("T;t_qvxm.xml;");
  auto list = ListTitles(Url("?a=1/"), listing);
  // Done before the checks, because a failing ASSERT leaves the test at once and would skip a
  // later reset.
  SetCurrentValidationString("");
  // The order is object name, params, the query of the address without its final slash, then the
  // validation string.
  EXPECT_EQ(LastTarget(), "/GetTitleFileNames.asp?ObjName=Exam&ExamType=-1&a=1&LoginKey=k&LoginValue=v");
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Item(1)->Directory, Url("?a=1/"));
}

TEST_F(TitleListingServerTest, CutReplyAndEmptyReply) {
  // One semicolon for a record of two fields: the file name is there but not ended, so the reply
  // counts as cut.
  server().ScriptReply("Mid-term;mid_qvxl.xml");
  EXPECT_QUORL_ERROR(ListTitles(Url(""), TestListing(Form::Short, ReplyDirectory::ServerBase)),
                     errc::kInputPastEnd, "Test.GetThings",
                     "Input past end of file: the reply of the listing "
                     "GetTitleFileNames.asp?ObjName=ExamList ends inside a record");
  server().ScriptReply("");
  EXPECT_EQ(ListTitles(Url(""), TestListing(Form::Short, ReplyDirectory::ServerBase))->Count(), 0);
}

TEST_F(TitleListingServerTest, LoadValuesAsksTheServerWithTheObjName) {
  SetCurrentValidationString("V=1");
  server().ScriptReply(TitledDoc("On server"));
  TitleFilename t;
  EXPECT_TRUE(t.LoadValues(Url("?q=2/"), "a b.xml", "ExamList"));
  SetCurrentValidationString("");
  // The space in the file name is sent as %20, and the address query loses its final slash here
  // while Directory below keeps the address as given.
  EXPECT_EQ(LastTarget(), "/LoadLorvixObject.asp?ObjName=ExamList&FileName=a%20b.xml&q=2&V=1");
  EXPECT_EQ(t.Title, "On server");
  EXPECT_EQ(t.Directory, Url("?q=2/"));
  EXPECT_EQ(t.filename, "a b.xml");
}

}  // namespace
}  // namespace quorl::store

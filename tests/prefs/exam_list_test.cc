/*
 * Checks how ExamList finds, loads, saves and deletes exam lists, first in local folders and then
 * through a server site. The local tests write files below a temporary folder, call GetExamLists
 * or Load, and look at the collections that come back. The server tests seed documents into the
 * site's store, make the same calls with URLs, and also compare the request targets the server
 * recorded. The local tests and the scripted-reply test compile only without
 * QUORL_DATABASE_STORE_TESTS; the other server tests compile either way.
 */
#include "quorl/prefs/exam_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quorl/frame/class_table.h"
#include "quorl/store/security.h"
#include "support/error_assert.h"
#include "support/message_recorder.h"
#include "support/server_site.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// Its callers drop out when QUORL_DATABASE_STORE_TESTS is defined, and the attribute keeps that
// build free of an unused-function warning. The parent folders are made first because an ofstream
// does not create them.
[[maybe_unused]] void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ExamDoc(const std::string& title) { return "<exam><title>" + title + "</title></exam>"; }

// `files` goes in as raw markup, so callers pass ready-made <examFile> elements, or "" for a list
// without exams. The empty <pref/> is needed because Load raises kObjectNotSet when the element is
// absent.
std::string ListDoc(const std::string& files, const std::string& title = "Week 1") {
  return "<examList><title>" + title + "</title><pref/>" + files + "</examList>";
}

// A file that cannot be opened reads as an empty string, so it shows up as a failed search in the
// caller.
[[maybe_unused]] std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifndef QUORL_DATABASE_STORE_TESTS
class ExamListTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string Folder(const std::string& name) const { return dir_.File(name); }
  TempDir dir_;
};

// The suffix match respects case and is tied to the end of the name: b_QVXL.xml fails on case,
// c_qvxl.xml.bak on what follows the suffix.
TEST_F(ExamListTest, GetExamListsKeepsOnlyTheExactSuffix) {
  WriteFile(Path("lists/a_qvxl.xml"), ListDoc(""));
  WriteFile(Path("lists/b_QVXL.xml"), ListDoc(""));
  WriteFile(Path("lists/c_qvxl.xml.bak"), ListDoc(""));
  ExamList list;
  auto found = list.GetExamLists(Folder("lists"));
  ASSERT_EQ(found->Count(), 1);
  EXPECT_EQ(found->Item(1)->filename, "a_qvxl.xml");
  EXPECT_EQ(found->Item(1)->Title, "Week 1");
  // The folder was passed without a trailing slash; the record's Directory has one added.
  EXPECT_EQ(found->Item(1)->Directory, Folder("lists") + "/");
  // A folder that does not exist gives an empty collection, neither null nor an error.
  EXPECT_EQ(list.GetExamLists(Folder("missing"))->Count(), 0);
}

// Each of the four names has its own outcome: final is in both folders and the first wins, mid is
// only in the second, gone is in neither and is dropped, and broken is malformed in the first, so
// the search goes on to the second. That leaves three records.
TEST_F(ExamListTest, LoadFindsEachExamInTheFirstDirectoryThatHoldsIt) {
  WriteFile(Path("exams/final_qvxm.xml"), ExamDoc("Final (exams)"));
  WriteFile(Path("shared/final_qvxm.xml"), ExamDoc("Final (shared)"));
  WriteFile(Path("shared/mid_qvxm.xml"), ExamDoc("Mid-term"));
  WriteFile(Path("exams/broken_qvxm.xml"), "<exam>");
  WriteFile(Path("shared/broken_qvxm.xml"), ExamDoc("Repaired"));
  WriteFile(Path("l_qvxl.xml"),
            ListDoc("<examFile>final_qvxm.xml</examFile><examFile>gone_qvxm.xml</examFile>"
                    "<examFile>mid_qvxm.xml</examFile><examFile>broken_qvxm.xml</examFile>"));
  ExamList list;
  // The folders travel as one string, split at semicolons. The second ends in a backslash, yet its
  // records report a Directory ending in "/".
  ASSERT_TRUE(list.Load(Path("l_qvxl.xml"), Folder("exams") + ";" + Folder("shared") + "\\"));
  EXPECT_EQ(list.Title, "Week 1");
  EXPECT_EQ(list.ExamListFilename, "l_qvxl.xml");
  auto exams = list.Exams();
  ASSERT_EQ(exams->Count(), 3);
  EXPECT_EQ(exams->Item(1)->Title, "Final (exams)");
  EXPECT_EQ(exams->Item(1)->Directory, Folder("exams") + "/");
  // Records are keyed by title and the lookup ignores case, so "MID-TERM" finds "Mid-term".
  EXPECT_EQ(exams->Item("MID-TERM")->Directory, Folder("shared") + "/");
  EXPECT_EQ(exams->Item(3)->Title, "Repaired");

  // Saving drops the exam that was found nowhere; directories are not written.
  ASSERT_TRUE(list.Save(Path("out_qvxl.xml")));
  ExamList back;
  ASSERT_TRUE(back.Load(Path("out_qvxl.xml"), ""));
  // No folders were given, so this zero says nothing about what was saved; the text checks below
  // do that.
  EXPECT_EQ(back.Exams()->Count(), 0);
  const std::string text = ReadAll(Path("out_qvxl.xml"));
  EXPECT_NE(text.find("<examFile>final_qvxm.xml</examFile>"), std::string::npos);
  EXPECT_EQ(text.find("gone_qvxm.xml"), std::string::npos);
  EXPECT_EQ(text.find(Folder("exams")), std::string::npos);
}

// a_qvxm.xml exists on disk and is named in the list, but with "" for the folders it is not looked
// up. Load still returns true.
TEST_F(ExamListTest, EmptyDirectoryListLoadsTitleAndPreferencesOnly) {
  WriteFile(Path("exams/a_qvxm.xml"), ExamDoc("A"));
  WriteFile(Path("l_qvxl.xml"),
            "<examList><title>T</title><pref inherited=\"0\"><timeLimit>12</timeLimit></pref>"
            "<examFile>a_qvxm.xml</examFile></examList>");
  ExamList list;
  EXPECT_TRUE(list.Load(Path("l_qvxl.xml"), ""));
  EXPECT_EQ(list.Title, "T");
  EXPECT_EQ(list.Prefs()->TimeLimit, 12);
  EXPECT_FALSE(list.Prefs()->Inherited);
  EXPECT_EQ(list.Exams()->Count(), 0);
}

// An empty piece counts only inside a list that has other text: "" alone searches nowhere, while
// "nothing;" goes on to the root.
TEST_F(ExamListTest, ListEndingInSemicolonAlsoSearchesTheRoot) {
  // The empty last piece becomes "/", so the file is looked up as "/" + name.
  const std::string rel = std::filesystem::relative(Path("a_qvxm.xml"), "/").string();
  WriteFile(Path("a_qvxm.xml"), ExamDoc("At root"));
  WriteFile(Path("l_qvxl.xml"), ListDoc("<examFile>" + rel + "</examFile>"));
  ExamList list;
  ASSERT_TRUE(list.Load(Path("l_qvxl.xml"), Folder("nothing") + ";"));
  ASSERT_EQ(list.Exams()->Count(), 1);
  EXPECT_EQ(list.Exams()->Item(1)->Directory, "/");
}

// Failures come in two kinds. A file that is missing or not well-formed makes Load return false,
// while a well-formed document that lacks a required part, or whose exams clash, raises an error.
TEST_F(ExamListTest, LoadFailures) {
  ExamList list;
  EXPECT_FALSE(list.Load(Path("missing_qvxl.xml"), ""));
  WriteFile(Path("bad_qvxl.xml"), "<examList><title>x</title>");
  EXPECT_FALSE(list.Load(Path("bad_qvxl.xml"), ""));
  // The malformed document did hold the title "x", but nothing of it reaches the list.
  EXPECT_EQ(list.Title, "");
  EXPECT_EQ(list.ExamListFilename, "");

  WriteFile(Path("notitle_qvxl.xml"), "<examList><pref/></examList>");
  EXPECT_QUORL_ERROR(list.Load(Path("notitle_qvxl.xml"), ""), errc::kObjectNotSet, "ExamList.Load",
                     "Object variable or With block variable not set: no title element in the exam list " +
                         Path("notitle_qvxl.xml"));
  WriteFile(Path("nopref_qvxl.xml"), "<examList><title>x</title></examList>");
  EXPECT_QUORL_ERROR(list.Load(Path("nopref_qvxl.xml"), ""), errc::kObjectNotSet, "ExamList.Load", "");

  // Two exams with one title (case ignored): the second add fails, the first stays.
  WriteFile(Path("e/a_qvxm.xml"), ExamDoc("Same"));
  WriteFile(Path("e/b_qvxm.xml"), ExamDoc("SAME"));
  WriteFile(Path("e/c_qvxm.xml"), "<exam/>");
  WriteFile(Path("dup_qvxl.xml"), ListDoc("<examFile>a_qvxm.xml</examFile><examFile>b_qvxm.xml</examFile>"));
  ExamList dup;
  EXPECT_QUORL_ERROR(dup.Load(Path("dup_qvxl.xml"), Folder("e")), errc::kDuplicateKey, "", "");
  // The load is not undone when it raises: exam a, added before the clash, is still in the
  // collection.
  EXPECT_EQ(dup.Exams()->Count(), 1);
  // An exam file without a title fails the load.
  WriteFile(Path("untitled_qvxl.xml"), ListDoc("<examFile>c_qvxm.xml</examFile>"));
  // The source is the record's LoadValues, not ExamList.Load, because the exam's title is read by
  // the record itself.
  EXPECT_QUORL_ERROR(dup.Load(Path("untitled_qvxl.xml"), Folder("e")), errc::kObjectNotSet,
                     "TitleFilename.LoadValues", "");
}

TEST_F(ExamListTest, PasswordAndSharedPreferences) {
  auto list = CreateObjectAs<ExamList>("QuorlLorvix.ExamList");
  // With no password set, any text passes.
  EXPECT_TRUE(list->CheckPassword("anything"));
  // The password lives in the list's Preferences, which is why the flag below changes.
  list->SetPassword("secret");
  EXPECT_TRUE(list->Prefs()->hasPassword);
  EXPECT_TRUE(list->CheckPassword("secret"));
  EXPECT_FALSE(list->CheckPassword("guess"));

  auto shared = std::make_shared<Preferences>();
  // The list keeps the caller's object rather than a copy, so the later change of TimeLimit to 99
  // shows through Prefs(). The call also turns off Inherited on that object.
  list->SetPreferences(shared);
  EXPECT_EQ(list->Prefs(), shared);
  EXPECT_FALSE(shared->Inherited);
  shared->TimeLimit = 99;
  EXPECT_EQ(list->Prefs()->TimeLimit, 99);
  // Null does not leave the list without preferences: it gets a different object, again with
  // Inherited off.
  list->SetPreferences(nullptr);
  EXPECT_NE(list->Prefs(), shared);
  EXPECT_FALSE(list->Prefs()->Inherited);
}

#endif

// The pages over a store of the test's kind (support/server_site.h).
class ExamListServerTest : public LoopbackSiteTest {
 protected:
  // Gives the latest request only, so call it right after the operation to be checked. The result
  // is empty when nothing was requested.
  std::string LastTarget() {
    auto r = server().Requests();
    return r.empty() ? "" : r.back().target;
  }
  void Store(const std::string& name, const std::string& text) { site().Seed(name, text); }
};

TEST_P(ExamListServerTest, ListingLoadSaveAndDeleteThroughTheServer) {
  Store("final_qvxm.xml", ExamDoc("Final"));
  Store("mid_qvxl.xml", ListDoc("<examFile>final_qvxm.xml</examFile>", "Mid-term"));
  Store("z_qvxl.xml", ListDoc("", "Zed"));
  // Neither this name nor the next ends in _qvxl.xml, so of the five stored documents only two are
  // listed.
  Store(".saving.1.0000abcd", ListDoc("", "Half written"));
  Store("x_qvxl.xml.tmp-AbC123", ListDoc("", "Temporary"));
  ExamList list;
  // The "?a=1/" part appears neither in the request target nor in the Directory of the records.
  auto found = list.GetExamLists(Url("?a=1/"));
  EXPECT_EQ(LastTarget(), "/GetTitleFileNames.asp?ObjName=ExamList&");
  ASSERT_EQ(found->Count(), 2);
  EXPECT_EQ(found->Item(1)->Title, "Mid-term");
  EXPECT_EQ(found->Item(1)->filename, "mid_qvxl.xml");
  EXPECT_EQ(found->Item(1)->Directory, server().BaseUrl());
  EXPECT_EQ(found->Item(2)->Title, "Zed");

  // Exams are looked up on the server with ObjName Exam (full form).
  SetCurrentValidationString("V=1");
  // The query part of the list's own address is not sent, while that of the exam folder is: "a=1"
  // is absent from the first target below and "q=2" is present in the second.
  ASSERT_TRUE(list.Load(Url("?a=1/mid_qvxl.xml"), Url("?q=2/")));
  auto requests = server().Requests();
  // Cleared so that the save and delete targets below end in a bare "&".
  SetCurrentValidationString("");
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[requests.size() - 2].target,
            "/LoadLorvixObject.asp?ObjName=ExamList&FileName=mid_qvxl.xml&V=1");
  EXPECT_EQ(requests.back().target, "/LoadLorvixObject.asp?ObjName=Exam&FileName=final_qvxm.xml&q=2&V=1");
  ASSERT_EQ(list.Exams()->Count(), 1);
  EXPECT_EQ(list.Exams()->Item(1)->Directory, Url("?q=2/"));
  EXPECT_EQ(list.ExamListFilename, "mid_qvxl.xml");

  ASSERT_TRUE(list.Save(Url("copy_qvxl.xml")));
  EXPECT_EQ(LastTarget(), "/SaveLorvixObject.asp?ObjName=ExamList&FileName=copy_qvxl.xml&");
  EXPECT_TRUE(site().Stored("copy_qvxl.xml").has_value());
  EXPECT_TRUE(list.Delete(Url("copy_qvxl.xml")));
  EXPECT_EQ(LastTarget(), "/DeleteLorvixObject.asp?ObjName=ExamList&FileName=copy_qvxl.xml&");
  // The first delete removed the document, so the second finds nothing and returns false.
  EXPECT_FALSE(list.Delete(Url("copy_qvxl.xml")));
}

TEST_P(ExamListServerTest, ServerListingSkipsWhatItCannotListAndKeepsTheFormat) {
  Store("a_qvxl.xml", "<examList><pref/></examList>");   // no title
  Store("b_qvxl.xml", "<examList><title>");              // not XML
  Store("c;d_qvxl.xml", ListDoc("", "Semicolon name"));  // a name the reply cannot carry
  Store("e_qvxl.xml", ListDoc("", "Part A; part B"));
  ExamList list;
  auto found = list.GetExamLists(Url(""));
  ASSERT_EQ(found->Count(), 1);
  // The semicolon in a title is replaced by a comma, so the entry survives with its title changed.
  // A semicolon in the file name costs the entry its place.
  EXPECT_EQ(found->Item(1)->Title, "Part A, part B");
  EXPECT_EQ(found->Item(1)->filename, "e_qvxl.xml");
}

#ifndef QUORL_DATABASE_STORE_TESTS
// The reply alone, scripted.
TEST_P(ExamListServerTest, ServerMessageOnSaveIsShownAndSaveStaysTrue) {
  MessageRecorder messages;
  server().ScriptReply("OK");
  ExamList list;
  // The reply text is shown to the user and does not count as a failure.
  EXPECT_TRUE(list.Save(Url("a_qvxl.xml")));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "OK");
  EXPECT_EQ(messages.messages()[0].title, "Quorl");
}
#endif

// A TEST_P suite runs nothing until it is instantiated; this runs the tests above for the store
// kinds of the build.
INSTANTIATE_STORE_KINDS(ExamListServerTest);

}  // namespace
}  // namespace quorl

// The quorl tool's commands run as a separate process over temporary folders
// and the loopback object server: documents, listings, the summary, the
// roster, settings and the registry, with their exit statuses, error lines
// and JSON output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "tools/tool_runner.h"

namespace {

using nlohmann::json;

// Binary mode keeps the line ends as given, which matters for the texts with \r\n. The temporary
// stream closes the file before the function returns, so a tool started next sees all of it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text and raises no error, so a comparison with known
// text fails in that case too.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds an exam document from pairs of question ID and number of right answers: {"q1", 1} becomes
// a questionRef with correct="1", and attempts and points fixed at 1. The texts go in unescaped,
// so they must not hold XML special characters.
std::string Attempt(const std::string& title, std::initializer_list<std::pair<const char*, int>> answers) {
  std::string doc = "<exam><title>" + title + "</title>";
  for (const auto& [id, correct] : answers)
    doc += "<questionRef correct=\"" + std::to_string(correct) + "\" attempts=\"1\" points=\"1\">" + id +
           "</questionRef>";
  return doc + "</exam>";
}

// Builds a roster in which everyone is in course C1, section A. The last name and user name derive
// from the ID, so a repeated ID repeats the user name as well.
std::string Roster(std::initializer_list<const char*> ids) {
  std::string doc = "<students>";
  for (const char* id : ids)
    doc += std::string("<student><id>") + id + "</id><name><first>F</first><last>L" + id +
           "</last></name><classRef>C1</classRef><sectionRef>A</sectionRef><username>u" + id +
           "</username></student>";
  return doc + "</students>";
}

class ToolCommands : public ::testing::Test {
 protected:
  // Names a file in the data folder, which is kept apart from the home folder where the tool looks
  // for its settings and registry.
  std::string Path(const std::string& name) const { return data.File(name); }
  TempDir home, data;
  ToolRunner tool{home.path().string()};
};

TEST_F(ToolCommands, PutGetDeleteLocally) {
  const std::string file = Path("prefs.xml");
  // The second argument of Run is what the tool reads on standard input.
  ToolResult put = tool.Run({"put", file}, "<pref><timeLimit>5</timeLimit></pref>");
  ASSERT_EQ(put.status, 0) << put.err;
  ToolResult get = tool.Run({"get", file});
  EXPECT_EQ(get.status, 0);
  EXPECT_NE(get.out.find("<timeLimit>5</timeLimit>"), std::string::npos) << get.out;

  // Input that is not well-formed is refused and leaves the stored document alone.
  const std::string before = ReadFile(file);
  // Neither element is closed. The input has to be checked before the file is opened for writing,
  // or the good document would already be lost.
  ToolResult bad = tool.Run({"put", file}, "<pref><timeLimit>");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("quorl: put " + file + ": standard input is not a well-formed XML document", 0), 0u)
      << bad.err;
  EXPECT_EQ(ReadFile(file), before);

  EXPECT_EQ(tool.Run({"delete", file}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  ToolResult gone = tool.Run({"get", file});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "quorl: get " + file + ": no such file\n");
  // Deleting a file that is gone is an error and not a silent success.
  EXPECT_EQ(tool.Run({"delete", file}).status, 1);
}

TEST_F(ToolCommands, CheckReportsTheFirstError) {
  // One document serves both as the good case here and again below with a bad pool, where it shows
  // that the failure is the pool's alone.
  WriteFile(Path("final_qvxm.xml"), Attempt("Final", {{"q1", 0}}));
  ToolResult ok = tool.Run({"check", Path("final_qvxm.xml"), "--class", "Exam"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, Path("final_qvxm.xml") + ": loads as Exam\n");

  // Two students under one ID: the roster's duplicate-key error.
  WriteFile(Path("roster.xml"), Roster({"s1", "s1"}));
  ToolResult dup = tool.Run({"check", Path("roster.xml"), "--class", "Students"});
  EXPECT_EQ(dup.status, 1);
  EXPECT_EQ(dup.err.rfind("quorl: check " + Path("roster.xml") + " as Students (source ", 0), 0u) << dup.err;
  // The error number is looked for by itself, because the position inside the brackets before it
  // is not pinned down.
  EXPECT_NE(dup.err.find("): 0x000001C9 "), std::string::npos) << dup.err;

  ToolResult missing = tool.Run({"check", Path("none.xml"), "--class", "Exam"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "quorl: check " + Path("none.xml") + " as Exam: no such file\n");

  // A catalogue that does not load stops the check before the document.
  ToolResult pool =
      tool.Run({"check", Path("final_qvxm.xml"), "--class", "Exam", "--pool", Path("none.xml")});
  EXPECT_EQ(pool.status, 1);
  // The message names the pool and not the document, so the reader is sent to the file that is at
  // fault.
  EXPECT_EQ(pool.err, "quorl: check: pool " + Path("none.xml") + ": no such file\n");

  // An unknown class is a mistake in the command line, hence 2 and not the 1 of a document that
  // does not load.
  EXPECT_EQ(tool.Run({"check", Path("final_qvxm.xml"), "--class", "NoSuchClass"}).status, 2);
}

TEST_F(ToolCommands, ListsExamInfoAndSummary) {
  // The bare name is the exam itself; the names with a student ID and a number added are attempts
  // at it. The listings tell the two apart by these names, so they must keep this form.
  WriteFile(Path("final_qvxm.xml"), Attempt("Final", {{"q1", 0}, {"q2", 0}}));
  WriteFile(Path("final_qvxm_s1_01.xml"), Attempt("Final", {{"q1", 1}, {"q2", 0}}));
  WriteFile(Path("final_qvxm_s2_01.xml"), Attempt("Final", {{"q1", 1}, {"q2", 1}}));
  WriteFile(Path("roster.xml"), Roster({"s1", "s2", "s3"}));
  const std::string dir = data.path().string() + "/";

  // The type raw leaves just the exam, although all three files have the same title.
  ToolResult raw = tool.Run({"list", dir, "--kind", "exams", "--type", "raw"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_EQ(raw.out, "FILE            TITLE\nfinal_qvxm.xml  Final\n");
  EXPECT_EQ(raw.err, "");  // no progress line: standard error is no terminal

  ToolResult all = tool.Run({"list", dir, "--json"});
  ASSERT_EQ(all.status, 0) << all.err;
  json listed = json::parse(all.out);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["title"], "Final");
  // The directory comes back as it was typed, with the slash at its end.
  EXPECT_EQ(listed[0]["directory"], dir);

  ToolResult info = tool.Run({"exam-info", dir, "--student", "s2", "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  json attempts = json::parse(info.out);
  // s1 has an attempt in the same folder, so a single entry shows that the filter works.
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0]["file"], "final_qvxm_s2_01.xml");
  EXPECT_EQ(attempts[0]["firstQuestion"], "q1");

  const std::vector<std::string> summary_args{
      "summary", Path("final_qvxm.xml"), "--roster", Path("roster.xml"), "--course", "C1", "--section", "A"};
  ToolResult table = tool.Run(summary_args);
  ASSERT_EQ(table.status, 0) << table.err;
  // s1 and s2 both got q1 right, 2 of 2. On q2 only s2 did, 1 of 2, which makes 50.0. s3 is on the
  // roster but has no attempt file and adds nothing to ATTEMPTS.
  EXPECT_EQ(table.out,
            "ID  ATTEMPTS  CORRECT  FACILITY%\n"
            "q1  2         2        100.0\n"
            "q2  2         1        50.0\n");
  auto json_args = summary_args;
  json_args.push_back("--json");
  ToolResult js = tool.Run(json_args);
  ASSERT_EQ(js.status, 0) << js.err;
  json summary = json::parse(js.out);
  EXPECT_EQ(summary["questions"][1]["id"], "q2");
  EXPECT_EQ(summary["questions"][1]["attempts"], 2);
  // In JSON the facility is a percentage as well, not a fraction of 1.
  EXPECT_EQ(summary["questions"][1]["facility"], 50.0);

  // A roster that does not load fails with its cause.
  ToolResult no_roster = tool.Run(
      {"summary", Path("final_qvxm.xml"), "--roster", Path("none.xml"), "--course", "C1", "--section", "A"});
  EXPECT_EQ(no_roster.status, 1);
  EXPECT_EQ(no_roster.err, "quorl: summary " + Path("final_qvxm.xml") + ": the roster " + Path("none.xml") +
                               ": no such file\n");
  // A required option left out is a usage error.
  EXPECT_EQ(tool.Run({"summary", Path("final_qvxm.xml"), "--course", "C1", "--section", "A"}).status, 2);
}

TEST_F(ToolCommands, RosterImportAddsGoodRowsAndReportsRefusedOnes) {
  const std::string roster = Path("roster.xml");
  WriteFile(Path("s.csv"),
            "LastName,firstname,UserName,Password\r\n"
            "Smith,Ann,asmith,secret\r\n"
            "Jones,Bob,,x\r\n"            // no user name
            "\"Lee, Jr\",Cy,asmith,\r\n"  // the user name is taken
            "Park,Dee\r\n"                // too few fields
            "\"O\"\"Neil\",Eve,eoneil,\r\n");
  ToolResult r = tool.Run({"roster", "import", roster, Path("s.csv")});
  // Status 1 reports that some rows were refused, yet the good rows are stored, as the listing
  // below confirms.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "added 2 of 5 students, 3 refused\n");
  const std::string row = "quorl: roster import " + roster + ": " + Path("s.csv") + " line ";
  // The refusals appear in file order, each with its line number. The row for Park is turned down
  // for its shape alone, with no error number, because it has two fields against four in the
  // header.
  EXPECT_EQ(r.err, row + "3: 0x8004027C Username is required\n" + row +
                       "4: 0x8004027B Duplicate Username - asmith\n" + row +
                       "5: has 2 fields, the header 4\n");

  ToolResult list = tool.Run({"roster", "list", roster, "--json", "--sort", "LastName"});
  ASSERT_EQ(list.status, 0) << list.err;
  json students = json::parse(list.out);
  ASSERT_EQ(students.size(), 2u);
  // Sorting puts O"Neil before Smith although Smith was added first.
  EXPECT_EQ(students[0]["lastName"], "O\"Neil");
  // The second student added gets number 2: the three refused rows between them used up no ID.
  EXPECT_EQ(students[0]["studentId"], "SID00002");
  EXPECT_EQ(students[1]["userName"], "asmith");
  // The listing only says that there is a password.
  EXPECT_EQ(students[1]["hasPassword"], true);

  WriteFile(Path("bad.csv"), "UserName,Shoe\nzed,B\n");
  // With --strict a column the roster does not know stops the import.
  ToolResult strict = tool.Run({"roster", "import", roster, Path("bad.csv"), "--strict"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("unknown column \"Shoe\""), std::string::npos) << strict.err;
}

TEST_F(ToolCommands, RosterAddReplaceDeleteAndCheck) {
  const std::string roster = Path("roster.xml");
  // The roster does not exist yet, so the first add creates it. The new ID is the entire output,
  // ready to be caught by a script.
  ToolResult add = tool.Run({"roster", "add", roster, "--username", "ann", "--last", "Smith"});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.out, "SID00001\n");
  ToolResult dup = tool.Run({"roster", "add", roster, "--username", "ann"});
  EXPECT_EQ(dup.status, 1);
  EXPECT_EQ(dup.err, "quorl: roster add " + roster + ": 0x8004027B Duplicate Username - ann\n");

  // The record keeps its user name. The duplicate check must leave out the student being replaced,
  // or every such edit would be refused.
  EXPECT_EQ(
      tool.Run({"roster", "replace", roster, "--id", "SID00001", "--username", "ann", "--last", "Smyth"})
          .status,
      0);
  // The filter asks for the new last name, so the row appears only if the replacement was stored.
  ToolResult list = tool.Run({"roster", "list", roster, "--filter", "LastName=Smyth"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "ID        LAST   FIRST  MI  COURSE  SECTION  USERNAME  PASSWORD\n"
            "SID00001  Smyth                              ann       no\n");
  // A column that does not exist is refused as a usage error; the list is not simply left
  // unsorted.
  EXPECT_EQ(tool.Run({"roster", "list", roster, "--sort", "Shoe"}).status, 2);

  EXPECT_EQ(tool.Run({"roster", "check", roster}).status, 0);
  EXPECT_EQ(tool.Run({"roster", "delete", roster, "--id", "SID00001"}).status, 0);
  ToolResult again = tool.Run({"roster", "delete", roster, "--id", "SID00001"});
  // The second delete finds nobody and says so, which tells a repeated command from one that
  // worked.
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "quorl: roster delete " + roster + ": no student with ID SID00001\n");
}

TEST_F(ToolCommands, ABadRegistryLineIsShownWithItsNumberAndSkipped) {
  // The tool keeps its registry in this folder under its home, one file for each root key.
  const std::string dir = home.File("registry");
  std::filesystem::create_directories(dir);
  // Four fields separated by tabs: key, value name, type and data. The file holds a doubled
  // backslash in the key, while the command line below takes a single one. The second line has no
  // tabs and cannot be an entry.
  WriteFile(dir + "/HKEY_LOCAL_MACHINE.reg", "Software\\\\Quorl\tPath\tsz\t/opt\r\ngarbage\r\n");
  // Both commands must give the same text. For registry get it is a warning on standard error
  // beside a successful answer; for check-setup it is the finding itself, on standard output and
  // with status 1.
  const std::string shown =
      dir +
      "/HKEY_LOCAL_MACHINE.reg line 2 is not a registry entry (it has fewer than four tab-separated fields): "
      "skipped";
  ToolResult get = tool.Run({"registry", "get", "HKLM", "Software\\Quorl", "Path"});
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, "/opt\n");
  EXPECT_EQ(get.err, "quorl: registry: " + shown + "\n");
  ToolResult setup = tool.Run({"check-setup", "App", "Sec"});
  EXPECT_EQ(setup.status, 1);
  EXPECT_EQ(setup.out, shown + "\n");
}

TEST_F(ToolCommands, SettingsRegistryAndConfig) {
  // XMLDir points to a folder that exists, which is what lets check-setup succeed below.
  EXPECT_EQ(tool.Run({"settings", "set", "App", "Sec", "XMLDir", data.path().string()}).status, 0);
  ToolResult get = tool.Run({"settings", "get", "App", "Sec", "XMLDir"});
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, data.path().string() + "\n");
  EXPECT_EQ(tool.Run({"settings", "get", "App", "Sec", "Nope"}).status, 1);
  EXPECT_EQ(tool.Run({"check-setup", "App", "Sec"}).status, 0);
  // Setting a folder does not check that it exists. That is left to check-setup, which then fails
  // and names the setting.
  EXPECT_EQ(tool.Run({"settings", "set", "App", "Sec", "StudentIdDir", Path("missing")}).status, 0);
  ToolResult setup = tool.Run({"check-setup", "App", "Sec"});
  EXPECT_EQ(setup.status, 1);
  EXPECT_NE(setup.out.find("'StudentIdDir' does not exist"), std::string::npos) << setup.out;
  // The bad entry is removed again so that it does not stay behind in the settings.
  EXPECT_EQ(tool.Run({"settings", "delete", "App", "Sec", "StudentIdDir"}).status, 0);

  EXPECT_EQ(tool.Run({"registry", "set", "HKLM", "Software\\Quorl", "Path", "/opt"}).status, 0);
  // HKLM is short for the full root name, and root, key and value name are matched without regard
  // to case.
  EXPECT_EQ(tool.Run({"registry", "get", "hkey_local_machine", "software\\quorl", "path"}).out, "/opt\n");
  EXPECT_EQ(tool.Run({"registry", "delete", "HKLM", "Software\\Quorl", "Path"}).status, 0);
  // A value that is not there prints as an empty line. Only the output is compared here, not the
  // status.
  EXPECT_EQ(tool.Run({"registry", "get", "HKLM", "Software\\Quorl", "Path"}).out, "\n");
  // An unknown root name is a usage error, unlike a value that is merely absent.
  EXPECT_EQ(tool.Run({"registry", "get", "HKXX", "a", "b"}).status, 2);

  // One good setting, one secret and one key the tool does not know, so a single run covers all
  // three.
  WriteFile(home.File("quorl.conf"),
            "http.timeout_ms = 500\ncourse_server.access_key = k3y\ncolour = blue\n");
  // A variable in the environment is read as well, and its bad value is reported with the name of
  // the variable so that the user knows where to look.
  tool.SetEnv("QUORL_HTTP_CONNECT_TIMEOUT_MS", "abc");
  ToolResult config = tool.Run({"config", "--json"});
  // The faults give status 1, but the JSON is still complete on standard output and can be parsed.
  EXPECT_EQ(config.status, 1);
  EXPECT_NE(config.err.find("unknown key \"colour\""), std::string::npos) << config.err;
  EXPECT_NE(config.err.find("http.connect_timeout_ms = \"abc\" (environment QUORL_HTTP_CONNECT_TIMEOUT_MS): "
                            "not a whole number"),
            std::string::npos)
      << config.err;
  json doc = json::parse(config.out);
  EXPECT_EQ(doc["unknownKeys"], json::array({"colour"}));
  // The settings come as a list; keyed by name, the checks below do not depend on its order.
  std::map<std::string, json> by_key;
  for (const auto& s : doc["settings"]) by_key[s["key"]] = s;
  EXPECT_EQ(by_key["http.timeout_ms"]["value"], "500");
  EXPECT_EQ(by_key["http.timeout_ms"]["origin"], "file");
  EXPECT_EQ(by_key["login.acceptance_word"]["origin"], "default");
  EXPECT_EQ(by_key["course_server.access_key"]["value"], "(set)");  // never shown
  // The whole output is searched, in case the secret shows up somewhere other than in its own
  // entry.
  EXPECT_EQ(config.out.find("k3y"), std::string::npos);
}

TEST_F(ToolCommands, ProgressOnlyOnATerminal) {
  WriteFile(Path("s.csv"), "UserName\nann\nbob\n");
  // Each run writes to a roster of its own. In a shared one, ann and bob would already exist and
  // the later imports would be refused.
  ToolResult piped = tool.Run({"roster", "import", Path("r1.xml"), Path("s.csv")});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");

  ToolResult shown = tool.RunOnTerminal({"roster", "import", Path("r2.xml"), Path("s.csv")});
  EXPECT_EQ(shown.status, 0);
  // On the terminal the progress and the result are both looked for in out.
  EXPECT_NE(shown.out.find("roster import: 2/2"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("added 2 of 2 students"), std::string::npos) << shown.out;

  ToolResult quiet = tool.RunOnTerminal({"roster", "import", Path("r3.xml"), Path("s.csv"), "--quiet"});
  EXPECT_EQ(quiet.status, 0);
  // The check is on the progress prefix alone, since --quiet need not silence the closing result
  // line.
  EXPECT_EQ(quiet.out.find("roster import:"), std::string::npos) << quiet.out;
}

class ToolCommandsOnServer : public LoopbackServerTest {
 protected:
  TempDir home;
  ToolRunner tool{home.path().string()};
};

TEST_F(ToolCommandsOnServer, DocumentsAndListingsThroughTheServer) {
  // This must come before the first run, or the put without --login would be accepted.
  server().RequireLogin(true);
  const std::string url = Url("final_qvxm.xml");
  const std::string doc = Attempt("Final", {{"q1", 0}});
  // Without the handshake the server refuses; --login runs it first.
  ToolResult refused = tool.Run({"put", url, "--class", "Exam"}, doc);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("quorl: put " + url + ": the server did not store the document"),
            std::string::npos)
      << refused.err;
  // An exit status alone would not show whether something was stored, so the server's folder is
  // checked too.
  EXPECT_FALSE(std::filesystem::exists(server().Root() / "final_qvxm.xml"));
  // Each run is a separate process, so --login has to be given again with every command that
  // follows.
  ToolResult put = tool.Run({"put", url, "--class", "Exam", "--login", server().BaseUrl()}, doc);
  ASSERT_EQ(put.status, 0) << put.err;
  EXPECT_TRUE(std::filesystem::exists(server().Root() / "final_qvxm.xml"));

  ToolResult get = tool.Run({"get", url, "--class", "Exam", "--login", server().BaseUrl()});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_NE(get.out.find("<title>Final</title>"), std::string::npos) << get.out;

  ToolResult list =
      tool.Run({"list", server().BaseUrl(), "--kind", "exams", "--json", "--login", server().BaseUrl()});
  ASSERT_EQ(list.status, 0) << list.err;
  json listed = json::parse(list.out);
  // The document put above is the server's only one.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["file"], "final_qvxm.xml");

  EXPECT_EQ(tool.Run({"get", url}).status, 2);  // an object URL needs --class
  EXPECT_EQ(tool.Run({"delete", url, "--class", "Exam", "--login", server().BaseUrl()}).status, 0);
  // The file must be gone from the server's folder, not just from what the tool reports.
  EXPECT_FALSE(std::filesystem::exists(server().Root() / "final_qvxm.xml"));
}

}  // namespace

namespace {

TEST_F(ToolCommandsOnServer, RosterThroughTheServer) {
  const std::string roster = Url("roster.xml");
  const std::string csv = home.File("s.csv");
  WriteFile(csv, "UserName,LastName,Course,Section\nann,Smith,C1,A\nann,Again,C1,A\nbob,Jones,C1,B\n");
  ToolResult import = tool.Run({"roster", "import", roster, csv});
  EXPECT_EQ(import.status, 1);
  EXPECT_EQ(import.out, "added 2 of 3 students, 1 refused\n");
  EXPECT_NE(import.err.find("line 3: 0x8004027B Duplicate Username - ann"), std::string::npos) << import.err;

  ToolResult list = tool.Run({"roster", "list", roster, "--json", "--filter", "Section=B"});
  ASSERT_EQ(list.status, 0) << list.err;
  json students = json::parse(list.out);
  ASSERT_EQ(students.size(), 1u);
  EXPECT_EQ(students[0]["userName"], "bob");

  // The ID is taken from the listing, so the test does not rely on how the server numbers
  // students.
  EXPECT_EQ(tool.Run({"roster", "delete", roster, "--id", students[0]["studentId"]}).status, 0);
  // Two students were stored and bob is deleted, so ann alone remains.
  EXPECT_EQ(json::parse(tool.Run({"roster", "list", roster, "--json"}).out).size(), 1u);
}

// Two imports into one roster on the server at once: every row each reports
// added is in the roster, under an ID of its own.
TEST_F(ToolCommandsOnServer, TwoImportsAtOnceLoseNoStudent) {
  // Enough rows to keep both imports busy at the same time; a short one could finish before the
  // other begins.
  constexpr int kRows = 120;
  const std::string roster = Url("roster.xml");
  std::string csv[2];
  for (int i = 0; i < 2; ++i) {
    std::string rows = "UserName,LastName\n";
    // The import number is part of each user name, as in i0_5 and i1_5, so the files have no name
    // in common and no row may be refused as a duplicate.
    for (int r = 0; r < kRows; ++r) rows += "i" + std::to_string(i) + "_" + std::to_string(r) + ",Doe\n";
    csv[i] = home.File("import" + std::to_string(i) + ".csv");
    WriteFile(csv[i], rows);
  }
  ToolResult imported[2];
  // Each thread writes to its own element of imported, so no lock is needed. The results may be
  // read only after the join.
  std::thread second([&] { imported[1] = tool.Run({"roster", "import", roster, csv[1], "--quiet"}); });
  imported[0] = tool.Run({"roster", "import", roster, csv[0], "--quiet"});
  second.join();
  for (const ToolResult& r : imported) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "added " + std::to_string(kRows) + " of " + std::to_string(kRows) + " students, 0 refused\n");
  }
  ToolResult list = tool.Run({"roster", "list", roster, "--json"});
  ASSERT_EQ(list.status, 0) << list.err;
  json students = json::parse(list.out);
  // If both imports loaded the same roster and each saved its own copy, the later save would wipe
  // out rows the other had reported as added, and fewer than 240 would be left.
  EXPECT_EQ(students.size(), 2u * kRows);
  std::set<std::string> ids, users;
  for (const auto& s : students) {
    ids.insert(s["studentId"].get<std::string>());
    users.insert(s["userName"].get<std::string>());
  }
  // Equal IDs collapse in the set, so 240 entries mean that no ID was given out twice.
  EXPECT_EQ(ids.size(), 2u * kRows);
  EXPECT_EQ(users.size(), 2u * kRows);
}

// A save the server refuses stored nothing: the add fails and prints no ID.
TEST_F(ToolCommandsOnServer, AnAddWhoseSaveIsRefusedFails) {
  // The scripted page stands in for the save page and answers 503 to each save, while loading
  // still works. The add therefore gets as far as the save before it fails.
  server().AddPage("SaveLorvixObject.asp", [](const quorl::server::PageRequest&) {
    return quorl::server::ScriptedReply{
        "Could not save \"roster.xml\": the roster is held by another process", 503};
  });
  // Written straight into the server's folder, past the save page. The text is compared again at
  // the end.
  WriteFile((server().Root() / "roster.xml").string(), "<students autoStudentID=\"0\"/>");
  ToolResult add = tool.Run({"roster", "add", Url("roster.xml"), "--username", "ann", "--last", "Smith"});
  EXPECT_EQ(add.status, 1);
  // An ID printed here would be taken by a script as a student who exists.
  EXPECT_EQ(add.out, "");
  // The server's own reason must reach the user along with the tool's statement of what failed.
  EXPECT_NE(add.err.find("the roster is held by another process"), std::string::npos) << add.err;
  EXPECT_NE(add.err.find("the roster could not be changed"), std::string::npos) << add.err;
  EXPECT_EQ(ReadFile((server().Root() / "roster.xml").string()), "<students autoStudentID=\"0\"/>");
}

}  // namespace

// The quorl tool says what went wrong: refusals of the server, missing
// folders and files, checks that find problems and typos each reach standard
// error with a non-zero exit status; options do what they say (summary's
// course, section and roster, roster replace, the import's modes and CSV
// forms); documents are printed as stored.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/param_name.h"
#include "support/temp_dir.h"
#include "tools/tool_runner.h"

namespace {

using nlohmann::json;

// Binary mode keeps line ends and a byte order mark as given. An existing file is replaced, which
// tests use to change a document between two runs.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds an exam document with one questionRef per pair of question ID and correct count. {{"q1",
// 1}} gives a single questionRef with correct="1", attempts="1" and the text q1; an empty list
// gives an exam with only its title. IDs go in unescaped, so they must not hold markup characters.
std::string Attempt(std::initializer_list<std::pair<const char*, int>> answers) {
  std::string doc = "<exam><title>Final</title>";
  for (const auto& [id, correct] : answers)
    doc += "<questionRef correct=\"" + std::to_string(correct) + "\" attempts=\"1\" points=\"1\">" + id +
           "</questionRef>";
  return doc + "</exam>";
}

// Students s1 (C1/A), s2 (C1/a), s3 (C1/B), s4 (C2/A).
const char kRoster[] =
    "<students><student><id>s1</id><name><first>F</first><last>L</last></name><classRef>C1</"
    "classRef><sectionRef>A</sectionRef><username>u1</username></student>"
    "<student><id>s2</id><name><first>F</first><last>L</last></name><classRef>C1</classRef><sectionRef>a</"
    "sectionRef><username>u2</username></student>"
    "<student><id>s3</id><name><first>F</first><last>L</last></name><classRef>C1</classRef><sectionRef>B</"
    "sectionRef><username>u3</username></student>"
    "<student><id>s4</id><name><first>F</first><last>L</last></name><classRef>C2</classRef><sectionRef>A</"
    "sectionRef><username>u4</username></student>"
    "</students>";

// The runner's configuration and captured output live in `home`, the documents under test in
// `data`, so neither gets in the way of a folder listing of the other. `home` has to be declared
// before `tool`, which is built from its path.
class ToolTruth : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return data.File(name); }
  TempDir home, data;
  ToolRunner tool{home.path().string()};
};

// One mistyped command line and the complete standard error expected for it, line end included.
struct TypoCase {
  const char* name;
  std::vector<std::string> args;
  const char* err;
};

class ToolTypos : public ToolTruth, public ::testing::WithParamInterface<TypoCase> {};

// Both outputs are compared whole: an empty standard output shows that no help text was printed
// along with the error, and nothing may follow the one line on standard error. Status 2 is the
// usage error that the help lists.
TEST_P(ToolTypos, AreNamedWithTheNearestNameAndNoHelp) {
  ToolResult r = tool.Run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
}

// The cases cover each place where a word can be wrong: command, group, command inside a group,
// option of the tool and option of a command. The "See" hint changes with the place, naming the
// help of the group or command concerned. 'frobnicate' is far from every name, so its message has
// no suggestion.
INSTANTIATE_TEST_SUITE_P(
    Words, ToolTypos,
    ::testing::Values(
        TypoCase{
            "Command", {"lst"}, "quorl: 'lst' is not a command. Did you mean 'list'? See 'quorl --help'.\n"},
        TypoCase{"Group",
                 {"rooster", "list", "r.xml"},
                 "quorl: 'rooster' is not a command. Did you mean 'roster'? See 'quorl --help'.\n"},
        TypoCase{"CommandOfAGroup",
                 {"roster", "lsit", "r.xml"},
                 "quorl: 'lsit' is not a 'quorl roster' command. Did you mean 'list'? See 'quorl roster "
                 "--help'.\n"},
        TypoCase{"ToolOption",
                 {"--verison"},
                 "quorl: '--verison' is not an option of 'quorl'. Did you mean '--version'? See 'quorl "
                 "--help'.\n"},
        TypoCase{
            "CommandOption",
            {"summary", "e.xml", "--rooster", "r.xml"},
            "quorl: '--rooster' is not an option of 'quorl summary'. Did you mean '--roster'? See 'quorl "
            "summary --help'.\n"},
        TypoCase{
            "NothingNear", {"frobnicate"}, "quorl: 'frobnicate' is not a command. See 'quorl --help'.\n"}),
    quorl::ParamName());

// The spellings are compared with each other, not with a fixed text, so a new version number or a
// reworded help does not break the test.
TEST_F(ToolTruth, VersionAndHelpAsCommandsAndFlags) {
  const ToolResult v = tool.Run({"--version"});
  EXPECT_EQ(tool.Run({"-V"}).out, v.out);
  EXPECT_EQ(tool.Run({"version"}).out, v.out);
  const ToolResult help = tool.Run({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, tool.Run({"--help"}).out);
  const ToolResult add = tool.Run({"help", "roster", "add"});
  EXPECT_EQ(add.status, 0);
  EXPECT_EQ(add.out, tool.Run({"roster", "add", "--help"}).out);
  EXPECT_NE(add.out.find("Usage: quorl roster add"), std::string::npos) << add.out;
  // The exit statuses are stated.
  for (const char* line : {"  2  usage error", "  3  the server could not be reached"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

TEST_F(ToolTruth, HelpFitsEightyColumns) {
  // The one empty entry stands for the tool itself, so plain "quorl --help" is measured too.
  std::vector<std::vector<std::string>> commands{{}};
  for (const char* c : {"get", "put", "delete", "check", "list", "exam-info", "summary", "check-setup",
                        "config", "serve", "login", "digest", "demo", "analysis"})
    commands.push_back({c});
  for (const char* c : {"list", "add", "replace", "delete", "import", "check"})
    commands.push_back({"roster", c});
  for (const char* c : {"list", "send", "discard"}) commands.push_back({"outbox", c});
  for (const char* c : {"add", "passwd", "role", "delete", "list"}) commands.push_back({"account", c});
  // Each command is copied, so adding --help leaves the list as it was. It also makes args[0]
  // valid for the empty entry.
  for (auto args : commands) {
    args.push_back("--help");
    const ToolResult r = tool.Run(args);
    ASSERT_EQ(r.status, 0) << args[0];
    std::size_t start = 0;
    // Each line is measured without its line end. For "ab\ncd\n" the first pass has start 0 and
    // end 2, a width of 2; the next starts at 3 and ends at 5.
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << r.out.substr(start, end - start);
  }
}

TEST_F(ToolTruth, PutTakesOnlyWhatTheLibraryReads) {
  const std::string file = Path("y.xml");
  // One text has two root elements, the other an entity that is never declared. Each breaks
  // well-formedness in its own way.
  for (const char* text : {"<a/><b/>", "<a>&undefined;</a>"}) {
    ToolResult r = tool.Run({"put", file}, text);
    EXPECT_EQ(r.status, 1) << text;
    // rfind with position 0 finds the text only at the very start, so this is a prefix check. The
    // column and the parser's reason after it differ between the two inputs and are left open.
    EXPECT_EQ(
        r.err.rfind("quorl: put " + file + ": standard input is not a well-formed XML document: line 1, ", 0),
        0u)
        << r.err;
    // The input has to be refused before the target is created; a failed put leaves no file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST_F(ToolTruth, GetPrintsTheStoredBytes) {
  const std::string file = Path("p.xml");
  // The carriage return, the two spaces and the comment are details that parsing and writing the
  // document again could change. Equality with the output shows that get copies the bytes.
  const std::string stored =
      "<?xml version=\"1.0\"?>\r\n<pref>  <timeLimit>5</timeLimit><!-- kept --></pref>";
  WriteFile(file, stored);
  EXPECT_EQ(tool.Run({"get", file}).out, stored);
  // With --pretty the layout is rewritten: timeLimit now stands on a line of its own, indented by
  // two spaces.
  const ToolResult pretty = tool.Run({"get", file, "--pretty"});
  EXPECT_EQ(pretty.status, 0);
  EXPECT_NE(pretty.out.find("\n  <timeLimit>5</timeLimit>\n"), std::string::npos) << pretty.out;
  // A stored file no Load would read is refused with the reader's reason.
  WriteFile(file, "<a/><b/>");
  // The first root, <a/>, fills columns 1 to 4, so the second one begins at column 5.
  const ToolResult bad = tool.Run({"get", file});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "quorl: get " + file +
                         ": not a well-formed XML document: line 1, column 5: junk after "
                         "document element\n");
}

TEST_F(ToolTruth, MissingFoldersFilesAndSetupsFail) {
  // A missing folder must not pass for an empty one, which is why the status and the message are
  // both checked.
  const ToolResult list = tool.Run({"list", Path("nonexistent")});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(list.err, "quorl: list " + Path("nonexistent") + ": no such folder\n");
  EXPECT_EQ(tool.Run({"exam-info", Path("nonexistent")}).status, 1);

  // Both elements are left open. The text is 10 + 9 = 19 characters long, so the parser meets its
  // end at column 20.
  WriteFile(Path("r.xml"), "<students><student>");
  const ToolResult roster = tool.Run({"roster", "list", Path("r.xml")});
  EXPECT_EQ(roster.status, 1);
  EXPECT_EQ(roster.err, "quorl: roster list " + Path("r.xml") +
                            ": the roster does not load: not a well-formed XML document: line 1, column 20: "
                            "no element found\n");

  // No data location has been set up for this pair of names, so the command has nothing to check
  // and must say so on standard error.
  const ToolResult setup = tool.Run({"check-setup", "Player", "Nosuch"});
  EXPECT_EQ(setup.status, 1);
  EXPECT_EQ(setup.out, "");
  EXPECT_NE(setup.err.find("no data location is set for Player Nosuch"), std::string::npos) << setup.err;
}

TEST_F(ToolTruth, CheckNamesTheQuestionsThePoolLacks) {
  WriteFile(Path("pool.xml"), "<questionPool><question><id>q1</id><text>T</text></question></questionPool>");
  // The pool holds q1 alone, so of the two questions referred to only q9 may be reported.
  WriteFile(Path("final_qvxm.xml"), Attempt({{"q1", 0}, {"q9", 0}}));
  const ToolResult r =
      tool.Run({"check", Path("final_qvxm.xml"), "--class", "Exam", "--pool", Path("pool.xml")});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err, "quorl: check " + Path("final_qvxm.xml") +
                       " as Exam: refers to question q9, which the pool " + Path("pool.xml") + " lacks\n");
  // The same file without q9 now passes, which shows that the missing question alone caused the
  // failure.
  WriteFile(Path("final_qvxm.xml"), Attempt({{"q1", 0}}));
  EXPECT_EQ(tool.Run({"check", Path("final_qvxm.xml"), "--class", "Exam", "--pool", Path("pool.xml")}).status,
            0);
}

TEST_F(ToolTruth, SummaryCountsTheSectionAsTheServerDoes) {
  WriteFile(Path("roster.xml"), kRoster);
  // The exam has no questions of its own here; the figures come from the attempt files, whose
  // names add a student ID and a number to that of the exam.
  WriteFile(Path("final_qvxm.xml"), Attempt({}));
  // Every student in the roster answers q1 correctly once, so the attempts column shows directly
  // how many students were selected.
  for (const char* id : {"s1", "s2", "s3", "s4"})
    WriteFile(Path(std::string("final_qvxm_") + id + "_01.xml"), Attempt({{"q1", 1}}));
  // Of the four attempts, s3 drops out by section and s4 by course. That leaves 2 attempts with 2
  // correct, a facility of 2 / 2 = 100.0%.
  const ToolResult r = tool.Run({"summary", Path("final_qvxm.xml"), "--roster", Path("roster.xml"),
                                 "--course", "c1", "--section", "A", "--csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ID,ATTEMPTS,CORRECT,FACILITY%\nq1,2,2,100.0\n");  // s1 and s2, letter case ignored
  // Only s4 is in course C2, section A, hence one attempt.
  const ToolResult js = tool.Run({"summary", Path("final_qvxm.xml"), "--roster", Path("roster.xml"),
                                  "--course", "C2", "--section", "A", "--json"});
  EXPECT_EQ(json::parse(js.out)["exam"], Path("final_qvxm.xml"));  // the name as given, ".xml" kept
  EXPECT_EQ(json::parse(js.out)["questions"][0]["attempts"], 1);

  // The roster is fine and only the exam is missing. That must be an error, not a summary without
  // rows.
  const ToolResult none = tool.Run({"summary", Path("nosuch_qvxm.xml"), "--roster", Path("roster.xml"),
                                    "--course", "C1", "--section", "A"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "quorl: summary " + Path("nosuch_qvxm.xml") + ": the exam " + Path("nosuch_qvxm.xml") +
                          ": no such file\n");
}

TEST_F(ToolTruth, RosterReplaceChangesOnlyTheFieldsGiven) {
  const std::string roster = Path("roster.xml");
  // No roster file has been written at this point, so the first add also has to create it.
  ASSERT_EQ(tool.Run({"roster", "add", roster, "--id", "S1", "--last", "Lee", "--first", "Ann", "--username",
                      "ann"})
                .status,
            0);
  ASSERT_EQ(tool.Run({"roster", "add", roster, "--id", "S2", "--username", "bob"}).status, 0);
  // Only the first name is given; the last name and user name set by add must survive the
  // replacement.
  const ToolResult r = tool.Run({"roster", "replace", roster, "--id", "S1", "--first", "Anne"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The filter leaves one student, so index 0 is S1 whatever the order of the roster.
  json s1 = json::parse(tool.Run({"roster", "list", roster, "--json", "--filter", "StudentID=S1"}).out)[0];
  EXPECT_EQ(s1["firstName"], "Anne");
  EXPECT_EQ(s1["lastName"], "Lee");
  EXPECT_EQ(s1["userName"], "ann");

  // The checks of add: an empty user name, another's user name, a new ID.
  const ToolResult empty = tool.Run({"roster", "replace", roster, "--id", "S1", "--username", ""});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "quorl: roster replace " + roster + ": 0x8004027C Username is required\n");
  // The user name bob already belongs to S2.
  EXPECT_EQ(tool.Run({"roster", "replace", roster, "--id", "S1", "--username", "bob"}).status, 1);
  // An ID that is not in the roster is taken for a mistake unless --create says otherwise. The
  // same command succeeds below once that option is added.
  const ToolResult fresh = tool.Run({"roster", "replace", roster, "--id", "NEW1", "--username", "new"});
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(fresh.err, "quorl: roster replace " + roster + ": no student with ID NEW1 (--create adds one)\n");
  EXPECT_EQ(tool.Run({"roster", "replace", roster, "--id", "NEW1", "--username", "new", "--create"}).status,
            0);
  // S1, S2 and NEW1: the refused replacements have neither added nor removed a student.
  EXPECT_EQ(json::parse(tool.Run({"roster", "list", roster, "--json"}).out).size(), 3u);
}

TEST_F(ToolTruth, PasswordsFromAFileOrTheEnvironment) {
  const std::string roster = Path("roster.xml");
  WriteFile(Path("pw"), "s3cret\n");
  ASSERT_EQ(tool.Run({"roster", "add", roster, "--username", "ann", "--password-file", Path("pw")}).status,
            0);
  // Set only after the first add, so that one had nothing but the file to take its password from.
  // Run supplies an empty standard input, so the second add can get its password only from this
  // variable.
  tool.SetEnv("QUORL_PASSWORD", "fromenv");
  ASSERT_EQ(tool.Run({"roster", "add", roster, "--username", "bob", "--ask-password"}).status, 0);
  // The raw file is searched, not the tool's listing, to show that the password is not stored as
  // plain text.
  const std::string stored = ReadFile(roster);
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  // Index 1 is bob, the second student added, so the list has to keep the order of the file.
  EXPECT_EQ(json::parse(tool.Run({"roster", "list", roster, "--json"}).out)[1]["hasPassword"], true);
  // QUORL_PASSWORD is still set here, yet a password file that cannot be found is an error; the
  // tool does not fall back on the variable.
  EXPECT_EQ(tool.Run({"roster", "add", roster, "--username", "cy", "--password-file", Path("none")}).status,
            1);
}

TEST_F(ToolTruth, ImportTakesSpreadsheetFilesAndModes) {
  const std::string roster = Path("roster.xml");
  // A byte order mark, ';' between fields and a column the roster lacks.
  WriteFile(Path("a.csv"), "\xEF\xBB\xBFStudentID;LastName;UserName;Shoe\nS1;Lee;lee;9\nS2;Park;park;10\n");
  // If the byte order mark were taken as part of the first heading, StudentID would be an unknown
  // column too. The exact warning below, naming Shoe alone, rules that out.
  ToolResult first = tool.Run({"roster", "import", roster, Path("a.csv"), "--delimiter", ";"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "added 2 of 2 students, 0 refused\n");
  EXPECT_EQ(first.err,
            "quorl: warning: " + Path("a.csv") +
                ": unknown column \"Shoe\" (columns: StudentID, LastName, FirstName, MiddleInit, Course, "
                "Section, UserName, Password) ignored\n");

  // A rerun: refused row by row when adding, left alone or changed otherwise.
  WriteFile(Path("b.csv"), "StudentID,LastName,UserName\nS1,Lim,\nS3,Kim,kim\n");
  // The cases run in this order on one roster, and each expects what the earlier ones left. "add"
  // refuses S1, which exists, and adds S3, giving 1 added and 1 refused; only that refusal makes
  // the status 1. From then on both rows exist, so "skip-existing" skips 2 and the two update
  // modes change 2. A new case has to allow for the state at its place.
  struct {
    const char* mode;
    const char* out;
    int status;
  } cases[] = {{"add", "added 1 of 2 students, 1 refused\n", 1},
               {"skip-existing", "added 0 of 2 students, 2 skipped, 0 refused\n", 0},
               {"update", "added 0 of 2 students, 2 updated, 0 refused\n", 0},
               {"add-or-update", "added 0 of 2 students, 2 updated, 0 refused\n", 0}};
  for (const auto& c : cases) {
    ToolResult r = tool.Run({"roster", "import", roster, Path("b.csv"), "--mode", c.mode});
    EXPECT_EQ(r.out, c.out) << c.mode << ": " << r.err;
    EXPECT_EQ(r.status, c.status) << c.mode;
  }
  // Sorting by ID fixes the positions: S1 at 0, S2 at 1 and S3 at 2. S2 is not in the second file
  // and must still be there.
  json students = json::parse(tool.Run({"roster", "list", roster, "--json", "--sort", "StudentID"}).out);
  ASSERT_EQ(students.size(), 3u);
  EXPECT_EQ(students[0]["lastName"], "Lim");  // updated; the empty user name cell kept "lee"
  EXPECT_EQ(students[0]["userName"], "lee");
  EXPECT_EQ(students[2]["lastName"], "Kim");

  WriteFile(Path("c.csv"), "LastName\nX\n");
  // A last name alone does not identify a student, so an update cannot tell which one to change
  // and refuses the file.
  ToolResult unidentified = tool.Run({"roster", "import", roster, Path("c.csv"), "--mode", "update"});
  EXPECT_EQ(unidentified.status, 1);
  EXPECT_NE(unidentified.err.find("needs a StudentID or UserName column"), std::string::npos)
      << unidentified.err;
}

TEST_F(ToolTruth, ConfigurationFromTheSystemFileThenTheUsers) {
  // These are the two paths the runner passes to the tool. The shared key gets different values,
  // so the result shows which file wins: 333 from the user's file. The connect timeout stands only
  // in the system file, so 222 comes through.
  WriteFile(home.File("system.conf"), "http.timeout_ms = 111\nhttp.connect_timeout_ms = 222\n");
  WriteFile(home.File("quorl.conf"), "http.timeout_ms = 333\n");
  // The runner normally names a registry folder of its own. Unsetting that variable lets the
  // default apply, which is then worked out from XDG_DATA_HOME.
  tool.SetEnv("QUORL_REGISTRY_DIR", "");
  tool.SetEnv("XDG_DATA_HOME", data.File("share"));
  const ToolResult r = tool.Run({"config", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  // Indexing the settings by key frees the checks below from the order in which the tool prints
  // them.
  std::map<std::string, json> by_key;
  for (const auto& entry : doc["settings"]) by_key[entry["key"]] = entry;
  EXPECT_EQ(by_key["http.timeout_ms"]["value"], "333");
  EXPECT_EQ(by_key["http.timeout_ms"]["file"], home.File("quorl.conf"));
  EXPECT_EQ(by_key["http.connect_timeout_ms"]["value"], "222");
  EXPECT_EQ(by_key["http.connect_timeout_ms"]["file"], home.File("system.conf"));
  // The real folders behind an empty setting.
  EXPECT_EQ(by_key["registry.dir"]["value"], data.File("share") + "/quorl/registry");
  EXPECT_EQ(by_key["registry.dir"]["origin"], "default");
  EXPECT_EQ(by_key["outbox.dir"]["value"], data.File("share") + "/quorl/outbox");

  // A malformed value is warned about by every command, not only config.
  WriteFile(home.File("quorl.conf"), "http.timeout_ms = soon\n");
  // The bad value belongs to a setting that digest has no need of here. It is still reported, and
  // the command goes on and succeeds with 60000 in its place.
  const ToolResult digest = tool.Run({"digest", "x"});
  EXPECT_EQ(digest.status, 0);
  EXPECT_EQ(digest.err, "quorl: warning: http.timeout_ms = \"soon\" (file " + home.File("quorl.conf") +
                            "): not a whole number of milliseconds; 60000 is used\n");

  // A configuration file named that is not there is an error.
  tool.SetEnv("QUORL_CONFIG", home.File("missing.conf"));
  // Here the tool stops before doing any work: status 2 and no digest on standard output. Unlike a
  // malformed value, a missing file that was asked for by name is not just a warning.
  const ToolResult missing = tool.Run({"digest", "x"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "quorl: configuration: the file " + home.File("missing.conf") +
                             " named by QUORL_CONFIG does not exist\n");
}

// The counterpart of ToolTruth for documents behind a URL. The tests put documents into the
// server's root folder or answer through a page, while local input such as CSV files goes into
// `home`.
class ToolTruthOnServer : public LoopbackServerTest {
 protected:
  TempDir home;
  ToolRunner tool{home.path().string()};
};

TEST_F(ToolTruthOnServer, RefusalsAreSaidWithTheServersText) {
  // Login is required and no run passes one, so every request below is refused.
  server().RequireLogin(true);
  const std::string base = server().BaseUrl();
  // The text starts with ": " so that it can follow directly after the part that names the command
  // and its target.
  const std::string refusal =
      ": the server answered 403: Login required: no valid LoginKey and LoginValue in the "
      "request\n";
  const ToolResult list = tool.Run({"list", base});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(list.err, "quorl: list " + base + refusal);
  const ToolResult info = tool.Run({"exam-info", base});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.err, "quorl: exam-info " + base + refusal);
  const ToolResult get = tool.Run({"get", Url("a.xml"), "--class", "Exam"});
  EXPECT_EQ(get.err, "quorl: get " + Url("a.xml") + refusal);
  // The roster commands put their own reason in front, and the server's answer follows it.
  const ToolResult roster = tool.Run({"roster", "list", Url("roster.xml")});
  EXPECT_EQ(roster.err, "quorl: roster list " + Url("roster.xml") + ": the roster does not load" + refusal);

  // One refusal stops an import: no line per row.
  WriteFile(home.File("s.csv"), "UserName\na\nb\nc\n");
  const ToolResult import = tool.Run({"roster", "import", Url("roster.xml"), home.File("s.csv")});
  EXPECT_EQ(import.status, 1);
  // The message already ends with ": ", so substr(2) drops the first two characters of the refusal
  // to avoid a second colon.
  EXPECT_EQ(import.err, "quorl: roster import " + Url("roster.xml") +
                            ": the roster could not be reloaded and written: " + refusal.substr(2));
  EXPECT_EQ(import.out,
            "the roster could not be changed after line 1: added 0 of 3 students, 0 refused; 3 rows "
            "not done (a rerun with --mode skip-existing finishes the job)\n");
}

TEST_F(ToolTruthOnServer, AFolderUrlWithoutItsSlashIsTheFolder) {
  std::string base = server().BaseUrl();
  // The base URL ends with a slash; without it the address could just as well be that of a
  // document.
  base.pop_back();
  // The same URL is given as the folder and as the login address, so the warning could come up
  // twice. Comparing all of standard error shows that it comes once.
  const ToolResult r = tool.Run({"list", base, "--login", base});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "quorl: warning: taking " + base + " as the folder " + base + "/\n");  // once
}

TEST_F(ToolTruthOnServer, SummarySendsTheRosterName) {
  const auto root = server().Root();
  // The roster has a name other than roster.xml, so the section is counted correctly only if the
  // server is told which document to use.
  WriteFile((root / "other.xml").string(), kRoster);
  WriteFile((root / "final_qvxm.xml").string(), Attempt({}));
  // Student s3 is the only one in course C1, section B, and answered wrongly: 1 attempt, 0
  // correct, 0.0%.
  WriteFile((root / "final_qvxm_s3_01.xml").string(), Attempt({{"q1", 0}}));
  const ToolResult r = tool.Run({"summary", Url("final_qvxm.xml"), "--roster", Url("other.xml"), "--course",
                                 "C1", "--section", "B", "--csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ID,ATTEMPTS,CORRECT,FACILITY%\nq1,1,0,0.0\n");
  // The same failure as with a local exam, but worded for a document on a server.
  const ToolResult none = tool.Run(
      {"summary", Url("nosuch.xml"), "--roster", Url("other.xml"), "--course", "C1", "--section", "B"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "quorl: summary " + Url("nosuch.xml") + ": the exam " + Url("nosuch.xml") +
                          ": the server holds no such document\n");
}

// A batch the server stops taking ends the import: the batches before it
// stay stored, and the summary says how far it got.
TEST_F(ToolTruthOnServer, ImportStopsAtARefusedBatchAndSaysWhatWasStored) {
  const auto file = (server().Root() / "roster.xml").string();
  // Run blocks the test's thread until the tool has ended, so the page is answered on another
  // thread. The counter is atomic for that reason.
  std::atomic<int> saves{0};
  server().AddPage("SaveLorvixObject.asp", [&](const quorl::server::PageRequest& req) {
    // Saves 1 and 2 create the roster and store the batch a, b. The third, with c and d, gets the
    // 503, and nothing of it reaches the file.
    if (++saves > 2) return quorl::server::ScriptedReply{"Storage is full", 503};
    WriteFile(file, req.body);  // the creation of the roster, then the first batch
    return quorl::server::ScriptedReply{"", 200};
  });
  WriteFile(home.File("s.csv"), "UserName\na\nb\nc\nd\ne\n");
  const ToolResult r = tool.Run({"roster", "import", Url("roster.xml"), home.File("s.csv"), "--batch", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "the roster could not be changed after line 3: added 2 of 5 students, 0 refused; 3 rows not "
            "done (a rerun with --mode skip-existing finishes the job)\n");
  EXPECT_NE(r.err.find("the server answered 503: Storage is full"), std::string::npos) << r.err;
  // The file shows what was really stored, independent of what the tool reports: b is in it, c is
  // not.
  const std::string stored = ReadFile(file);
  EXPECT_NE(stored.find("<username>b</username>"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("<username>c</username>"), std::string::npos) << stored;
}

// Ctrl-C in the middle: the batch under way is written, then the import
// stops with its summary.
TEST_F(ToolTruthOnServer, ImportInterruptedSaysWhatWasStored) {
  const auto file = (server().Root() / "roster.xml").string();
  std::atomic<int> pid{0};
  // The hook runs on the test's thread once the tool has started, and the page handler reads the
  // value on another one, hence the atomic.
  tool.OnStart([&](int started) { pid = started; });
  std::atomic<int> saves{0};
  server().AddPage("SaveLorvixObject.asp", [&](const quorl::server::PageRequest& req) {
    WriteFile(file, req.body);
    // The signal goes out before the reply, so the tool receives it while it waits for this save.
    // The check for a positive id matters: kill with 0 would signal the test's own process group.
    if (++saves == 2 && pid > 0) kill(pid, SIGINT);  // while the first batch is written
    return quorl::server::ScriptedReply{"", 200};
  });
  WriteFile(home.File("s.csv"), "UserName\na\nb\nc\nd\ne\n");
  const ToolResult r = tool.Run({"roster", "import", Url("roster.xml"), home.File("s.csv"), "--batch", "2"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "interrupted after line 3: added 2 of 5 students, 0 refused; 3 rows not done (a rerun with "
            "--mode skip-existing finishes the job)\n");
  // The creation and one batch: after the interruption no further save was sent.
  EXPECT_EQ(saves, 2);
  // The rerun finishes the job.
  const ToolResult rerun =
      tool.Run({"roster", "import", Url("roster.xml"), home.File("s.csv"), "--mode", "skip-existing"});
  // Rows a and b are found and skipped, and c, d and e are added. The counter is past 2 by now, so
  // the rerun is not interrupted.
  EXPECT_EQ(rerun.out, "added 3 of 5 students, 2 skipped, 0 refused\n");
}

TEST_F(ToolTruthOnServer, ImportStopsWhenTheServerCannotBeReached) {
  // The URL is taken while the server still runs; after Stop nothing answers at that address.
  const std::string roster = Url("roster.xml");
  server().Stop();
  WriteFile(home.File("s.csv"), "UserName\na\nb\n");
  const ToolResult r = tool.Run({"roster", "import", roster, home.File("s.csv")});
  // Status 3 is kept for a server that cannot be reached and sets this apart from a refusal, which
  // gives 1.
  EXPECT_EQ(r.status, 3);
  // Only the start of the line is fixed: the command, the URL and the error code. The description
  // after the code is left open.
  EXPECT_EQ(r.err.rfind("quorl: roster import " + roster + ": 0x800C0005 ", 0), 0u) << r.err;
  // The first line end is also the last character.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line, not one per row
  // As with a refusal, the import gives up at once instead of trying each row, and both rows count
  // as not done.
  EXPECT_EQ(r.out,
            "the server could not be reached after line 1: added 0 of 2 students, 0 refused; 2 rows not "
            "done (a rerun with --mode skip-existing finishes the job)\n");
}

}  // namespace

// roster list|add|replace|delete|import|check: the roster from the shell.
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "quorl/quorl.h"

namespace quorl::tool {

namespace {

// Registers the roster subcommands with CLI11 and carries them out. Each subcommand fills
// RosterOptions or a struct derived from it and passes it to a function that returns an exit
// status. Those functions log in first, then load the optional courses catalogue, and only then
// touch the roster; import also reads and parses its CSV before logging in. Add and replace share
// ChangeStudent, while import builds and adds one student per row. Failures reported here come
// back as kRefused, or as kUsage when the CSV input cannot be used.
struct RosterOptions {
  std::string roster;
  std::string courses;
  LoginOption login;
};

// The Courses catalogue to check references against, or the null value.
bool LoadCourses(const RosterOptions& o, Variant& courses) {
  // Reset first, so a caller that gives no --courses gets the null value with a true result. An
  // empty path is therefore not a failure, and only a catalogue that was named but did not load
  // returns false.
  courses = Variant::Null();
  if (o.courses.empty()) return true;
  auto c = std::make_shared<Courses>();
  if (!c->Load(o.courses, Variant::Null())) {
    Complain("roster: courses " + o.courses, "does not load");
    return false;
  }
  courses = Variant(c);
  return true;
}

// Adds what the subcommands have in common and returns the new subcommand for its own options.
// CLI11 keeps references to the fields of o and writes them during parsing, so o must outlive this
// call.
CLI::App* AddRosterCommand(CLI::App& roster, const char* name, const char* help, RosterOptions& o) {
  CLI::App* sub = roster.add_subcommand(name, help);
  sub->add_option("ROSTER", o.roster, "the roster (a local path or an object URL)")->required();
  sub->add_option("--courses", o.courses, "a Courses catalogue to check course and section references against");
  o.login.Add(sub);
  return sub;
}

// Both bounds are exclusive: kObjectError + 1 up to kObjectError + 0xFFFF count as refusals, while
// kObjectError itself does not. ChangeStudent uses this to tell a rejected student from an error
// it passes on.
bool IsRefusal(const Error& e) { return e.Number() > kObjectError && e.Number() < kObjectError + 0x10000; }

// ---- list

struct ListOptions : RosterOptions {
  std::vector<std::string> sort;
  std::vector<std::string> filters;  // FIELD=VALUE
  bool json = false;
};

// Gives only a yes or no about the password, never the password or its digest. The keys match the
// property names that --sort and --filter accept, except for hasPassword.
nlohmann::json StudentJson(Student& s) {
  return {{"StudentID", s.StudentID()}, {"LastName", s.LastName()}, {"FirstName", s.FirstName()},
          {"MiddleInit", s.MiddleInit()}, {"Course", s.Course()},   {"Section", s.Section()},
          {"UserName", s.UserName()},   {"hasPassword", s.hasPassword}};
}

int List(const ListOptions& o) {
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;
  auto roster = std::make_shared<Students>();
  if (!roster->Load(o.roster, courses)) {
    Complain("roster list " + o.roster, "the roster does not load");
    return kRefused;
  }
  // Filter takes three field and value pairs, laid out here as field, value, field, value. Unused
  // pairs stay empty. Six slots are enough only because the --filter option accepts at most three
  // entries, so raising that limit means changing this size and the call below.
  std::vector<std::string> fields(6);
  for (size_t i = 0; i < o.filters.size(); ++i) {
    // Splits at the first '=', so a value may itself hold one: "LastName=A=B" gives the field
    // LastName and the value "A=B". The option's validator has already made sure that an '=' is
    // present.
    auto eq = o.filters[i].find('=');
    fields[2 * i] = o.filters[i].substr(0, eq);
    fields[2 * i + 1] = o.filters[i].substr(eq + 1);
  }
  // The filtered collection replaces the roster's items in memory, so that the Sort below works on
  // the filtered students. Nothing is saved here.
  if (!o.filters.empty())
    roster->SetItems(roster->Filter(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]));
  std::shared_ptr<StudentCollection> students = roster->Items();
  if (!o.sort.empty()) {
    std::vector<std::string> keys(o.sort);
    // Pads the keys to the three that Sort takes; missing ones become empty strings. With --sort
    // LastName the call gets "LastName", "", "".
    keys.resize(3);
    students = roster->Sort(keys[0], keys[1], keys[2]);
  }
  if (o.json) {
    nlohmann::json doc = nlohmann::json::array();
    for (const auto& s : *students) doc.push_back(StudentJson(*s));
    PrintJson(doc);
    return kOk;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& s : *students)
    rows.push_back({s->StudentID(), s->LastName(), s->FirstName(), s->MiddleInit(), s->Course(), s->Section(),
                    s->UserName(), s->hasPassword ? "yes" : "no"});
  PrintTable({"ID", "LAST", "FIRST", "MI", "COURSE", "SECTION", "USERNAME", "PASSWORD"}, rows);
  return kOk;
}

// Field names as the roster queries know them.
bool ValidField(const std::string& name) { return Student().GetPropertyIndex(name) >= 0; }

// ---- add, replace, delete

struct StudentOptions : RosterOptions {
  std::string id, last, first, middle, course, section, username, password;
};

// Fields not given on the command line are set to empty strings. For replace this means that the
// new record does not take over old values for omitted options.
std::shared_ptr<Student> StudentOf(const StudentOptions& o) {
  auto s = std::make_shared<Student>();
  s->SetStudentID(o.id);
  s->SetLastName(o.last);
  s->SetFirstName(o.first);
  s->SetMiddleInit(o.middle);
  s->SetCourse(o.course);
  s->SetSection(o.section);
  s->SetUserName(o.username);
  // An empty password is skipped rather than set, so a student given no --password never goes
  // through SetPassword.
  if (!o.password.empty()) s->SetPassword(o.password);
  return s;
}

// Shared by add and replace, which differ in whether --id must be given. Without an ID, add leaves
// the numbering to AddStudent, while replace needs one to find the record to replace.
void AddStudentOptions(CLI::App* sub, StudentOptions& o, bool id_required) {
  auto* id = sub->add_option("--id", o.id, id_required ? "the student ID" : "the student ID (default: the next SID number)");
  if (id_required) id->required();
  sub->add_option("--last", o.last, "last name");
  sub->add_option("--first", o.first, "first name");
  sub->add_option("--middle", o.middle, "middle initial");
  sub->add_option("--course", o.course, "course ID");
  sub->add_option("--section", o.section, "section ID");
  sub->add_option("--username", o.username, "user name");
  sub->add_option("--password", o.password, "password (stored only as its digest)");
}

// Runs the login, catalogue and error handling around one change, which the caller passes in as
// change. It reports a false result and a refusal Error alike as kRefused.
template <class Change>
int ChangeStudent(const StudentOptions& o, const std::string& what, Change change) {
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;
  auto student = StudentOf(o);
  try {
    if (!change(*student, student, courses)) {
      Complain(what, "the roster could not be changed");
      return kRefused;
    }
  } catch (const Error& e) {
    // Only errors in the refusal range are turned into an exit status here. Others travel on to
    // the caller unchanged.
    if (!IsRefusal(e)) throw;
    ReportError(what, e);
    return kRefused;
  }
  // Printed after the change, from the same object that was handed to it, so that an ID assigned
  // while adding is the one shown.
  std::cout << student->StudentID() << "\n";
  return kOk;
}

int Delete(const StudentOptions& o) {
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;
  Students roster;
  const std::string what = "roster delete " + o.roster;
  if (!roster.Load(o.roster, courses)) {
    Complain(what, "the roster does not load");
    return kRefused;
  }
  // Checked before Item looks the student up, so that an unknown ID gets its own message and Item
  // is called only for a student who is there.
  if (!roster.Exists(Variant(o.id))) {
    Complain(what, "no student with ID " + o.id);
    return kRefused;
  }
  if (!roster.DeleteStudent(o.roster, roster.Items()->Item(o.id), courses)) {
    Complain(what, "the student was not deleted");
    return kRefused;
  }
  return kOk;
}

// ---- import

struct ImportOptions : RosterOptions {
  std::string csv;
  bool quiet = false;
};

// Splits CSV text into records of fields: fields separated by ',', records
// by a line end (CR LF or LF); a field in double quotes may hold commas,
// line ends and doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text, std::vector<size_t>& lines) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  // any records that the current record has had a quote, a comma or a character. It separates a
  // blank line, which is dropped, from a line holding just \"\", which is a record with one empty
  // field.
  bool quoted = false, any = false;
  size_t line = 1, record_line = 1;
  auto end_record = [&] {
    record.push_back(field);
    field.clear();
    if (!(record.size() == 1 && record[0].empty() && !any)) {
      records.push_back(record);
      lines.push_back(record_line);
    }
    record.clear();
    any = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // A doubled quote inside a quoted field stands for one quote, and the extra ++i steps over
      // its second half. This test must come before the closing-quote test, or the first of the
      // pair would end the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
      any = true;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Drops only a CR directly before an LF, and the LF then ends the record on the next turn. A
      // lone CR falls through and is kept as field text.
      continue;
    } else if (c == '\n') {
      end_record();
      record_line = ++line;
    } else {
      field += c;
      any = true;
    }
  }
  // Flushes a last record that has no line end after it. When the text ends with a line end, all
  // three tests are false and no extra record appears.
  if (any || !field.empty() || !record.empty()) end_record();
  return records;
}

std::string Trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  // The -1 and +1 turn the position of the last kept character into a length: for \" ID \" b is 1,
  // the last is 2, and the length is 2.
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

int Import(const ImportOptions& o) {
  std::string text;
  if (o.csv == "-") {
    text = ReadAll(std::cin);
  } else {
    std::ifstream in(o.csv, std::ios::binary);
    if (!in) {
      Complain("roster import " + o.csv, "cannot be read");
      return kUsage;
    }
    text = ReadAll(in);
  }
  std::vector<size_t> lines;
  auto records = ParseCsv(text, lines);
  if (records.empty()) {
    Complain("roster import " + o.csv, "no header row");
    return kUsage;
  }
  // The header names the columns: a student's property names (letter case
  // ignored) and Password.
  std::vector<int> columns;
  Student probe;
  for (const auto& name : records[0]) {
    std::string n = Trimmed(name);
    int index = probe.GetPropertyIndex(n);
    // Password is not found among the property indexes, so it gets 7, one past the UserName case
    // of the switch below. The order of those cases must stay in line with GetPropertyIndex.
    if (index < 0 && EqualsAsciiIgnoreCase(n, "Password")) index = 7;
    if (index < 0) {
      Complain("roster import " + o.csv, "unknown column \"" + n +
                                             "\" (columns: StudentID, LastName, FirstName, MiddleInit, Course, "
                                             "Section, UserName, Password)");
      return kUsage;
    }
    columns.push_back(index);
  }
  // The header has been accepted by now, so a wrong file or column name ends with kUsage before
  // any login takes place.
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;

  // The header row is not a student. A file with only a header gives a total of 0, adds nothing
  // and still returns kOk.
  const long total = static_cast<long>(records.size()) - 1;
  long added = 0, refused = 0;
  Progress progress("roster import", o.quiet);
  for (size_t r = 1; r < records.size(); ++r) {
    progress.Update(static_cast<long>(r - 1), total);
    const std::string row = "roster import " + o.roster + ": " + o.csv + " line " + std::to_string(lines[r]);
    const auto& fields = records[r];
    // Rows must match the header's width exactly, which also keeps fields[c] in range below. A bad
    // row counts as refused and the import goes on.
    if (fields.size() != columns.size()) {
      Complain(row, "has " + std::to_string(fields.size()) + " fields, the header " + std::to_string(columns.size()));
      ++refused;
      continue;
    }
    auto s = std::make_shared<Student>();
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::string& v = fields[c];
      switch (columns[c]) {
        case 0: s->SetStudentID(v); break;
        case 1: s->SetLastName(v); break;
        case 2: s->SetFirstName(v); break;
        case 3: s->SetMiddleInit(v); break;
        case 4: s->SetCourse(v); break;
        case 5: s->SetSection(v); break;
        case 6: s->SetUserName(v); break;
        default:
          if (!v.empty()) s->SetPassword(v);
      }
    }
    try {
      // Each row goes through a fresh Students object and its own AddStudent call on the roster.
      // Rows added before a refused one therefore stay added, and a failed import is not rolled
      // back.
      if (Students().AddStudent(o.roster, s, courses)) {
        ++added;
        continue;
      }
      Complain(row, "the roster could not be reloaded");
    } catch (const Error& e) {
      ReportError(row, e);
    }
    // Reached both after a false result and after a caught Error, since a successful add has
    // already moved on to the next row. This keeps added plus refused equal to total.
    ++refused;
  }
  progress.Finish(total, total);
  std::cout << "added " << added << " of " << total << " students, " << refused << " refused\n";
  return refused == 0 ? kOk : kRefused;
}

// ---- check

int CheckRoster(const RosterOptions& o) {
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;
  Students roster;
  const std::string what = "roster check " + o.roster;
  // Loading can fail by returning false or by raising an Error. Both end the check with kRefused,
  // and the Error's source is added to the message.
  try {
    if (!roster.Load(o.roster, courses)) {
      Complain(what, "the roster does not load");
      return kRefused;
    }
  } catch (const Error& e) {
    ReportError(what + " (source " + e.Source() + ")", e);
    return kRefused;
  }
  long problems = 0;
  for (const auto& s : *roster.Items()) {
    Variant code, description;
    // Validate reports through code and description instead of raising, so one bad student does
    // not stop the loop and every problem is listed in one run.
    if (!s->Validate(courses, code, description)) {
      // The code is an offset from kObjectError, so adding the base shows a full error number.
      Complain(what, "student " + s->StudentID() + ": " + HexNumber(kObjectError + code.ToLong()) + " " +
                         description.ToText());
      ++problems;
    }
  }
  std::cout << roster.Items()->Count() << " students, " << problems << " with problems\n";
  return problems == 0 ? kOk : kRefused;
}

}  // namespace

void AddRosterCommands(CLI::App& app, Run& run) {
  CLI::App* roster = app.add_subcommand("roster", "list, change, import and check a roster of students");
  roster->require_subcommand(1);
  {
    // The options live in a shared_ptr because parsing and running happen after this function has
    // returned. The lambdas given to OnChosen hold copies of the pointer, which keep the bound
    // fields alive.
    auto o = std::make_shared<ListOptions>();
    CLI::App* sub = AddRosterCommand(*roster, "list", "list the students, filtered and sorted", *o);
    // Accepts the fields as one comma-separated word or as separate words. A CLI11 validator
    // returns an empty string to accept a value and an error text to reject it, so bad names are
    // stopped before List runs.
    sub->add_option("--sort", o->sort, "up to three fields to sort by (StudentID, LastName, FirstName, "
                                       "MiddleInit, Course, Section, UserName)")
        ->delimiter(',')
        ->expected(1, 3)
        ->check(CLI::Validator([](std::string& f) { return ValidField(f) ? "" : "unknown field " + f; }, "FIELD"));
    sub->add_option("--filter", o->filters, "FIELD=VALUE: only students whose field equals the value exactly "
                                            "(up to three)")
        ->expected(1, 3)
        ->check(CLI::Validator(
            [](std::string& f) {
              auto eq = f.find('=');
              return eq != std::string::npos && ValidField(f.substr(0, eq)) ? "" : "not FIELD=VALUE: " + f;
            },
            "FIELD=VALUE"));
    sub->add_flag("--json", o->json, "print the students as one JSON array");
    OnChosen(sub, run, [o] { return "roster list " + o->roster; }, [o] { return List(*o); });
  }
  {
    auto o = std::make_shared<StudentOptions>();
    CLI::App* sub = AddRosterCommand(
        *roster, "add", "add a student (checked, numbered when without ID); prints the student ID", *o);
    AddStudentOptions(sub, *o, false);
    // The inner lambda may capture by reference because ChangeStudent calls it before returning,
    // while the outer lambda still holds o.
    OnChosen(sub, run, [o] { return "roster add " + o->roster; }, [o] {
      return ChangeStudent(*o, "roster add " + o->roster,
                           [&](Student&, const std::shared_ptr<Student>& s, const Variant& courses) {
                             return Students().AddStudent(o->roster, s, courses);
                           });
    });
  }
  {
    auto o = std::make_shared<StudentOptions>();
    CLI::App* sub = AddRosterCommand(*roster, "replace",
                                     "put the student given in place of the one with its ID (added when none)", *o);
    AddStudentOptions(sub, *o, true);
    OnChosen(sub, run, [o] { return "roster replace " + o->roster; }, [o] {
      return ChangeStudent(*o, "roster replace " + o->roster,
                           [&](Student&, const std::shared_ptr<Student>& s, const Variant& courses) {
                             return Students().ReplaceStudent(o->roster, s, courses);
                           });
    });
  }
  {
    auto o = std::make_shared<StudentOptions>();
    CLI::App* sub = AddRosterCommand(*roster, "delete", "delete the student with the ID given", *o);
    sub->add_option("--id", o->id, "the student ID")->required();
    OnChosen(sub, run, [o] { return "roster delete " + o->roster; }, [o] { return Delete(*o); });
  }
  {
    auto o = std::make_shared<ImportOptions>();
    CLI::App* sub = AddRosterCommand(
        *roster, "import",
        "add the students of a CSV file (a header row naming the columns: StudentID, LastName, FirstName, "
        "MiddleInit, Course, Section, UserName, Password), each through the same checks as add; refused rows "
        "are reported and skipped; exit status 1 when any was refused",
        *o);
    sub->add_option("CSV", o->csv, "the CSV file ('-': standard input)")->required();
    sub->add_flag("-q,--quiet", o->quiet, "no progress line on a terminal");
    OnChosen(sub, run, [o] { return "roster import " + o->roster; }, [o] { return Import(*o); });
  }
  {
    auto o = std::make_shared<RosterOptions>();
    CLI::App* sub = AddRosterCommand(
        *roster, "check",
        "load the roster (against --courses when given) and check every student as add would; exit status 1 "
        "on any problem",
        *o);
    OnChosen(sub, run, [o] { return "roster check " + o->roster; }, [o] { return CheckRoster(*o); });
  }
}

}  // namespace quorl::tool

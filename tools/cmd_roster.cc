// roster list|add|replace|delete|import|check: the roster from the shell.
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "csv.h"
#include "quorl/quorl.h"

namespace quorl::tool {

namespace {

// A student's text fields, each once: its column in a CSV file and in the
// roster queries, its option of add and replace, its JSON key and its table
// header, and how it is read and set.
struct Field {
  const char* column;
  const char* option;
  const char* help;
  const char* json;
  const char* header;
  const std::string& (Student::*get)() const;
  void (Student::*set)(const std::string&);
};

const Field kFields[] = {
    {"StudentID", "--id", "the student ID", "studentId", "ID", &Student::StudentID, &Student::SetStudentID},
    {"LastName", "--last", "last name", "lastName", "LAST", &Student::LastName, &Student::SetLastName},
    {"FirstName", "--first", "first name", "firstName", "FIRST", &Student::FirstName, &Student::SetFirstName},
    {"MiddleInit", "--middle", "middle initial", "middleInit", "MI", &Student::MiddleInit,
     &Student::SetMiddleInit},
    {"Course", "--course", "course ID", "course", "COURSE", &Student::Course, &Student::SetCourse},
    {"Section", "--section", "section ID", "section", "SECTION", &Student::Section, &Student::SetSection},
    {"UserName", "--username", "user name", "userName", "USERNAME", &Student::UserName,
     &Student::SetUserName},
};

// The Password column: stored only as its digest, never shown.
constexpr const char* kPasswordColumn = "Password";

const Field* FieldNamed(const std::string& column) {
  for (const Field& f : kFields)
    if (EqualsIgnoreCase(f.column, column)) return &f;
  return nullptr;
}

std::string ColumnList() {
  std::string list;
  for (const Field& f : kFields) list += std::string(f.column) + ", ";
  return list + kPasswordColumn;
}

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
  courses = Variant::Null();
  if (o.courses.empty()) return true;
  auto c = std::make_shared<Courses>();
  if (!c->Load(o.courses, Variant::Null())) {
    Complain("roster: courses " + o.courses, LoadFailure("Courses", o.courses, "does not load"));
    return false;
  }
  courses = Variant(c);
  return true;
}

CLI::App* AddRosterCommand(CLI::App& roster, const char* name, const std::string& help, RosterOptions& o) {
  CLI::App* sub = roster.add_subcommand(name, help);
  sub->add_option("ROSTER", o.roster, "the roster (a local path or an object URL)")->required();
  sub->add_option("--courses", o.courses,
                  "a Courses catalogue to check course and section references against")
      ->type_name("FILE");
  o.login.Add(sub);
  return sub;
}

// Why the roster does not load, said once.
int RosterFailure(const std::string& what, const std::string& roster) {
  Complain(what, "the roster does not load: " + LoadFailure("Students", roster, "not a roster document"));
  return kRefused;
}

// Why a change of the roster stored nothing: the server's refusal of the
// write, or why the roster does not load.
int ChangeFailure(const std::string& what, const std::string& roster) {
  std::string cause = ServerRefusal();
  if (cause.empty()) cause = LoadFailure("Students", roster, "it is held by another process or not a roster");
  Complain(what, "the roster could not be changed: " + cause);
  return kRefused;
}

// ---- list

struct ListOptions : RosterOptions {
  std::vector<std::string> sort;
  std::vector<std::string> filters;  // FIELD=VALUE
  bool json = false;
  bool csv = false;
};

nlohmann::json StudentJson(const Student& s) {
  nlohmann::json record = nlohmann::json::object();
  for (const Field& f : kFields) record[f.json] = (s.*f.get)();
  record["hasPassword"] = s.hasPassword;
  return record;
}

int List(const ListOptions& o) {
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;
  auto roster = std::make_shared<Students>();
  ClearLastServerReply();
  if (!roster->Load(o.roster, courses)) return RosterFailure("roster list " + o.roster, o.roster);
  std::vector<std::string> fields(6);
  for (size_t i = 0; i < o.filters.size(); ++i) {
    auto eq = o.filters[i].find('=');
    fields[2 * i] = o.filters[i].substr(0, eq);
    fields[2 * i + 1] = o.filters[i].substr(eq + 1);
  }
  if (!o.filters.empty())
    roster->SetItems(roster->Filter(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]));
  std::shared_ptr<StudentCollection> students = roster->Items();
  if (!o.sort.empty()) {
    std::vector<std::string> keys(o.sort);
    keys.resize(3);
    students = roster->Sort(keys[0], keys[1], keys[2]);
  }
  if (o.json) {
    nlohmann::json doc = nlohmann::json::array();
    for (const auto& s : *students) doc.push_back(StudentJson(*s));
    PrintJson(doc);
    return kOk;
  }
  std::vector<std::string> header;
  for (const Field& f : kFields) header.push_back(f.header);
  header.push_back("PASSWORD");
  std::vector<std::vector<std::string>> rows;
  for (const auto& s : *students) {
    std::vector<std::string> row;
    for (const Field& f : kFields) row.push_back(((*s).*f.get)());
    row.push_back(s->hasPassword ? "yes" : "no");
    rows.push_back(row);
  }
  PrintTable(header, rows, o.csv);
  return kOk;
}

// Field names as the roster queries know them.
bool ValidField(const std::string& name) { return Student().GetPropertyIndex(name) >= 0; }

// ---- the password of add and replace

// Where a password comes from: --password (shown by `ps`), --password-file,
// or --ask-password ($QUORL_PASSWORD, else the terminal without echo).
struct PasswordOptions {
  std::string text, file;
  bool ask = false;

  void Add(CLI::App* sub) {
    auto* given =
        sub->add_option("--password", text,
                        "password (stored only as its digest; visible to `ps` and the shell's history: "
                        "prefer --password-file or --ask-password)");
    auto* from_file = sub->add_option("--password-file", file,
                                      "read the password as the first line of FILE "
                                      "('-': standard input)")
                          ->type_name("FILE");
    sub->add_flag("--ask-password", ask,
                  "take the password from $QUORL_PASSWORD, or ask for it on the terminal without echo")
        ->excludes(given)
        ->excludes(from_file);
    given->excludes(from_file);
  }

  // The password given, or nothing when none was; throws
  // std::runtime_error when its source cannot be read.
  std::optional<std::string> Read() const {
    if (!text.empty()) return text;
    if (!file.empty()) {
      if (file == "-") return ReadLine(std::cin);
      std::ifstream in(file);
      if (!in) throw std::runtime_error("the password file " + file + " cannot be read");
      return ReadLine(in);
    }
    if (!ask) return std::nullopt;
    if (const char* env = std::getenv("QUORL_PASSWORD"); env && *env) return std::string(env);
    std::string first = ReadHidden("Password: ");
    if (ReadHidden("Again: ") != first) throw std::runtime_error("the two passwords differ; nothing changed");
    return first;
  }
};

// ---- add, replace, delete

struct StudentOptions : RosterOptions {
  std::string values[std::size(kFields)];
  PasswordOptions password;
  bool create = false;
  CLI::App* sub = nullptr;  // which options were given

  bool Given(const Field& f) const { return sub->count(f.option) > 0; }
  const std::string& Value(const Field& f) const { return values[&f - kFields]; }
};

void AddStudentOptions(CLI::App* sub, StudentOptions& o, bool id_required) {
  o.sub = sub;
  for (const Field& f : kFields) {
    std::string help = f.help;
    if (f.option == std::string("--id") && !id_required) help += " (default: the next SID number)";
    auto* opt = sub->add_option(f.option, o.values[&f - kFields], help);
    if (f.option == std::string("--id") && id_required) opt->required();
  }
  o.password.Add(sub);
}

// Both bounds are exclusive: kObjectError + 1 up to kObjectError + 0xFFFF count as refusals, while
// kObjectError itself does not. ChangeStudent uses this to tell a rejected student from an error
// it passes on.
bool IsRefusal(const Error& e) { return e.Number() > kObjectError && e.Number() < kObjectError + 0x10000; }

int Add(const StudentOptions& o) {
  const std::string what = "roster add " + o.roster;
  auto s = std::make_shared<Student>();
  for (const Field& f : kFields) ((*s).*f.set)(o.Value(f));
  if (auto password = o.password.Read(); password && !password->empty()) s->SetPassword(*password);
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;
  try {
    ClearLastServerReply();
    if (!Students().AddStudent(o.roster, s, courses)) return ChangeFailure(what, o.roster);
  } catch (const Error& e) {
    if (!IsRefusal(e)) throw;
    ReportError(what, e);
    return kRefused;
  }
  std::cout << s->StudentID() << "\n";
  return kOk;
}

// Replace: the stored student with the fields given changed, checked as add
// checks, all under one locked reload and write.
int Replace(const StudentOptions& o) {
  const std::string what = "roster replace " + o.roster;
  const std::string id = o.Value(kFields[0]);
  const std::optional<std::string> password = o.password.Read();
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;
  bool unknown = false;
  try {
    Students roster;
    ClearLastServerReply();
    const bool stored = roster.ChangeStored(o.roster, courses, [&](Students& r) {
      std::shared_ptr<Student> old = r.Items()->Find(id);
      if (!old && !o.create) {
        unknown = true;
        return;
      }
      auto s = old ? old->Clone() : std::make_shared<Student>();
      for (const Field& f : kFields)
        if (old == nullptr || o.Given(f)) ((*s).*f.set)(o.Value(f));
      if (password && !password->empty()) s->SetPassword(*password);
      if (old)
        r.ReplaceInMemory(s, courses);
      else
        r.AddInMemory(s, courses);
    });
    if (unknown) {
      Complain(what, "no student with ID " + id + " (--create adds one)");
      return kRefused;
    }
    if (!stored) return ChangeFailure(what, o.roster);
  } catch (const Error& e) {
    if (!IsRefusal(e)) throw;
    ReportError(what, e);
    return kRefused;
  }
  std::cout << id << "\n";
  return kOk;
}

int Delete(const StudentOptions& o) {
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;
  Students roster;
  const std::string what = "roster delete " + o.roster;
  const std::string& id = o.Value(kFields[0]);
  ClearLastServerReply();
  if (!roster.Load(o.roster, courses)) return RosterFailure(what, o.roster);
  if (!roster.Exists(Variant(id))) {
    Complain(what, "no student with ID " + id);
    return kRefused;
  }
  ClearLastServerReply();
  if (!roster.DeleteStudent(o.roster, roster.Items()->Item(id), courses)) {
    const std::string refusal = ServerRefusal();
    Complain(what, refusal.empty() ? "the student was not deleted" : refusal);
    return kRefused;
  }
  return kOk;
}

// ---- import

struct ImportOptions : RosterOptions {
  std::string csv;
  std::string delimiter = ",";
  std::string mode = "add";
  long batch = 10000;
  bool strict = false;
  bool quiet = false;
};

volatile std::sig_atomic_t interrupted = 0;
extern "C" void OnInterrupt(int) { interrupted = 1; }

std::string Trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  // The -1 and +1 turn the position of the last kept character into a length: for \" ID \" b is 1,
  // the last is 2, and the length is 2.
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A CSV column: a student field, the password, or a column ignored.
struct Column {
  const Field* field = nullptr;
  bool password = false;
};

struct Tally {
  long added = 0, updated = 0, skipped = 0, refused = 0;
  Tally& operator+=(const Tally& t) {
    added += t.added, updated += t.updated, skipped += t.skipped, refused += t.refused;
    return *this;
  }
};

std::string SummaryLine(const Tally& t, long total) {
  std::string line = "added " + std::to_string(t.added) + " of " + std::to_string(total) + " students";
  if (t.updated) line += ", " + std::to_string(t.updated) + " updated";
  if (t.skipped) line += ", " + std::to_string(t.skipped) + " skipped";
  return line + ", " + std::to_string(t.refused) + " refused";
}

int Import(const ImportOptions& o) {
  const std::string what = "roster import " + o.roster;
  std::string text;
  if (o.csv == "-") {
    text = ReadAll(std::cin);
  } else {
    std::ifstream in(o.csv, std::ios::binary);
    if (!in) {
      Complain(what, o.csv + " cannot be read");
      return kRefused;
    }
    text = ReadAll(in);
  }
  const CsvTable table = ParseCsv(text, o.delimiter == "tab" ? '\t' : o.delimiter[0]);
  if (!table.error.empty()) {
    Complain(what, o.csv + " " + table.error);
    return kRefused;
  }
  if (table.records.empty()) {
    Complain(what, o.csv + " has no header row");
    return kRefused;
  }
  // The header names the columns: the fields (letter case ignored) and
  // Password; others are ignored with a warning, or refused when strict.
  std::vector<Column> columns;
  bool identified = false;
  for (const auto& name : table.records[0]) {
    const std::string n = Trimmed(name);
    Column c{FieldNamed(n), EqualsIgnoreCase(n, kPasswordColumn)};
    if (!c.field && !c.password) {
      const std::string message = "unknown column \"" + n + "\" (columns: " + ColumnList() + ")";
      if (o.strict) {
        Complain(what, o.csv + ": " + message);
        return kRefused;
      }
      Warn(o.csv + ": " + message + " ignored");
    }
    if (c.field && (c.field == &kFields[0] || c.field == &kFields[6])) identified = true;
    columns.push_back(c);
  }
  if (o.mode != "add" && !identified) {
    Complain(what,
             o.csv + ": --mode " + o.mode + " needs a StudentID or UserName column to find each student by");
    return kRefused;
  }
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;

  const long total = static_cast<long>(table.records.size()) - 1;
  Tally done;
  std::size_t next = 1;  // the first record not yet stored
  Progress progress("roster import", o.quiet);
  interrupted = 0;
  std::signal(SIGINT, OnInterrupt);
  int status = kOk;
  std::string stop;  // why the import stopped early

  // One record's change to the roster in memory. The rows refused are
  // reported once the batch is stored (a batch may be redone on a fresh
  // roster when another client changed it meanwhile).
  std::vector<std::string> reports;
  auto refuse = [&](const std::string& row, const std::string& message) {
    reports.push_back("quorl: " + row + ": " + message + "\n");
  };
  auto apply = [&](Students& r, std::size_t i, Tally& tally) {
    const std::string row = what + ": " + o.csv + " line " + std::to_string(table.lines[i]);
    const auto& cells = table.records[i];
    if (cells.size() != columns.size()) {
      refuse(row,
             "has " + std::to_string(cells.size()) + " fields, the header " + std::to_string(columns.size()));
      ++tally.refused;
      return;
    }
    std::string id, user, password;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].field == &kFields[0]) id = cells[c];
      if (columns[c].field == &kFields[6]) user = cells[c];
      if (columns[c].password) password = cells[c];
    }
    // The stored student a row stands for: by its ID, or by its user name
    // when it gives no ID.
    std::shared_ptr<Student> old = !id.empty()     ? r.Items()->Find(id)
                                   : !user.empty() ? r.MatchUserName(user)
                                                   : nullptr;
    try {
      if (old && o.mode == "skip-existing") {
        ++tally.skipped;
        return;
      }
      if (!old && o.mode == "update") {
        refuse(row, "no student with " + (id.empty() ? "user name " + user : "ID " + id));
        ++tally.refused;
        return;
      }
      if (old && o.mode != "add") {
        // An update changes the cells that hold something.
        auto s = old->Clone();
        for (std::size_t c = 0; c < columns.size(); ++c)
          if (columns[c].field && !cells[c].empty()) ((*s).*columns[c].field->set)(cells[c]);
        if (!password.empty()) s->SetPassword(password);
        r.ReplaceInMemory(s, courses);
        ++tally.updated;
        return;
      }
      auto s = std::make_shared<Student>();
      for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field) ((*s).*columns[c].field->set)(cells[c]);
      if (!password.empty()) s->SetPassword(password);
      r.AddInMemory(s, courses);
      ++tally.added;
    } catch (const Error& e) {
      refuse(row, HexNumber(e.Number()) + " " + e.Description());
      ++tally.refused;
    }
  };

  while (next < table.records.size() && !interrupted) {
    Tally batch;
    std::size_t end = next;
    Students roster;
    ClearLastServerReply();
    bool stored = false;
    try {
      stored = roster.ChangeStored(o.roster, courses, [&](Students& r) {
        batch = Tally{};
        reports.clear();
        for (end = next; end < table.records.size() && end - next < static_cast<std::size_t>(o.batch);
             ++end) {
          if (interrupted) break;
          progress.Update(static_cast<long>(end - 1), total);
          apply(r, end, batch);
        }
      });
    } catch (const Error& e) {
      // No row of this batch was stored; the rows before it were.
      ReportError(what, e);
      status = StatusOf(e);
      stop = status == kUnreachable ? "the server could not be reached" : "the roster could not be changed";
      break;
    }
    for (const std::string& line : reports) std::cerr << line;
    reports.clear();
    if (!stored) {
      const std::string refusal = ServerRefusal();
      Complain(what,
               "the roster could not be reloaded and written" + (refusal.empty() ? "" : ": " + refusal));
      status = kRefused;
      stop = "the roster could not be changed";
      break;
    }
    done += batch;
    next = end;
  }
  std::signal(SIGINT, SIG_DFL);
  progress.Finish(static_cast<long>(next - 1), total);
  if (interrupted && stop.empty()) stop = "interrupted";
  if (!stop.empty()) {
    std::cout << stop << " after line " << (next > 1 ? table.lines[next - 1] : 1) << ": "
              << SummaryLine(done, total) << "; " << total - static_cast<long>(next - 1)
              << " rows not done (a rerun with --mode skip-existing finishes the job)\n";
    return status == kOk ? kRefused : status;
  }
  std::cout << SummaryLine(done, total) << "\n";
  return done.refused == 0 ? kOk : kRefused;
}

// ---- check

int CheckRoster(const RosterOptions& o) {
  if (!o.login.Perform()) return kRefused;
  Variant courses;
  if (!LoadCourses(o, courses)) return kRefused;
  Students roster;
  const std::string what = "roster check " + o.roster;
  try {
    ClearLastServerReply();
    if (!roster.Load(o.roster, courses)) return RosterFailure(what, o.roster);
  } catch (const Error& e) {
    ReportError(what + " (source " + e.Source() + ")", e);
    return StatusOf(e);
  }
  long problems = 0;
  for (const auto& s : *roster.Items()) {
    Variant code, description;
    if (!s->Validate(courses, code, description)) {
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
  std::string fields;
  for (const Field& f : kFields) fields += (fields.empty() ? "" : ", ") + std::string(f.column);
  {
    auto o = std::make_shared<ListOptions>();
    CLI::App* sub = AddRosterCommand(*roster, "list", "list the students, filtered and sorted", *o);
    sub->add_option("--sort", o->sort, "up to three fields to sort by (" + fields + ")")
        ->delimiter(',')
        ->expected(1, 3)
        ->check(CLI::Validator([](std::string& f) { return ValidField(f) ? "" : "unknown field " + f; },
                               "FIELD"));
    sub->add_option("--filter", o->filters,
                    "FIELD=VALUE: only students whose field equals the value exactly "
                    "(up to three)")
        ->expected(1, 3)
        ->check(CLI::Validator(
            [](std::string& f) {
              auto eq = f.find('=');
              return eq != std::string::npos && ValidField(f.substr(0, eq)) ? "" : "not FIELD=VALUE: " + f;
            },
            "FIELD=VALUE"));
    auto* json = sub->add_flag("--json", o->json, "print the students as one JSON array");
    sub->add_flag("--csv", o->csv, "print the table as CSV")->excludes(json);
    OnChosen(
        sub, run, [o] { return "roster list " + o->roster; }, [o] { return List(*o); });
  }
  {
    auto o = std::make_shared<StudentOptions>();
    CLI::App* sub = AddRosterCommand(
        *roster, "add", "add a student (checked, numbered when without ID); prints the student ID", *o);
    AddStudentOptions(sub, *o, false);
    OnChosen(
        sub, run, [o] { return "roster add " + o->roster; }, [o] { return Add(*o); });
  }
  {
    auto o = std::make_shared<StudentOptions>();
    CLI::App* sub = AddRosterCommand(
        *roster, "replace",
        "change the fields given of the student with the ID given (the others are kept), checked as add "
        "checks; prints the student ID",
        *o);
    AddStudentOptions(sub, *o, true);
    sub->add_flag("--create", o->create, "add the student when no student has the ID (refused otherwise)");
    OnChosen(
        sub, run, [o] { return "roster replace " + o->roster; }, [o] { return Replace(*o); });
  }
  {
    auto o = std::make_shared<StudentOptions>();
    CLI::App* sub = AddRosterCommand(*roster, "delete", "delete the student with the ID given", *o);
    sub->add_option("--id", o->values[0], "the student ID")->required();
    OnChosen(
        sub, run, [o] { return "roster delete " + o->roster; }, [o] { return Delete(*o); });
  }
  {
    auto o = std::make_shared<ImportOptions>();
    CLI::App* sub = AddRosterCommand(
        *roster, "import",
        "add (or update) the students of a CSV file whose header row names the columns (" + ColumnList() +
            "; others are ignored with a warning), each row checked as add checks, under one locked reload "
            "and "
            "write of the roster per batch; refused rows are reported and skipped; exit status 1 when any "
            "was "
            "refused, 3 when the server could not be reached (the import stops; what was stored stays)",
        *o);
    sub->add_option("CSV", o->csv, "the CSV file ('-': standard input)")->required();
    sub->add_option(
           "--mode", o->mode,
           "add (default: every row is a new student), update (every row changes a stored student, found "
           "by StudentID, else by UserName; empty cells keep the stored value), add-or-update, or "
           "skip-existing (rows of stored students are left alone: a rerun finishes an import)")
        ->check(CLI::IsMember({"add", "update", "add-or-update", "skip-existing"}));
    sub->add_option("--delimiter", o->delimiter, "the field delimiter: one character, or 'tab' (default ',')")
        ->check(CLI::Validator(
            [](std::string& d) { return d.size() == 1 || d == "tab" ? "" : "not one character: " + d; },
            "CHAR"));
    sub->add_flag("--strict", o->strict, "refuse a file with a column that is none of the above");
    sub->add_option("--batch", o->batch, "rows per locked reload and write of the roster (default 10000)")
        ->check(CLI::PositiveNumber);
    sub->add_flag("-q,--quiet", o->quiet, "no progress line on a terminal");
    OnChosen(
        sub, run, [o] { return "roster import " + o->roster; }, [o] { return Import(*o); });
  }
  {
    auto o = std::make_shared<RosterOptions>();
    CLI::App* sub = AddRosterCommand(
        *roster, "check",
        "load the roster (against --courses when given) and check every student as add would; exit status 1 "
        "on any problem",
        *o);
    OnChosen(
        sub, run, [o] { return "roster check " + o->roster; }, [o] { return CheckRoster(*o); });
  }
}

}  // namespace quorl::tool

// get, put, delete and check: one stored document at a time.
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "cli.h"
#include "quorl/quorl.h"

namespace quorl::tool {

namespace {

// Fetches, stores, deletes or test-loads one document, named by a local path or an object URL. The
// first three commands share one options struct and one order of work: refuse a URL without a
// class, log in, call the library, and report the server's reason if it fails. Storing also reads
// standard input and checks its XML before the login. The check command first loads the catalogues
// the user named, each from those loaded before it, then looks up the loader of the chosen class
// in a table, and for exams compares the question references with the pool.
struct DocumentOptions {
  std::string file;
  std::string obj_name;
  bool pretty = false;
  LoginOption login;
};

// An object URL names its document by ObjName too.
bool NeedsClass(const DocumentOptions& o) {
  // A local path needs no class, and a class already given settles the matter. The result true
  // means that the error line is written and the caller must stop with a usage status.
  if (!IsURL(o.file) || !o.obj_name.empty()) return false;
  Complain(o.file, "an object URL needs --class naming the document's class (ObjName)");
  return true;
}

// The parser keeps references to the fields of o, so the caller must keep that object alive until
// the command has run. The new subcommand is returned so that the caller can add its own flags and
// callbacks.
CLI::App* AddDocumentCommand(CLI::App& app, const char* name, const char* help, DocumentOptions& o) {
  CLI::App* sub = app.add_subcommand(name, help);
  sub->add_option("FILE", o.file, "a local path or an object URL")->required();
  sub->add_option("--class", o.obj_name,
                  "the document's class as the object server names it (ObjName: Exam, Students...)")
      ->type_name("OBJNAME");
  o.login.Add(sub);
  return sub;
}

// The class is checked before the login, so a wrong command line is reported without any login
// taking place.
int Get(const DocumentOptions& o) {
  if (NeedsClass(o)) return kUsage;
  if (!o.login.Perform()) return kRefused;
  std::string text;
  if (!FetchStoredText(o.obj_name, o.file, text)) {
    Complain("get " + o.file, LoadFailure(o.obj_name, o.file, "does not load"));
    return kRefused;
  }
  // What no Load would read is not printed as a document.
  if (const std::string problem = XmlProblem(text); !problem.empty()) {
    Complain("get " + o.file, "not a well-formed XML document: " + problem);
    return kRefused;
  }
  // No newline is added, so without --pretty the output is just the text that was fetched.
  std::cout << (o.pretty ? IndentedXml(text) : text);
  return kOk;
}

// Reads all of standard input before anything else happens to the stored document, so a bad input
// leaves what is stored untouched.
int Put(const DocumentOptions& o) {
  if (NeedsClass(o)) return kUsage;
  const std::string text = ReadAll(std::cin);
  // Only what the library's reader accepts replaces what is stored.
  const std::string problem = XmlProblem(text);
  // An empty problem text means the XML is well formed. This says nothing about whether the
  // document suits the class given; the check command tests that.
  if (!problem.empty()) {
    Complain("put " + o.file, "standard input is not a well-formed XML document: " + problem);
    return kRefused;
  }
  // The login waits until the input has been accepted, so input that would be refused anyway
  // causes none.
  if (!o.login.Perform()) return kRefused;
  if (!StoreStoredText(o.obj_name, o.file, text)) {
    // The reason may be empty; the message then ends without the part in brackets.
    const std::string refusal = ServerRefusal();
    Complain("put " + o.file,
             "the server did not store the document" + (refusal.empty() ? "" : " (" + refusal + ")"));
    return kRefused;
  }
  return kOk;
}

// A false result from the library makes the command fail, with the server's reason when there is
// one.
int Delete(const DocumentOptions& o) {
  if (NeedsClass(o)) return kUsage;
  if (!o.login.Perform()) return kRefused;
  if (!DeleteStored(o.obj_name, o.file)) {
    const std::string refusal = ServerRefusal();
    Complain("delete " + o.file, refusal.empty() ? "nothing was deleted" : refusal);
    return kRefused;
  }
  return kOk;
}

// check: the catalogues a class loads against, each loaded first from its
// own file when given (the null value otherwise: references not resolved).
struct CheckOptions {
  std::string file;
  std::string class_name;
  // Paths of catalogue files. An empty path means that the option was not given, and the matching
  // pointer in Catalogues then stays null.
  std::string textbooks, objectives, tasks, pool, courses;
  std::string dirs, student;
  LoginOption login;
};

// The catalogues loaded so far. LoadCatalogues fills it in order of dependence, and the loaders
// below read it; a null pointer marks a catalogue that was not asked for.
struct Catalogues {
  std::shared_ptr<TextBooks> textbooks;
  std::shared_ptr<Objectives> objectives;
  std::shared_ptr<TaskPool> tasks;
  std::shared_ptr<QuestionPool> pool;
  std::shared_ptr<Courses> courses;

  template <class T>
  static Variant Of(const std::shared_ptr<T>& p) {
    // Built from the pointer only when it is set, so that loaders receive the library's own null
    // value for a missing catalogue and not a Variant that holds a null pointer.
    return p ? Variant(p) : Variant::Null();
  }
};

// Loads one catalogue; false (with the error line written) when it does not.
template <class T, class LoadFn>
bool LoadCatalogue(const char* what, const std::string& file, std::shared_ptr<T>& into, LoadFn load) {
  // An option not given counts as success and leaves the pointer null, so the chain in
  // LoadCatalogues goes on to the next one.
  if (file.empty()) return true;
  auto object = std::make_shared<T>();
  // A load can fail in two ways, by returning false or by throwing Error. Both end as false here,
  // with an error line that names the catalogue and its file.
  try {
    if (!load(*object)) {
      Complain("check: " + std::string(what) + " " + file,
               LoadFailure(T().ClassName(), file, "does not load"));
      return false;
    }
  } catch (const Error& e) {
    ReportError("check: " + std::string(what) + " " + file + " (source " + e.Source() + ")", e);
    return false;
  }
  // Assigned after the load has succeeded, so a half-loaded catalogue never reaches the ones that
  // depend on it.
  into = object;
  return true;
}

// The order matters: objectives use the textbooks, tasks use objectives and textbooks, the pool
// uses objectives and tasks, and courses use the textbooks. The lambdas hold c by reference and
// read it when they run, so they see what the earlier steps stored. The && chain stops at the
// first failure, so one error is reported and not a string of errors that follow from it.
bool LoadCatalogues(const CheckOptions& o, Catalogues& c) {
  return LoadCatalogue("textbooks", o.textbooks, c.textbooks,
                       [&](TextBooks& t) { return t.Load(o.textbooks); }) &&
         LoadCatalogue("objectives", o.objectives, c.objectives,
                       [&](Objectives& t) { return t.Load(o.objectives, Catalogues::Of(c.textbooks)); }) &&
         LoadCatalogue(
             "tasks", o.tasks, c.tasks,
             [&](TaskPool& t) { return t.Load(o.tasks, Catalogues::Of(c.objectives), c.textbooks); }) &&
         LoadCatalogue("pool", o.pool, c.pool,
                       [&](QuestionPool& t) {
                         return t.Load(o.pool, Catalogues::Of(c.objectives), Catalogues::Of(c.tasks));
                       }) &&
         LoadCatalogue("courses", o.courses, c.courses,
                       [&](Courses& t) { return t.Load(o.courses, Catalogues::Of(c.textbooks)); });
}

using Loader = std::function<bool(const CheckOptions&, const Catalogues&)>;

// Every class with a document of its own, and how check loads it.
const std::map<std::string, Loader>& Loaders() {
  // Built once, on first use. The keys are also the words that --class accepts and lists in its
  // help, so a new entry here extends the command line too. Each loader works on a temporary
  // object, because the command needs only the result of the load.
  static const std::map<std::string, Loader> loaders = {
      {"TextBooks", [](const CheckOptions& o, const Catalogues&) { return TextBooks().Load(o.file); }},
      {"Objectives",
       [](const CheckOptions& o, const Catalogues& c) {
         return Objectives().Load(o.file, Catalogues::Of(c.textbooks));
       }},
      {"TaskPool",
       [](const CheckOptions& o, const Catalogues& c) {
         return TaskPool().Load(o.file, Catalogues::Of(c.objectives), c.textbooks);
       }},
      {"QuestionPool",
       [](const CheckOptions& o, const Catalogues& c) {
         return QuestionPool().Load(o.file, Catalogues::Of(c.objectives), Catalogues::Of(c.tasks));
       }},
      {"Courses", [](const CheckOptions& o,
                     const Catalogues& c) { return Courses().Load(o.file, Catalogues::Of(c.textbooks)); }},
      {"Exam", [](const CheckOptions& o,
                  const Catalogues& c) { return Exam().Load(o.file, Catalogues::Of(c.pool)); }},
      {"ExamList",
       [](const CheckOptions& o, const Catalogues&) { return ExamList().Load(o.file, Variant(o.dirs)); }},
      {"Preferences", [](const CheckOptions& o, const Catalogues&) { return Preferences().Load(o.file); }},
      {"Students", [](const CheckOptions& o,
                      const Catalogues& c) { return Students().Load(o.file, Catalogues::Of(c.courses)); }},
      {"Lesson", [](const CheckOptions& o,
                    const Catalogues& c) { return Lesson().Load(o.file, Catalogues::Of(c.tasks)); }},
      {"LessonMenu",
       [](const CheckOptions& o, const Catalogues& c) {
         // Load takes this string as its last argument; the command makes no use of it afterwards.
         std::string save_dir;
         return LessonMenu().Load(o.file, Variant(o.dirs), Catalogues::Of(c.tasks), Variant(o.student),
                                  save_dir);
       }},
      {"LiveExResults",
       [](const CheckOptions& o, const Catalogues&) { return LiveExResults().Load(o.file); }},
      {"VellardExam", [](const CheckOptions& o,
                         const Catalogues& c) { return VellardExam().Load(o.file, Catalogues::Of(c.pool)); }},
      {"VellardLesson",
       [](const CheckOptions& o, const Catalogues& c) {
         return VellardLesson().Load(o.file, Catalogues::Of(c.tasks));
       }},
      {"VellardLiveEx",
       [](const CheckOptions& o, const Catalogues&) { return VellardLiveEx().Load(o.file); }},
  };
  return loaders;
}

// Login comes first, since the catalogues as well as the document may lie on the server. A
// catalogue that fails ends the check before the document is touched.
int Check(const CheckOptions& o) {
  if (!o.login.Perform()) return kRefused;
  Catalogues catalogues;
  if (!LoadCatalogues(o, catalogues)) return kRefused;
  const std::string what = "check " + o.file + " as " + o.class_name;
  try {
    // at() throws for an unknown name, but the command line admits only names taken from this same
    // map.
    if (!Loaders().at(o.class_name)(o, catalogues)) {
      Complain(what, LoadFailure(o.class_name, o.file, "does not load"));
      return kRefused;
    }
  } catch (const Error& e) {
    ReportError(what + " (source " + e.Source() + ")", e);
    // An Error thrown by the document's own load chooses the exit status, whereas a plain false
    // gives kRefused.
    return StatusOf(e);
  }
  // Without a pool there is nothing to compare with, and among the classes here these two are the
  // ones loaded against it.
  if (catalogues.pool && (o.class_name == "Exam" || o.class_name == "VellardExam")) {
    // The exam loads whatever its pool lacks (such a reference is skipped),
    // so the references are read again unresolved and each looked up.
    Exam unresolved;
    // Counts the lost references without stopping at the first, so that one run names them all.
    long missing = 0;
    // An Exam is read straight into unresolved. A VellardExam is read by the lambda, which passes
    // its questions over so that one loop serves both classes; the loop runs when this second load
    // succeeds.
    if (o.class_name == "Exam" ? unresolved.Load(o.file, Variant::Null()) : [&] {
          VellardExam v;
          bool ok = v.Load(o.file, Variant::Null());
          unresolved.SetQuestions(v.theExam()->Questions());
          return ok;
        }()) {
      for (const auto& q : *unresolved.Questions())
        if (!catalogues.pool->Questions()->Exists(q->ID)) {
          Complain(what, "refers to question " + q->ID + ", which the pool " + o.pool + " lacks");
          ++missing;
        }
    }
    if (missing > 0) return kRefused;
  }
  std::cout << o.file << ": loads as " << o.class_name << "\n";
  return kOk;
}

}  // namespace

// Each block owns its options through a shared pointer, which the callbacks capture and so keep
// alive after this function returns.
void AddObjectCommands(CLI::App& app, Run& run) {
  {
    auto o = std::make_shared<DocumentOptions>();
    CLI::App* sub =
        AddDocumentCommand(app, "get", "print the stored document FILE on standard output as stored", *o);
    sub->add_flag("--pretty", o->pretty, "indent it instead (with an XML declaration)");
    OnChosen(
        sub, run, [o] { return "get " + o->file; }, [o] { return Get(*o); });
  }
  {
    auto o = std::make_shared<DocumentOptions>();
    CLI::App* sub = AddDocumentCommand(
        app, "put", "store the XML document read from standard input as FILE (refused unless well-formed)",
        *o);
    OnChosen(
        sub, run, [o] { return "put " + o->file; }, [o] { return Put(*o); });
  }
  {
    auto o = std::make_shared<DocumentOptions>();
    CLI::App* sub = AddDocumentCommand(app, "delete", "delete the stored document FILE", *o);
    OnChosen(
        sub, run, [o] { return "delete " + o->file; }, [o] { return Delete(*o); });
  }
  {
    auto o = std::make_shared<CheckOptions>();
    CLI::App* sub = app.add_subcommand(
        "check",
        "load FILE as the class CLASS against the catalogues given and report the first error with its "
        "number, "
        "source and description, or each question an exam refers to that --pool lacks; exit status 1 when it "
        "does not load or refers to what is missing");
    sub->add_option("FILE", o->file, "a local path or an object URL")->required();
    std::vector<std::string> names;
    // The map is sorted by key, so the names appear in alphabetical order in the help text.
    for (const auto& [name, loader] : Loaders()) names.push_back(name);
    std::string listed;
    // The separator goes before each name but the first: "Courses", then "Courses, Exam", and so
    // on.
    for (const auto& n : names) listed += (listed.empty() ? "" : ", ") + n;
    sub->add_option("--class", o->class_name, "the class to load the document as: " + listed)
        ->required()
        ->check(CLI::IsMember(names));
    sub->add_option("--textbooks", o->textbooks,
                    "the TextBooks catalogue (for Objectives, TaskPool, Courses)");
    sub->add_option("--objectives", o->objectives, "the Objectives catalogue (for TaskPool, QuestionPool)");
    sub->add_option("--tasks", o->tasks,
                    "the TaskPool (for QuestionPool, Lesson, LessonMenu, VellardLesson)");
    sub->add_option("--pool", o->pool, "the QuestionPool (for Exam, VellardExam)");
    sub->add_option("--courses", o->courses, "the Courses catalogue (for Students)");
    sub->add_option("--dirs", o->dirs, "directories separated by ';' (for ExamList, LessonMenu)");
    sub->add_option("--student", o->student, "a student ID (for LessonMenu)");
    o->login.Add(sub);
    OnChosen(
        sub, run, [o] { return "check " + o->file; }, [o] { return Check(*o); });
  }
}

}  // namespace quorl::tool

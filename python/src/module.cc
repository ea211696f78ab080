// The Python module quorl (its compiled part, quorl._quorl): the library's
// public classes under their own names, the values of the object model
// (quorl.Null, quorl.Empty, quorl.Error), the enumerations and the free
// functions. See binder.h for the classes and late.cc for quorl.late.
#include <pybind11/eval.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

// datetime.h needs Python.h, which pybind11.h brings in: it stays after them.
// clang-format off
#include <datetime.h>
// clang-format on

#include <cmath>
#include <string>
#include <unordered_map>

#include "binder.h"
#include "casters.h"
#include "quorl/quorl.h"

namespace quorl::python {

namespace {

// Held for the life of the process (never released: the interpreter may be
// gone by the time static objects are destroyed).
py::handle g_null;
// Like the other two handles, this holds a plain pointer with no destructor. A py::object here
// would drop its reference during static destruction and touch an interpreter that may have ended.
py::handle g_empty;
py::handle g_error;

// The table is built at the first call and kept until the process ends. Its entries come from the
// included list, and its values are pointers that are not copied, so the list must supply text
// that lives as long.
const std::unordered_map<std::string, const char*>& Docs() {
  static const std::unordered_map<std::string, const char*> docs = {
#include "docstrings.inc"
  };
  return docs;
}

}  // namespace

py::handle NullObject() { return g_null; }
py::handle EmptyObject() { return g_empty; }

// A key without an entry gives an empty text, not an error, so a missing or misspelled key shows
// up as a binding without documentation while the module still loads.
const char* Doc(const std::string& key) {
  auto it = Docs().find(key);
  return it == Docs().end() ? "" : it->second;
}

py::object DateToPython(Date date) {
  // PyDateTimeAPI is a static pointer that datetime.h gives each source file separately, null
  // until the import below. The datetime macros read through it, so both date conversions live in
  // this file and each makes sure of it first.
  if (!PyDateTimeAPI) PyDateTime_IMPORT;
  // Whole seconds, as the library's own calendar fields give them.
  PyObject* dt = PyDateTime_FromDateAndTime(date.Year(), date.Month(), date.Day(), date.Hour(), date.Minute(),
                                            date.Second(), 0);
  // Python's datetime covers the years 1 to 9999. A date outside that range gives null with a
  // Python error already set, which is passed on as it is.
  if (!dt) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(dt);
}

bool DateFromPython(py::handle src, Date& out) {
  if (!PyDateTimeAPI) PyDateTime_IMPORT;
  // A datetime is also a date for PyDate_Check, so this test must come first. In the other order
  // each datetime would lose its time of day.
  if (PyDateTime_Check(src.ptr())) {
    PyObject* p = src.ptr();
    // The fields are taken as they stand in the datetime. A time zone attached to it is not
    // consulted, so 09:00 in any zone becomes 09:00.
    out = Date::FromParts(PyDateTime_GET_YEAR(p), PyDateTime_GET_MONTH(p), PyDateTime_GET_DAY(p),
                          PyDateTime_DATE_GET_HOUR(p), PyDateTime_DATE_GET_MINUTE(p),
                          PyDateTime_DATE_GET_SECOND(p));
    // One day is 86400e6 microseconds, so half a second is about 0.0000058 of a day. For a value
    // of -1.25, day -1 at 06:00, half a second later is about -1.2500058: the fraction moves away
    // from zero.
    const double fraction = PyDateTime_DATE_GET_MICROSECOND(p) / 86400e6;
    // Before the zero date the day counts down but the time of day still counts up.
    out.value += out.value < 0 ? -fraction : fraction;
    return true;
  }
  if (PyDate_Check(src.ptr())) {
    PyObject* p = src.ptr();
    out = Date::FromParts(PyDateTime_GET_YEAR(p), PyDateTime_GET_MONTH(p), PyDateTime_GET_DAY(p));
    return true;
  }
  return false;
}

void BindLate(py::module_& m);
void BindClasses(py::module_& m);

namespace {

// Makes the values that other bindings lean on: the singletons the Variant caster compares with
// and the exception class the translator raises. Until it has run, the three global handles are
// null.
void BindValues(py::module_& m) {
  // No constructor is bound, so a script cannot make a second instance. The Variant caster depends
  // on this, as it knows the value by identity and not by type.
  py::class_<NullValue>(m, "NullType", "The type of quorl.Null, the null value (no value at all).")
      .def("__repr__", [](const NullValue&) { return "quorl.Null"; })
      .def("__bool__", [](const NullValue&) { return false; });
  py::class_<EmptyValue>(m, "EmptyType", "The type of quorl.Empty, the value of an any-value never set.")
      .def("__repr__", [](const EmptyValue&) { return "quorl.Empty"; })
      .def("__bool__", [](const EmptyValue&) { return false; });
  // release() leaves the one reference with the global handle, which does not give it back. The
  // module attribute below takes another, so a script that deletes or rebinds quorl.Null does not
  // invalidate the handle.
  g_null = py::cast(NullValue()).release();
  g_empty = py::cast(EmptyValue()).release();
  m.attr("Null") = g_null;
  m.attr("Empty") = g_empty;

  // quorl.Error(number, source, description), raised for every quorl::Error.
  g_error =
      PyErr_NewExceptionWithDoc("quorl.Error", "An error the library raised: number, source and description.",
                                PyExc_Exception, nullptr);
  py::dict ns;
  // The two functions are compiled into a scratch dictionary and then hung on the exception class.
  // The base class is given the description alone, so str(e) is the plain text, while number and
  // source are read as attributes.
  py::exec(R"py(
def __init__(self, number, source, description):
    Exception.__init__(self, description)
    self.number = number
    self.source = source
    self.description = description

def __repr__(self):
    return "quorl.Error(%d, %r, %r)" % (self.number, self.source, self.description)
)py",
           py::globals(), ns);
  g_error.attr("__init__") = ns["__init__"];
  g_error.attr("__repr__") = ns["__repr__"];
  m.attr("Error") = g_error;  // a reference of the module's own
  // pybind11 takes a plain function pointer here, so the lambda captures nothing and finds the
  // class through the global handle. An exception of another type leaves the try block uncaught,
  // and pybind11 then offers it to the translators registered earlier.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Error& e) {
      // The instance is made first so that __init__ runs with all three values. Setting the error
      // with the description alone would leave number and source missing.
      py::object instance = g_error(e.Number(), e.Source(), e.Description());
      PyErr_SetObject(g_error.ptr(), instance.ptr());
    }
  });
}

// The enumerations are registered before the functions and classes that take them, because
// pybind11 writes a signature's type names when the function is defined. Later registration would
// leave raw C++ names in the help texts.
void BindEnums(py::module_& m) {
  py::enum_<LessonTypes>(m, "LessonTypes")
      .value("All", LessonTypes::All)
      .value("Raw", LessonTypes::Raw)
      .value("Student", LessonTypes::Student);
  // The members carry the same names as those of LessonTypes, but the types stay apart: the values
  // are not exported into the module, and members of different enumerations do not compare equal.
  py::enum_<ExamTypes>(m, "ExamTypes")
      .value("All", ExamTypes::All)
      .value("Raw", ExamTypes::Raw)
      .value("Student", ExamTypes::Student);
  py::enum_<LessonObjTypes>(m, "LessonObjTypes")
      .value("LessonObjType_Lesson", LessonObjTypes::LessonObjType_Lesson)
      .value("LessonObjType_Textbook", LessonObjTypes::LessonObjType_Textbook);
  py::enum_<LessonSources>(m, "LessonSources")
      .value("Custom", LessonSources::Custom)
      .value("Canned", LessonSources::Canned)
      .value("TextBook", LessonSources::TextBook)
      .value("Results", LessonSources::Results)
      .value("Temporary", LessonSources::Temporary);
  py::enum_<ExamSources>(m, "ExamSources")
      .value("Custom", ExamSources::Custom)
      .value("Canned", ExamSources::Canned)
      .value("Practice", ExamSources::Practice)
      .value("Results", ExamSources::Results)
      .value("Temporary", ExamSources::Temporary);
  py::enum_<TutorialTypes>(m, "TutorialTypes")
      .value("TutorialNormal", TutorialTypes::TutorialNormal)
      .value("TutorialNoExpand", TutorialTypes::TutorialNoExpand)
      .value("TutorialSingle", TutorialTypes::TutorialSingle);
  py::enum_<OutboxSendResult>(m, "OutboxSendResult")
      .value("kSent", OutboxSendResult::kSent)
      .value("kFailed", OutboxSendResult::kFailed)
      .value("kBusy", OutboxSendResult::kBusy)
      .value("kMissing", OutboxSendResult::kMissing);
}

void BindFrame(py::module_& m) {
  // The root of the bound class tree. The shared_ptr holder lets Python and the library own an
  // object together, and a class derived from this one must be bound with the same kind of holder.
  py::class_<Object, std::shared_ptr<Object>>(m, "Object", "The base of every class of the library.")
      .def("ClassName", &Object::ClassName, "The class's name as the class table lists it.")
      .def("__repr__", [](const Object& o) { return std::string("<quorl.") + o.ClassName() + ">"; });

  py::class_<ClassInfo>(m, "ClassInfo", Doc("ClassInfo"))
      .def_readonly("name", &ClassInfo::name)
      .def_readonly("prog_id", &ClassInfo::prog_id)
      .def_readonly("class_id", &ClassInfo::class_id)
      .def_readonly("interface_name", &ClassInfo::interface_name)
      .def_readonly("interface_id", &ClassInfo::interface_id)
      .def("__repr__", [](const ClassInfo& c) { return std::string("<quorl.ClassInfo ") + c.prog_id + ">"; });
  // The reference policy makes the Python objects point at the library's own entries, neither
  // copied nor freed by Python. It is right only while those entries outlive the references to
  // them.
  m.def("ClassTable", &ClassTable, py::return_value_policy::reference, Doc("quorl.ClassTable"));
  m.def("FindClass", &FindClass, py::return_value_policy::reference, py::arg("prog_id_or_name"),
        Doc("quorl.FindClass"));
  m.def("CreateObject", &CreateObject, py::arg("prog_id"), Doc("quorl.CreateObject"));
  m.def("Version", &Version, Doc("quorl.Version"));
  m.attr("__version__") = Version();
  // A snapshot taken at import: a script that changes this dictionary changes its own copy and not
  // the library's data.
  m.attr("TypeLibrary") =
      py::dict(py::arg("name") = TypeLibrary().name, py::arg("major_version") = TypeLibrary().major_version,
               py::arg("minor_version") = TypeLibrary().minor_version,
               py::arg("locale") = TypeLibrary().locale, py::arg("library_id") = TypeLibrary().library_id);

  // Conversions and text helpers of the object model.
  m.def("StrictBool", &StrictBool, py::arg("text"), Doc("quorl.StrictBool"));
  m.def("LenientBool", &LenientBool, py::arg("text"), Doc("quorl.LenientBool"));
  m.def("ToInteger", py::overload_cast<const std::string&>(&ToInteger), py::arg("text"),
        Doc("quorl.ToInteger"));
  m.def("ToLong", py::overload_cast<const std::string&>(&ToLong), py::arg("text"), Doc("quorl.ToLong"));
  m.def("ToDouble", py::overload_cast<const std::string&>(&ToDouble), py::arg("text"), Doc("quorl.ToDouble"));
  m.def("DoubleText", &DoubleText, py::arg("value"), Doc("quorl.DoubleText"));
  m.def("FoldCase", &FoldCase, py::arg("text"), Doc("quorl.FoldCase"));
  m.def("EqualsIgnoreCase", &EqualsIgnoreCase, py::arg("a"), py::arg("b"), Doc("quorl.EqualsIgnoreCase"));
  m.def("CharCount", &CharCount, py::arg("text"), Doc("quorl.CharCount"));
  m.def("RuntimeErrorDescription", &RuntimeErrorDescription, py::arg("number"),
        Doc("quorl.RuntimeErrorDescription"));
  m.attr("kObjectError") = kObjectError;
  // The library's date texts, for datetimes.
  m.def(
      "DateText", [](Date d) { return d.ToText(); }, py::arg("date"), Doc("Date.ToText"));
  // Date has no Python class of its own, since its caster turns it into a datetime. Its methods
  // are therefore offered as free functions that take the date.
  m.def(
      "LongDateText", [](Date d) { return d.LongDateText(); }, py::arg("date"), Doc("Date.LongDateText"));
  m.def("ParseDate", &Date::Parse, py::arg("text"), Doc("Date.Parse"));
}

void BindPlatform(py::module_& m) {
  m.def(
      "SetMessageHandler",
      [](py::object handler) {
        // None removes the handler. Without this branch, None itself would be stored and then
        // called at the next message.
        if (handler.is_none()) {
          SetMessageHandler(nullptr);
          return;
        }
        // The handler may be called from a call that released the GIL.
        auto held = std::make_shared<py::object>(std::move(handler));
        SetMessageHandler([held](const std::string& text, const std::string& title) {
          // Taking the lock also works when this thread already holds it, so the handler can be
          // reached both from calls that released the GIL and from those that kept it, such as
          // ShowMessage.
          py::gil_scoped_acquire gil;
          (*held)(text, title);
        });
      },
      py::arg("handler"), Doc("quorl.SetMessageHandler"));
  m.def("ShowMessage", &ShowMessage, py::arg("text"), py::arg("title") = "Quorl", Doc("quorl.ShowMessage"));
  // The handler holds a Python function: drop it before the interpreter goes.
  py::module_::import("atexit").attr("register")(py::cpp_function([] { SetMessageHandler(nullptr); }));

  // There is no constructor, so a script gets a Clock from SystemClock or makes a ManualClock. No
  // override class is bound either: a method redefined in a Python subclass is not seen by C++
  // callers.
  py::class_<Clock, std::shared_ptr<Clock>>(m, "Clock", Doc("Clock"))
      .def("Now", &Clock::Now, Doc("Clock.Now"))
      .def("Timer", &Clock::Timer, Doc("Clock.Timer"))
      .def("Sleep", &Clock::Sleep, py::arg("seconds"), py::call_guard<py::gil_scoped_release>(),
           Doc("Clock.Sleep"));
  py::class_<ManualClock, Clock, std::shared_ptr<ManualClock>>(m, "ManualClock", Doc("ManualClock"))
      .def(py::init<Date>(), py::arg("start") = Date::FromParts(2026, 1, 1, 9, 0, 0))
      .def("Advance", &ManualClock::Advance, py::arg("seconds"), Doc("ManualClock.Advance"))
      .def("Sleeps", &ManualClock::Sleeps, Doc("ManualClock.Sleeps"));
  m.def("SystemClock", &SystemClock, Doc("quorl.SystemClock"));
  m.def("SetClock", &SetClock, py::arg("clock"), Doc("quorl.SetClock"));

  // A submodule of its own keeps names as general as Get and Set out of the main module.
  py::module_ s = m.def_submodule("settings", "The library's settings (see the README's settings table).");
  s.def("Get", &settings::Get, py::arg("key"), Doc("settings.Get"));
  s.def("Set", &settings::Set, py::arg("key"), py::arg("value"), Doc("settings.Set"));
  s.def("Reload", &settings::Reload, Doc("settings.Reload"));
}

void BindStore(py::module_& m) {
  m.def("EncryptPassword", &EncryptPassword, py::arg("text"), Doc("quorl.EncryptPassword"));
  m.def("CurrentValidationString", &CurrentValidationString, Doc("quorl.CurrentValidationString"));
  m.def("SetCurrentValidationString", &SetCurrentValidationString, py::arg("value"),
        Doc("quorl.SetCurrentValidationString"));
  m.def("IsURL", &IsURL, py::arg("filename"), Doc("quorl.IsURL"));
  m.def("ServerBaseOf", &ServerBaseOf, py::arg("url"), Doc("quorl.ServerBaseOf"));
  m.def("QueryPartOf", &QueryPartOf, py::arg("url"), Doc("quorl.QueryPartOf"));
  m.def("FileNameOf", &FileNameOf, py::arg("text"), Doc("quorl.FileNameOf"));
  m.def("WithTrailingSlash", &WithTrailingSlash, py::arg("text"), Doc("quorl.WithTrailingSlash"));
  m.def("UrlEncode", &UrlEncode, py::arg("value"), Doc("quorl.UrlEncode"));
  m.def("RegistryRootByName", &RegistryRootByName, py::arg("name"), Doc("quorl.RegistryRootByName"));
  // The three setting functions let other Python threads run while they work. pybind11 converts
  // the arguments before the guard releases the lock and the result after it is taken back, so the
  // guarded part handles C++ values alone.
  m.def("GetSetting", &GetSetting, py::arg("appName"), py::arg("section"), py::arg("key"),
        py::arg("defaultValue") = "", py::call_guard<py::gil_scoped_release>(), Doc("quorl.GetSetting"));
  m.def("SaveSetting", &SaveSetting, py::arg("appName"), py::arg("section"), py::arg("key"),
        py::arg("setting"), py::call_guard<py::gil_scoped_release>(), Doc("quorl.SaveSetting"));
  m.def("DeleteSetting", &DeleteSetting, py::arg("appName"), py::arg("section"), py::arg("key"),
        py::call_guard<py::gil_scoped_release>(), Doc("quorl.DeleteSetting"));
}

// The argument names are part of the interface, because scripts may pass them as keywords.
// Renaming one here breaks such calls even though the C++ side still compiles.
void BindNames(py::module_& m) {
  m.def("ExamFileNameOf", &ExamFileNameOf, py::arg("filename"), Doc("quorl.ExamFileNameOf"));
  m.def("ExamAttemptFileName", &ExamAttemptFileName, py::arg("definitionName"), py::arg("studentID"),
        py::arg("attemptNumber"), Doc("quorl.ExamAttemptFileName"));
  m.def("ExamNameMatchesType", &ExamNameMatchesType, py::arg("name"), py::arg("examType"),
        Doc("quorl.ExamNameMatchesType"));
  m.def("LessonFileNameOf", &LessonFileNameOf, py::arg("filename"), Doc("quorl.LessonFileNameOf"));
  m.def("LessonNameMatchesType", &LessonNameMatchesType, py::arg("name"), py::arg("lessonType"),
        Doc("quorl.LessonNameMatchesType"));
  m.def("IsLessonMenuFileName", &IsLessonMenuFileName, py::arg("name"), Doc("quorl.IsLessonMenuFileName"));
  m.def("TutorialTypeText", &TutorialTypeText, py::arg("type"), Doc("quorl.TutorialTypeText"));
  m.def("StudentLessonFileName", &StudentLessonFileName, py::arg("lessonFilename"), py::arg("studentID"),
        Doc("quorl.StudentLessonFileName"));
  m.def("OutboxSendResultText", &OutboxSendResultText, py::arg("result"), Doc("quorl.OutboxSendResultText"));
}

}  // namespace
}  // namespace quorl::python

// The name given here decides the name of the module's init function, so it has to match the file
// name of the compiled module. Otherwise the import fails.
PYBIND11_MODULE(_quorl, m) {
  namespace qp = quorl::python;
  m.doc() = "The quorl library: the object model of the training and assessment product, for scripts.";
  // The order of these calls counts. The values come first because conversions and error
  // translation use them, and BindFrame precedes BindClasses because pybind11 refuses a class
  // whose base, Object, is not registered yet.
  qp::BindValues(m);
  qp::BindEnums(m);
  qp::BindFrame(m);
  qp::BindPlatform(m);
  qp::BindClasses(m);
  // XMLNode is made from text or as a new element; Outbox also opens a folder of its own.
  pybind11::reinterpret_borrow<
      pybind11::class_<quorl::XMLNode, quorl::Object, std::shared_ptr<quorl::XMLNode>>>(
      pybind11::type::of<quorl::XMLNode>())
      .def_static("Parse", &quorl::XMLNode::Parse, pybind11::arg("xml"), qp::Doc("XMLNode.Parse"))
      .def_static("CreateElement", &quorl::XMLNode::CreateElement, pybind11::arg("name"),
                  qp::Doc("XMLNode.CreateElement"));
  // The class already exists, and declaring it again would make pybind11 fail with a duplicate
  // registration. So the existing type object is looked up and one more constructor is added to
  // it, which is why this has to follow BindClasses.
  pybind11::reinterpret_borrow<pybind11::class_<quorl::Outbox>>(pybind11::type::of<quorl::Outbox>())
      .def(pybind11::init<std::string>(), pybind11::arg("dir"));
  qp::BindStore(m);
  qp::BindNames(m);
  // LateBound wraps objects of the classes above, and `late` takes an Object, so it is bound once
  // those are known.
  qp::BindLate(m);
}

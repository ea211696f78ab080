// quorl.late(obj): the object's members reached by name through
// quorl::Dispatch, as a script host reaches them. Attribute reads give a
// property's value or a callable for a method; assignments set properties;
// calling the object reaches its default member (a collection's Item, with
// 1-based positions). Objects come back late-bound too. A method with
// by-reference parameters returns (result, new values of those parameters).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "casters.h"

namespace quorl::python {

namespace py = pybind11;

namespace {

// An object goes back wrapped, so that chained access such as late(a).B.C stays by name all along.
// Nothing is left to the Variant caster, which turns it into None.
py::object Wrap(const Variant& v) {
  if (v.IsObject() && !v.IsNothing()) return py::cast(LateBound(v.AsObject()));
  return py::cast(v);
}

// Converts everything to library values before the call. An argument the Variant caster does not
// take makes cast throw, so the member is not called with part of its arguments.
std::vector<Variant> ToArgs(const py::args& args) {
  std::vector<Variant> out;
  out.reserve(args.size());
  for (py::handle a : args) out.push_back(a.cast<Variant>());
  return out;
}

// The result, followed by the by-reference arguments' new values when the
// member has any.
py::object Result(const MemberInfo* member, const Variant& result, const std::vector<Variant>& args) {
  bool any = false;
  if (member != nullptr) {
    // Arguments may be fewer than the member's parameters, so the scan stops at the shorter of the
    // two lists. A by-reference parameter that was left out does not turn the result into a tuple.
    for (std::size_t i = 0; i < args.size() && i < member->by_ref.size(); ++i) any = any || member->by_ref[i];
  }
  if (!any) return Wrap(result);
  // The values are gathered in a list because their number is known only after the loop. With
  // by_ref {false, true} and two arguments, the caller gets (result, new value of the second).
  py::list out;
  out.append(Wrap(result));
  for (std::size_t i = 0; i < args.size(); ++i)
    if (member->by_ref[i]) out.append(Wrap(args[i]));
  return py::tuple(out);
}

// `args` is this function's own copy: the call may write new by-reference values into it, and
// Result reads them afterwards. An unknown name gives a null member and is still passed on, so
// that Dispatch itself reports the error.
py::object Invoke(const LateBound& self, const std::string& name, std::vector<Variant> args) {
  const MemberInfo* member = self.dispatch.Find(name);
  Variant result;
  if (member != nullptr && member->blocking) {
    // Other Python threads can run while a blocking member waits. This works because name and
    // arguments are plain C++ values by now. The lock is back at the end of this block, before
    // Result makes Python objects.
    py::gil_scoped_release release;
    result = self.dispatch.Invoke(name, args);
  } else {
    result = self.dispatch.Invoke(name, args);
  }
  return Result(member, result, args);
}

// What reading a method's name gives: target and name are kept by value, so the callable does not
// refer back to the Python object it was read from. The member is looked up again at each call.
struct LateMethod {
  LateBound target;
  std::string name;
};

}  // namespace

void BindLate(py::module_& m) {
  py::class_<LateMethod>(m, "LateMethod", "A method of a late-bound object, called by name.")
      .def("__call__",
           [](const LateMethod& self, py::args args) { return Invoke(self.target, self.name, ToArgs(args)); })
      .def("__repr__", [](const LateMethod& self) {
        return "<late-bound method " + std::string(self.target.dispatch.Target()->ClassName()) + "." +
               self.name + ">";
      });

  // Python calls __getattr__ only after its normal lookup has failed, so the names defined here
  // (GetProperty, Invoke, Members, Member) hide members of the same name, which can still be
  // reached through GetProperty or Invoke. __setattr__ has no such fallback: it takes over every
  // plain assignment and sends it to PutProperty.
  py::class_<LateBound>(
      m, "LateBound", "An object whose members are reached by name through quorl::Dispatch (see quorl.late).")
      .def("__getattr__",
           [](const LateBound& self, const std::string& name) -> py::object {
             // Python's own protocol names are no members of the object model.
             if (name.rfind("__", 0) == 0) throw py::attribute_error(name);
             // A method must not run just because its name was read, so it comes back as a
             // callable. An unknown name is not stopped here but goes on to GetProperty, which
             // raises the library's error.
             const MemberInfo* member = self.dispatch.Find(name);
             if (member != nullptr && member->kind == MemberKind::Method)
               return py::cast(LateMethod{self, name});
             return Wrap(self.dispatch.GetProperty(name));  // raises 438 for an unknown name
           })
      .def("__setattr__", [](const LateBound& self, const std::string& name,
                             const Variant& value) { self.dispatch.PutProperty(name, value); })
      .def("__call__", [](const LateBound& self, py::args args) { return Invoke(self, "", ToArgs(args)); })
      .def(
          "GetProperty",
          [](const LateBound& self, const std::string& name, py::args args) {
            // Arguments are passed along here, which a plain attribute read cannot do.
            // By-reference values are not returned on this way; Invoke returns them.
            return Wrap(self.dispatch.GetProperty(name, ToArgs(args)));
          },
          py::arg("name"), "The property's value (or a method's result) by name.")
      .def(
          "PutProperty",
          [](const LateBound& self, const std::string& name, const Variant& value) {
            self.dispatch.PutProperty(name, value);
          },
          py::arg("name"), py::arg("value"), "Sets the property by name.")
      .def(
          "Invoke",
          [](const LateBound& self, const std::string& name, py::args args) {
            return Invoke(self, name, ToArgs(args));
          },
          py::arg("name"), "Calls the member by name with the arguments.")
      .def(
          "Members",
          [](const LateBound& self) {
            std::vector<std::string> names;
            for (const MemberInfo& member : self.dispatch.Members()) names.push_back(member.name);
            return names;
          },
          "The names of the object's late-bound members, in their listed order.")
      .def(
          "Member",
          [](const LateBound& self, const std::string& name) -> py::object {
            // An unknown name gives None instead of an error, so a script can ask whether a member
            // exists before it uses it.
            const MemberInfo* info = self.dispatch.Find(name);
            if (info == nullptr) return py::none();
            return py::dict(py::arg("name") = info->name,
                            py::arg("kind") = info->kind == MemberKind::Method ? "method" : "property",
                            py::arg("writable") = info->writable, py::arg("params") = info->params,
                            py::arg("required") = info->required, py::arg("by_ref") = info->by_ref,
                            py::arg("blocking") = info->blocking);
          },
          py::arg("name"), "What the table says of the member (kind, parameters, ...), or None.")
      .def("__dir__",
           [](const LateBound& self) {
             // This replaces Python's default listing, so dir() shows the object's members and
             // leaves out the helpers bound on this class. Python sorts what dir() returns;
             // Members() keeps the table's order.
             std::vector<std::string> names;
             for (const MemberInfo& member : self.dispatch.Members()) names.push_back(member.name);
             return names;
           })
      .def_property_readonly(
          "__object__", [](const LateBound& self) { return self.dispatch.Target(); },
          "The object itself, for early-bound use.")
      .def("__repr__", [](const LateBound& self) {
        return std::string("<late-bound quorl.") + self.dispatch.Target()->ClassName() + ">";
      });

  m.def(
      "late", [](const ObjectPtr& object) { return LateBound(object); }, py::arg("obj"),
      "The object's members reached by name, as a script host reaches them (quorl::Dispatch): "
      "late(exam).Title, late(exam).Load(\"final_qvxm.xml\", quorl.Null), late(questions)(1) for Item(1). "
      "Raises quorl.Error 438 for a name that is no member and 450 for wrong arguments.");
}

}  // namespace quorl::python

// Conversions between Python values and the library's value types:
//   quorl::Variant   None (nothing), quorl.Null, quorl.Empty, bool, int, float,
//                    str, datetime, or a library object (also a late-bound one)
//   quorl::Date      datetime.datetime (a datetime.date is taken as midnight)
//   pugi::xml_node   a quorl.XMLNode
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>

#include "quorl/dispatch/dispatch.h"
#include "quorl/dispatch/xml_node.h"
#include "quorl/frame/date.h"
#include "quorl/frame/variant.h"

namespace quorl::python {

// The two singletons quorl.Null and quorl.Empty, made at import.
struct NullValue {};
struct EmptyValue {};
// Both handles are borrowed and stay null until BindValues has made the objects, so code that
// hands one to Python must take a reference of its own first.
pybind11::handle NullObject();
pybind11::handle EmptyObject();

// What quorl.late(obj) returns: the object behind a Dispatch.
struct LateBound {
  explicit LateBound(ObjectPtr object) : dispatch(std::move(object)) {}
  Dispatch dispatch;
};

pybind11::object DateToPython(Date date);
// False when `src` is no datetime or date.
bool DateFromPython(pybind11::handle src, Date& out);

}  // namespace quorl::python

namespace pybind11::detail {

// These specializations must be visible in each source file that passes a Date, a Variant or an
// xml_node through pybind11. A file without them would pick the generic caster, and the program
// would hold two definitions of one conversion.
template <>
struct type_caster<quorl::Date> {
  PYBIND11_TYPE_CASTER(quorl::Date, const_name("datetime.datetime"));
  bool load(handle src, bool) { return quorl::python::DateFromPython(src, value); }
  static handle cast(const quorl::Date& d, return_value_policy, handle) {
    return quorl::python::DateToPython(d).release();
  }
};

template <>
struct type_caster<quorl::Variant> {
  PYBIND11_TYPE_CASTER(quorl::Variant, const_name("object"));

  // The order of the tests matters. The two singletons are known by identity, and bool comes
  // before int because True and False are also Python ints: tested later, True would arrive as the
  // number 1.
  bool load(handle src, bool) {
    using quorl::Variant;
    if (src.is(quorl::python::NullObject())) {
      value = Variant::Null();
    } else if (src.is(quorl::python::EmptyObject())) {
      value = Variant();
    } else if (src.is_none()) {
      value = Variant(nullptr);
    } else if (PyBool_Check(src.ptr())) {
      value = Variant(src.ptr() == Py_True);
    } else if (PyLong_Check(src.ptr())) {
      int overflow = 0;
      // An int too large for long long sets `overflow` and comes back as -1, which would pass the
      // range test on its own. Hence the test of `overflow` first: 2**31 - 1 stays an integer,
      // while 2**31 and 2**70 become doubles.
      const long long n = PyLong_AsLongLongAndOverflow(src.ptr(), &overflow);
      // A whole number is a 32-bit integer where it fits, a double beyond.
      if (overflow == 0 && n >= INT32_MIN && n <= INT32_MAX) {
        value = Variant(static_cast<int32_t>(n));
      } else {
        value = Variant(PyLong_AsDouble(src.ptr()));
        // An int beyond the range of a double, such as 10**400, raises OverflowError. It is
        // cleared here because a caster reports failure by returning false, not with a pending
        // Python error.
        if (PyErr_Occurred()) {
          PyErr_Clear();
          return false;
        }
      }
    } else if (PyFloat_Check(src.ptr())) {
      value = Variant(PyFloat_AsDouble(src.ptr()));
    } else if (PyUnicode_Check(src.ptr())) {
      value = Variant(src.cast<std::string>());
    } else if (quorl::Date d; quorl::python::DateFromPython(src, d)) {
      value = Variant(d);
    } else if (isinstance<quorl::python::LateBound>(src)) {
      // A late-bound object is unwrapped to its target, so the Variant holds the same object as if
      // it had been passed early-bound.
      value = Variant(src.cast<quorl::python::LateBound&>().dispatch.Target());
    } else {
      make_caster<std::shared_ptr<quorl::Object>> object;
      if (!object.load(src, false)) return false;
      value = Variant(cast_op<std::shared_ptr<quorl::Object>>(object));
    }
    return true;
  }

  // The caller receives a reference it owns: new objects give theirs up with release(), and the
  // shared singletons gain one with inc_ref().
  static handle cast(const quorl::Variant& v, return_value_policy, handle) {
    using Type = quorl::Variant::Type;
    switch (v.type()) {
      case Type::Empty:
        return quorl::python::EmptyObject().inc_ref();
      case Type::Null:
        return quorl::python::NullObject().inc_ref();
      case Type::Boolean:
        return pybind11::bool_(v.ToBool()).release();
      case Type::Integer:
      case Type::Long:
        return pybind11::int_(v.ToLong()).release();
      case Type::Double:
        return pybind11::float_(v.ToDouble()).release();
      case Type::Date:
        return quorl::python::DateToPython(quorl::Date(v.ToDouble())).release();
      case Type::String:
        return pybind11::str(v.ToText()).release();
      case Type::Object: {
        quorl::ObjectPtr object = v.AsObject();
        if (!object) return none().release();
        return pybind11::cast(object).release();
      }
    }
    return none().release();
  }
};

template <>
struct type_caster<pugi::xml_node> {
  PYBIND11_TYPE_CASTER(pugi::xml_node, const_name("XMLNode"));
  bool load(handle src, bool convert) {
    make_caster<std::shared_ptr<quorl::XMLNode>> node;
    // None is refused up front, since the shared_ptr caster can accept it as a null pointer and
    // the node() call below would then go through null.
    if (src.is_none() || !node.load(src, convert)) return false;
    // An xml_node is a bare handle into its document and owns nothing, so it is usable only while
    // that document lives.
    value = cast_op<std::shared_ptr<quorl::XMLNode>>(node)->node();
    return true;
  }
  static handle cast(const pugi::xml_node&, return_value_policy, handle) { return none().release(); }
};

}  // namespace pybind11::detail

// quorl::Dispatch calls the members of a library object by name, as a script
// host does: GetProperty, PutProperty and Invoke take the member's name
// (letter case ignored) and any-values (quorl::Variant) for the arguments.
// Every object CreateObject makes has a table of its members, each listed
// once with its kind and parameters (MembersOf); so have the collections
// and dictionaries the objects hand out, whose default member is Item (the
// empty name).
//
// Arguments convert as the automation rules convert a Variant (a text to a
// number, a number to a text; an object of the wrong class, the null value
// or an object where a value is wanted is type mismatch, 13). A missing
// optional argument takes its declared default. A by-reference parameter
// that a method changes (LessonMenu.Load's saveDir, Student.Validate's
// errCode and errDesc) changes the caller's Variant in the argument vector.
//
// Errors: an unknown member name raises 438 "Object doesn't support this
// property or method: <class>.<name>"; too few or too many arguments, or
// assigning a method or a read-only property, raises 450 "Wrong number of
// arguments or invalid property assignment: <class>.<name>"; a null object
// raises object not set (91). The member's own errors pass through as they
// are.
//
// Thread-safety: the tables are built once and read-only after; a Dispatch
// is used by the thread that uses its object.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quorl/frame/export.h"
#include "quorl/frame/object.h"
#include "quorl/frame/variant.h"

namespace quorl {

enum class MemberKind { Property, Method };

struct MemberInfo {
  std::string name;
  MemberKind kind = MemberKind::Property;
  bool writable = false;            // a property that PutProperty can set
  bool is_default = false;          // the member the empty name reaches (a collection's Item)
  bool blocking = false;            // reads or writes files or talks to a server
  std::vector<std::string> params;  // a method's parameters, in order
  std::size_t required = 0;         // how many of them have no default
  std::vector<bool> by_ref;         // per parameter: the method may change it
};

namespace detail {
struct DispatchTable;
}

// The late-bound members of the class named `class_name` as ClassName()
// gives it (letter case ignored), in their listed order; null when the class
// has no table. "Collection" and "Dictionary" give the members every
// collection (dictionary) has.
QUORL_EXPORT const std::vector<MemberInfo>* MembersOf(const std::string& class_name);

class QUORL_EXPORT Dispatch {
 public:
  // Raises object not set (91) for a null object and 438 naming the class
  // for an object whose class has no table.
  explicit Dispatch(ObjectPtr object);

  const ObjectPtr& Target() const { return object_; }
  const std::vector<MemberInfo>& Members() const;
  // The member of that name (letter case ignored; the empty name is the
  // default member), or null.
  const MemberInfo* Find(const std::string& name) const;

  // A property's value; a method named here is called with `args` (a script
  // reads a method without arguments as a property).
  Variant GetProperty(const std::string& name, std::vector<Variant> args = {}) const;
  // Sets a writable property.
  void PutProperty(const std::string& name, const Variant& value) const;
  // Calls a method (or reads a property, given no arguments). By-reference
  // parameters write their new values back into `args`.
  Variant Invoke(const std::string& name, std::vector<Variant>& args) const;
  Variant Invoke(const std::string& name, std::vector<Variant>&& args = {}) const;

 private:
  Variant Call(std::size_t member, std::vector<Variant>& args) const;
  std::size_t Lookup(const std::string& name) const;

  ObjectPtr object_;
  const detail::DispatchTable* table_;
};

}  // namespace quorl

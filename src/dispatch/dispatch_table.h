// The tables behind quorl::Dispatch: per class, each member's information
// and the functions that call it on an object with Variant arguments. Built
// once, from the descriptions of describe_all.h.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "quorl/dispatch/dispatch.h"

namespace quorl::detail {

struct DispatchMember {
  // Reads the property or calls the method. `args` holds one value per
  // parameter, defaults filled in; by-reference ones receive their new values.
  std::function<Variant(Object&, Variant* args)> call;
  // Sets the property; empty when it is read-only or a method.
  std::function<void(Object&, const Variant&)> put;
  std::vector<Variant> defaults;  // for parameters `required` .. the last
};

struct DispatchTable {
  std::string class_name;
  bool (*accepts)(const Object&) = nullptr;  // the object is of the class
  std::vector<MemberInfo> infos;
  std::vector<DispatchMember> members;                   // beside infos
  std::unordered_map<std::string, std::size_t> by_name;  // folded name -> index
  std::size_t default_member = static_cast<std::size_t>(-1);
  // Described members whose types have no Variant form; they are left out.
  std::vector<std::string> left_out;
};

// The table of an object's class (by its dynamic type, then by its class
// name), or null.
const DispatchTable* TableFor(const Object& object);
// The table of the class named so (letter case ignored), or null.
const DispatchTable* TableNamed(const std::string& class_name);
// Every table: the described classes in their order, then the collections
// and dictionaries their members hand out.
std::vector<const DispatchTable*> AllTables();

}  // namespace quorl::detail

// The one description of every class's members that both late-bound calls
// (quorl::Dispatch) and the Python module are made from. A class's members
// are listed once, in a Members<T>::Describe(c) of its area's describe_*.h,
// as calls on a describer `c` that each reader supplies:
//
//   c.field("Title", &Exam::Title);                       // a plain field
//   c.property("Prefs", &Exam::Prefs, &Exam::SetPrefs);   // getter and setter
//   c.getter("TextBook", &Course::TextBook);              // read-only property
//   c.method("Save", &Exam::Save, args("filename", opt("deleteOldIfChanged", false)), kBlocking);
//   c.template base<CourseRecord>();                      // the members of a base class
//
// A method is a member function or a function taking the object first (for
// members the C++ class spells differently, such as a collection's Item of
// a number or a key). Parameter names are the object model's; an optional
// parameter carries the default the C++ declaration has. kBlocking marks a
// member that reads or writes files or talks to a server (the Python module
// lets other threads run meanwhile); kDefault marks a collection's default
// member (Item).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorl/frame/collection.h"
#include "quorl/frame/dictionary.h"
#include "quorl/frame/object.h"

namespace quorl::dispatch::describe {

struct Arg {
  const char* name;
};
template <class V>
struct Opt {
  const char* name;
  V value;
};

inline Arg ToParam(const char* name) { return Arg{name}; }
template <class V>
Opt<V> ToParam(Opt<V> o) {
  return o;
}

// An optional parameter and its default (a text default is held as std::string).
template <class V>
auto opt(const char* name, V value) {
  if constexpr (std::is_convertible_v<V, const char*>) {
    return Opt<std::string>{name, std::string(value)};
  } else {
    return Opt<V>{name, std::move(value)};
  }
}
template <class... A>
auto args(A... a) {
  return std::make_tuple(ToParam(a)...);
}
inline std::tuple<> args() { return {}; }

enum Flag : unsigned { kPlain = 0, kBlocking = 1, kDefault = 2 };

template <class P>
struct IsOpt : std::false_type {};
template <class V>
struct IsOpt<Opt<V>> : std::true_type {};

// The traits of a callable member: the class, the result and the parameters.
template <class F>
struct Callable;
template <class R, class C, class... A>
struct Callable<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Params = std::tuple<A...>;
};
template <class R, class C, class... A>
struct Callable<R (C::*)(A...) const> : Callable<R (C::*)(A...)> {};
template <class R, class S, class... A>
struct Callable<R (*)(S&, A...)> {
  using Class = std::remove_const_t<S>;
  using Result = R;
  using Params = std::tuple<A...>;
};

template <class T, class F, class... A>
decltype(auto) Call(F f, T& self, A&&... a) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    return (self.*f)(std::forward<A>(a)...);
  } else {
    return f(self, std::forward<A>(a)...);
  }
}

// A by-reference parameter: the method may change the caller's variable.
// (A reference to a library object is the object itself, not an out value.)
template <class A>
inline constexpr bool kByRef =
    std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>> &&
    !std::is_base_of_v<Object, std::remove_cvref_t<A>>;

template <class T>
struct IsCollection : std::false_type {};
template <class I>
struct IsCollection<Collection<I>> : std::true_type {};
template <class T>
struct IsDictionary : std::false_type {};
template <class I>
struct IsDictionary<Dictionary<I>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
  using Element = T;
};

// The description of a class's members; specialised once per class.
template <class T>
struct Members;

// Collections: the object model's members, for every item type.
template <class I>
struct Members<Collection<I>> {
  using C = Collection<I>;
  static void AddItem(C& self, const I& item, const std::optional<std::string>& Key) {
    if (Key) {
      self.Add(item, *Key);
    } else {
      self.Add(item);
    }
  }
  // A number (or a Boolean or a date) is a 1-based position, anything else a key.
  template <class Index>
  static I ItemAt(C& self, const Index& index) {
    if constexpr (std::is_arithmetic_v<Index>) {
      return self.Item(static_cast<long>(index));
    } else if (IsPosition(index)) {
      return self.Item(static_cast<long>(index.ToLong()));
    } else {
      return self.Item(index.ToText());
    }
  }
  template <class Index>
  static void RemoveAt(C& self, const Index& index) {
    if constexpr (std::is_arithmetic_v<Index>) {
      self.Remove(static_cast<long>(index));
    } else if (IsPosition(index)) {
      self.Remove(static_cast<long>(index.ToLong()));
    } else {
      self.Remove(index.ToText());
    }
  }
  template <class V>
  static bool IsPosition(const V& v) {
    using Type = typename V::Type;
    switch (v.type()) {
      case Type::Boolean:
      case Type::Integer:
      case Type::Long:
      case Type::Double:
      case Type::Date:
        return true;
      default:
        return false;
    }
  }
  static long CountOf(C& self) { return self.Count(); }
  static bool ExistsKey(C& self, const std::string& Key) { return self.Exists(Key); }

  // `Index` is the any-value type (quorl::Variant) of the reader.
  template <class D, class Index = typename D::IndexType>
  static void Describe(D& c) {
    c.method("Add", &AddItem, args("Item", opt("Key", std::optional<std::string>())));
    c.getter("Count", &CountOf);
    c.method("Item", &ItemAt<Index>, args("Index"), kDefault);
    c.method("Remove", &RemoveAt<Index>, args("Index"));
    c.method("Exists", &ExistsKey, args("Key"));
  }
};

template <class I>
struct Members<Dictionary<I>> {
  using D = Dictionary<I>;
  static void AddItem(D& self, const std::string& Key, const I& Item) { self.Add(Key, Item); }
  static I ItemOf(D& self, const std::string& Key) { return self.Item(Key); }
  static bool ExistsKey(D& self, const std::string& Key) { return self.Exists(Key); }
  static void RemoveKey(D& self, const std::string& Key) { self.Remove(Key); }
  static void RemoveAllOf(D& self) { self.RemoveAll(); }
  static long CountOf(D& self) { return self.Count(); }
  static std::vector<std::string> KeysOf(D& self) { return self.Keys(); }

  template <class C>
  static void Describe(C& c) {
    c.method("Add", &AddItem, args("Key", "Item"));
    c.method("Item", &ItemOf, args("Key"), kDefault);
    c.method("Exists", &ExistsKey, args("Key"));
    c.method("Remove", &RemoveKey, args("Key"));
    c.method("RemoveAll", &RemoveAllOf, args());
    c.getter("Count", &CountOf);
    c.method("Keys", &KeysOf, args());
  }
};

}  // namespace quorl::dispatch::describe

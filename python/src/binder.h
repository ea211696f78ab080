// Binds the described classes (src/dispatch/describe_all.h) to Python: each
// class under its own name with its members under theirs, in two passes so
// that every class exists before any member refers to it. Methods with
// by-reference parameters return a tuple: the result (left out when the
// method returns nothing), then the new values of those parameters in
// order. Blocking members (files, servers) run with the GIL released.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "casters.h"
#include "dispatch/describe_all.h"

namespace quorl::python {

namespace py = pybind11;

// The docstring of "Class.Member" (or of "Class"), from the headers' comments.
const char* Doc(const std::string& key);

// Adds Python's sequence protocol to a collection class and its mapping
// protocol to a dictionary class.
template <class C, class Cls>
void AddCollectionProtocol(Cls& cls);
template <class D, class Cls>
void AddDictionaryProtocol(Cls& cls);

class Binder {
 public:
  explicit Binder(py::module_& m) : m_(m) {}

  void Bind() {
    declaring_ = true;
    dispatch::describe::EachClass(*this);
    declaring_ = false;
    dispatch::describe::EachClass(*this);
  }

  template <class T, class Base>
  void Class(const char* name) {
    using Cls = py::class_<T, Base, std::shared_ptr<T>>;
    if (declaring_) {
      Cls cls(m_, name, Doc(name));
      if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) cls.def(py::init<>());
      return;
    }
    Cls cls = py::reinterpret_borrow<Cls>(py::type::of<T>());
    Members<T, Cls> members(*this, cls, name);
    dispatch::describe::Members<T>::Describe(members);
  }

  template <class T>
  void Value(const char* name) {
    using Cls = py::class_<T>;
    if (declaring_) {
      Cls cls(m_, name, Doc(name));
      if constexpr (std::is_default_constructible_v<T>) cls.def(py::init<>());
      return;
    }
    Cls cls = py::reinterpret_borrow<Cls>(py::type::of<T>());
    Members<T, Cls> members(*this, cls, name);
    dispatch::describe::Members<T>::Describe(members);
  }

  // Registers the collections and dictionaries a member's type hands out.
  template <class X>
  void Note() {
    if constexpr (dispatch::describe::IsSharedPtr<X>::value) {
      using E = typename dispatch::describe::IsSharedPtr<X>::Element;
      if constexpr (dispatch::describe::IsCollection<E>::value || dispatch::describe::IsDictionary<E>::value)
        Container<E>();
    }
  }

 private:
  template <class X>
  static std::string ItemName() {
    if constexpr (std::is_same_v<X, std::string>) {
      return "Text";
    } else {
      return py::type::of<typename dispatch::describe::IsSharedPtr<X>::Element>()
          .attr("__name__")
          .template cast<std::string>();
    }
  }

  template <class E>
  void Container() {
    if (!containers_.insert(std::type_index(typeid(E))).second) return;
    using Cls = py::class_<E, Object, std::shared_ptr<E>>;
    if constexpr (dispatch::describe::IsCollection<E>::value) {
      using Item = std::remove_cvref_t<decltype(*std::declval<E>().begin())>;
      const std::string name = ItemName<Item>() + "Collection";
      Cls cls(m_, name.c_str(), Doc("Collection"));
      cls.def(py::init<>());
      Members<E, Cls> members(*this, cls, "Collection");
      dispatch::describe::Members<E>::Describe(members);
      AddCollectionProtocol<E>(cls);
    } else {
      using Item = typename E::value_type::second_type;
      const std::string name = ItemName<Item>() + "Dictionary";
      Cls cls(m_, name.c_str(), Doc("Dictionary"));
      cls.def(py::init<>());
      Members<E, Cls> members(*this, cls, "Dictionary");
      dispatch::describe::Members<E>::Describe(members);
      AddDictionaryProtocol<E>(cls);
    }
  }

  // How a parameter arrives from Python: a by-reference one as a value of
  // its own, whose new value goes back in the result tuple.
  template <class A>
  using PyParam = std::conditional_t<dispatch::describe::kByRef<A>, std::remove_reference_t<A>, A>;

  template <class A, class V>
  static auto ByRefs(V& v) {
    if constexpr (dispatch::describe::kByRef<A>) {
      return std::tuple<std::remove_reference_t<A>>(v);
    } else {
      return std::tuple<>();
    }
  }

  static py::arg PyArg(const dispatch::describe::Arg& a) { return py::arg(a.name); }
  template <class V>
  static py::arg_v PyArg(const dispatch::describe::Opt<V>& a) {
    return py::arg_v(a.name, a.value);
  }

  template <class T, class Cls>
  class Members {
   public:
    using IndexType = Variant;
    Members(Binder& binder, Cls& cls, std::string name)
        : binder_(binder), cls_(cls), name_(std::move(name)) {}

    template <class B>
    void base() {}  // Python inherits the base's members

    template <class M, class C>
    void field(const char* name, M C::*p) {
      binder_.Note<M>();
      cls_.def_readwrite(name, p, Doc(name_ + "." + name));
    }
    template <class G>
    void getter(const char* name, G g) {
      using R = std::remove_cvref_t<typename dispatch::describe::Callable<G>::Result>;
      binder_.Note<R>();
      cls_.def_property_readonly(
          name, [g](T& self) -> R { return dispatch::describe::Call(g, self); }, Doc(name_ + "." + name));
    }
    template <class G, class S>
    void property(const char* name, G g, S s) {
      using R = std::remove_cvref_t<typename dispatch::describe::Callable<G>::Result>;
      using A =
          std::remove_cvref_t<std::tuple_element_t<0, typename dispatch::describe::Callable<S>::Params>>;
      binder_.Note<R>();
      cls_.def_property(
          name, [g](T& self) -> R { return dispatch::describe::Call(g, self); },
          [s](T& self, A value) { dispatch::describe::Call(s, self, std::move(value)); },
          Doc(name_ + "." + name));
    }
    template <class F, class P>
    void method(const char* name, F f, P params, unsigned flags = dispatch::describe::kPlain) {
      using Params = typename dispatch::describe::Callable<F>::Params;
      static_assert(std::tuple_size_v<Params> == std::tuple_size_v<P>, "one name per parameter");
      Def<Params>(name, f, params, (flags & dispatch::describe::kBlocking) != 0,
                  std::make_index_sequence<std::tuple_size_v<Params>>{});
    }

   private:
    template <class Params, class F, class P, std::size_t... I>
    void Def(const char* name, F f, const P& params, bool blocking, std::index_sequence<I...>) {
      using R = typename dispatch::describe::Callable<F>::Result;
      using Out = std::remove_cvref_t<R>;
      binder_.Note<Out>();
      (binder_.Note<std::remove_cvref_t<std::tuple_element_t<I, Params>>>(), ...);
      constexpr bool kAnyByRef = (dispatch::describe::kByRef<std::tuple_element_t<I, Params>> || ...);
      auto fn = [f, blocking](T& self, PyParam<std::tuple_element_t<I, Params>>... a) -> py::object {
        auto call = [&]() -> Out {
          return dispatch::describe::Call(f, self,
                                          static_cast<PyParam<std::tuple_element_t<I, Params>>&>(a)...);
        };
        if constexpr (std::is_void_v<Out>) {
          if (blocking) {
            py::gil_scoped_release release;
            call();
          } else {
            call();
          }
          if constexpr (kAnyByRef) {
            return py::cast(std::tuple_cat(ByRefs<std::tuple_element_t<I, Params>>(a)...));
          } else {
            return py::none();
          }
        } else {
          Out result = blocking ? Released(call) : call();
          if constexpr (kAnyByRef) {
            return py::cast(std::tuple_cat(std::make_tuple(std::move(result)),
                                           ByRefs<std::tuple_element_t<I, Params>>(a)...));
          } else {
            return py::cast(std::move(result));
          }
        }
      };
      cls_.def(name, fn, PyArg(std::get<I>(params))..., Doc(name_ + "." + name));
    }

    template <class Fn>
    static auto Released(Fn& fn) {
      py::gil_scoped_release release;
      return fn();
    }

    Binder& binder_;
    Cls& cls_;
    std::string name_;
  };

  py::module_& m_;
  bool declaring_ = false;
  std::unordered_set<std::type_index> containers_;
};

template <class C, class Cls>
void AddCollectionProtocol(Cls& cls) {
  using Item = std::remove_cvref_t<decltype(*std::declval<C>().begin())>;
  // Python's positions count from 0, negative ones from the end.
  auto position = [](const C& c, long i) {
    const long n = c.Count();
    if (i < 0) i += n;
    if (i < 0 || i >= n) throw py::index_error("collection index out of range");
    return i + 1;
  };
  cls.def("__len__", [](const C& c) { return c.Count(); });
  cls.def("__getitem__", [position](const C& c, long i) -> Item { return c.Item(position(c, i)); });
  cls.def("__getitem__", [](const C& c, const std::string& key) -> Item {
    if (!c.Exists(key)) throw py::key_error(key);
    return c.Item(key);
  });
  cls.def("__delitem__", [position](C& c, long i) { c.Remove(position(c, i)); });
  cls.def("__delitem__", [](C& c, const std::string& key) {
    if (!c.Exists(key)) throw py::key_error(key);
    c.Remove(key);
  });
  cls.def(
      "__iter__", [](const C& c) { return py::make_iterator(c.begin(), c.end()); }, py::keep_alive<0, 1>());
  if constexpr (std::is_same_v<Item, std::string>) {
    // A text is in the collection when one of its items equals it.
    cls.def("__contains__", [](const C& c, const std::string& text) {
      for (const std::string& s : c)
        if (s == text) return true;
      return false;
    });
  } else {
    // A text is in the collection when it is a key; an object when it is an item.
    cls.def("__contains__", [](const C& c, const std::string& key) { return c.Exists(key); });
    cls.def("__contains__", [](const C& c, const Item& item) {
      for (const Item& i : c)
        if (i == item) return true;
      return false;
    });
  }
  cls.def(
      "keys",
      [](const C& c) {
        py::list keys;
        for (long i = 1; i <= c.Count(); ++i) keys.append(c.KeyAt(i));
        return keys;
      },
      "The key of each item (empty for an item added without one), in order.");
  cls.def("__repr__", [](const C& c) {
    return "<" + py::type::of<C>().attr("__name__").template cast<std::string>() + " of " +
           std::to_string(c.Count()) + ">";
  });
}

template <class D, class Cls>
void AddDictionaryProtocol(Cls& cls) {
  using Item = typename D::value_type::second_type;
  cls.def("__len__", [](const D& d) { return d.Count(); });
  cls.def("__getitem__", [](const D& d, const std::string& key) -> Item {
    if (!d.Exists(key)) throw py::key_error(key);
    return d.Item(key);
  });
  cls.def("__setitem__", [](D& d, const std::string& key, Item item) { d.Set(key, std::move(item)); });
  cls.def("__delitem__", [](D& d, const std::string& key) {
    if (!d.Exists(key)) throw py::key_error(key);
    d.Remove(key);
  });
  cls.def("__contains__", [](const D& d, const std::string& key) { return d.Exists(key); });
  cls.def("__iter__", [](const D& d) { return py::iter(py::cast(d.Keys())); });
  cls.def("keys", [](const D& d) { return d.Keys(); });
  cls.def("values", [](const D& d) {
    py::list out;
    for (const auto& [k, v] : d) out.append(py::cast(v));
    return out;
  });
  cls.def("items", [](const D& d) {
    py::list out;
    for (const auto& [k, v] : d) out.append(py::make_tuple(k, v));
    return out;
  });
  cls.def("__repr__", [](const D& d) {
    return "<" + py::type::of<D>().attr("__name__").template cast<std::string>() + " of " +
           std::to_string(d.Count()) + ">";
  });
}

}  // namespace quorl::python

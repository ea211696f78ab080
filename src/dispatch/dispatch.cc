#include "quorl/dispatch/dispatch.h"

#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "dispatch/describe_all.h"
#include "dispatch/dispatch_table.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"

namespace quorl {
namespace detail {
namespace {

template <class T>
inline constexpr bool kIsObjectClass = std::is_base_of_v<Object, T>;

template <class T>
struct IsSharedPtrToObject : std::false_type {};
template <class T>
struct IsSharedPtrToObject<std::shared_ptr<T>> : std::bool_constant<kIsObjectClass<T>> {};

// ---- Conversions between Variant and the C++ types of the members ----

template <class T, class = void>
struct Conv {
  static constexpr bool kTo = false;
  static constexpr bool kFrom = false;
};

template <>
struct Conv<Variant> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(const Variant& v) { return v; }
  static Variant From(const Variant& v) { return v; }
};
template <>
struct Conv<std::string> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(const std::string& v) { return Variant(v); }
  static std::string From(const Variant& v) { return v.ToText(); }
};
template <>
struct Conv<const char*> {
  static constexpr bool kTo = true, kFrom = false;
  static Variant To(const char* v) { return Variant(std::string(v ? v : "")); }
};
template <>
struct Conv<bool> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(bool v) { return Variant(v); }
  static bool From(const Variant& v) { return v.ToBool(); }
};
template <>
struct Conv<int16_t> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(int16_t v) { return Variant(v); }
  static int16_t From(const Variant& v) { return v.ToInteger(); }
};
template <>
struct Conv<int32_t> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(int32_t v) { return Variant(v); }
  static int32_t From(const Variant& v) { return v.ToLong(); }
};
template <>
struct Conv<long> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(long v) { return Variant(v); }
  static long From(const Variant& v) { return v.ToLong(); }
};
template <>
struct Conv<double> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(double v) { return Variant(v); }
  static double From(const Variant& v) { return v.ToDouble(); }
};
template <>
struct Conv<Date> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(Date v) { return Variant(v); }
  // A date text reads as Date::Parse reads it; a number is a day count.
  static Date From(const Variant& v) {
    if (v.type() == Variant::Type::String) {
      if (std::optional<Date> d = Date::Parse(v.ToText())) return *d;
      RaiseRuntime(errc::kTypeMismatch, v.ToText());
    }
    return Date(v.ToDouble());
  }
};
template <class E>
struct Conv<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(E v) { return Variant(static_cast<int32_t>(v)); }
  static E From(const Variant& v) { return static_cast<E>(v.ToLong()); }
};
template <class T>
struct Conv<std::shared_ptr<T>, std::enable_if_t<kIsObjectClass<T>>> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(const std::shared_ptr<T>& v) { return Variant(v); }
  // Empty and nothing give null; another class's object is a type mismatch.
  static std::shared_ptr<T> From(const Variant& v) {
    if (v.IsEmpty() || v.IsNothing()) return nullptr;
    if (!v.IsObject()) RaiseRuntime(errc::kTypeMismatch);
    std::shared_ptr<T> object = v.As<T>();
    if (!object) RaiseRuntime(errc::kTypeMismatch, v.AsObject()->ClassName());
    return object;
  }
};
template <>
struct Conv<pugi::xml_node> {
  static constexpr bool kTo = false, kFrom = true;
  static pugi::xml_node From(const Variant& v) {
    if (v.IsEmpty() || v.IsNothing()) RaiseRuntime(errc::kObjectNotSet);
    return Conv<std::shared_ptr<XMLNode>>::From(v)->node();
  }
};
template <>
struct Conv<std::optional<double>> {
  static constexpr bool kTo = true, kFrom = true;
  // A withheld figure is the null value.
  static Variant To(const std::optional<double>& v) { return v ? Variant(*v) : Variant::Null(); }
  static std::optional<double> From(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return std::nullopt;
    return v.ToDouble();
  }
};
template <>
struct Conv<std::optional<std::string>> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(const std::optional<std::string>& v) { return v ? Variant(*v) : Variant::Null(); }
  static std::optional<std::string> From(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return std::nullopt;
    return v.ToText();
  }
};
// A list goes out as a new collection without keys and comes in as one.
template <class I>
struct Conv<std::vector<I>,
            std::enable_if_t<std::is_same_v<I, std::string> || IsSharedPtrToObject<I>::value>> {
  static constexpr bool kTo = true, kFrom = true;
  static Variant To(const std::vector<I>& v) {
    auto c = std::make_shared<Collection<I>>();
    c->Reserve(v.size());
    for (const I& item : v) c->Add(item);
    return Variant(c);
  }
  static std::vector<I> From(const Variant& v) {
    std::shared_ptr<Collection<I>> c = Conv<std::shared_ptr<Collection<I>>>::From(v);
    if (!c) RaiseRuntime(errc::kObjectNotSet);
    return std::vector<I>(c->begin(), c->end());
  }
};

// ---- Parameters ----

// How a parameter of type A is held while a call is made: by value, or, for a
// reference to a library object, as the shared pointer that the Variant holds.
template <class A>
struct Param {
  using Bare = std::remove_cvref_t<A>;
  static constexpr bool kObjectRef = std::is_reference_v<A> && kIsObjectClass<Bare>;
  using Held = std::conditional_t<kObjectRef, std::shared_ptr<Bare>, Bare>;
  static constexpr bool kSupported = Conv<Held>::kFrom && (!dispatch::describe::kByRef<A> || Conv<Held>::kTo);

  static Held From(const Variant& v) {
    if constexpr (kObjectRef) {
      Held object = Conv<Held>::From(v);
      if (!object) RaiseRuntime(errc::kObjectNotSet);
      return object;
    } else {
      return Conv<Held>::From(v);
    }
  }
  static decltype(auto) Pass(Held& held) {
    if constexpr (kObjectRef) {
      return static_cast<A>(*held);
    } else {
      return static_cast<std::conditional_t<std::is_reference_v<A>, A, Held&>>(held);
    }
  }
  static void WriteBack(Variant& arg, const Held& held) {
    if constexpr (dispatch::describe::kByRef<A>) arg = Conv<Held>::To(held);
  }
};

template <class T>
struct IsVectorOfObjects : std::false_type {};
template <class I>
struct IsVectorOfObjects<std::vector<I>> : IsSharedPtrToObject<I> {};

template <class R>
inline constexpr bool kResultSupported = std::is_void_v<R> || Conv<std::remove_cvref_t<R>>::kTo;

// ---- Building the tables ----

class Tables;

// Makes sure the collections and dictionaries that a member's type hands out
// have tables of their own.
template <class T>
void NoteType(Tables& tables);

class Tables {
 public:
  Tables() {
    dispatch::describe::EachClass(*this);
    for (const auto& t : order_) index_by_name_.emplace(FoldCase(t->class_name), t);
  }

  template <class T, class Base>
  void Class(const char* name) {
    Ensure<T>(name);
  }
  template <class T>
  void Value(const char*) {}  // no library object: not late-bound

  template <class T>
  DispatchTable* Ensure(const char* name);

  const DispatchTable* ByType(const std::type_info& type) const {
    auto it = by_type_.find(std::type_index(type));
    return it == by_type_.end() ? nullptr : it->second.get();
  }
  const DispatchTable* ByName(const std::string& name) const {
    auto it = index_by_name_.find(FoldCase(name));
    return it == index_by_name_.end() ? nullptr : it->second;
  }
  const std::vector<const DispatchTable*>& All() const { return order_; }

 private:
  std::unordered_map<std::type_index, std::unique_ptr<DispatchTable>> by_type_;
  std::vector<const DispatchTable*> order_;
  std::unordered_map<std::string, const DispatchTable*> index_by_name_;
};

// The describer handed to Members<T>::Describe: adds each member to the
// table of T.
template <class T>
class Builder {
 public:
  using IndexType = Variant;

  Builder(Tables& tables, DispatchTable& table) : tables_(tables), table_(table) {}

  template <class B>
  void base() {
    dispatch::describe::Members<B>::Describe(*this);
  }

  template <class M, class C>
  void field(const char* name, M C::*p) {
    static_assert(std::is_base_of_v<C, T>);
    NoteType<M>(tables_);
    if constexpr (!Conv<M>::kTo) {
      table_.left_out.push_back(name);
    } else {
      MemberInfo info = Info(name, MemberKind::Property);
      DispatchMember m;
      m.call = [p](Object& o, Variant*) -> Variant { return Conv<M>::To(Self(o).*p); };
      if constexpr (Conv<M>::kFrom) {
        info.writable = true;
        m.put = [p](Object& o, const Variant& v) { Self(o).*p = Conv<M>::From(v); };
      }
      Add(std::move(info), std::move(m), dispatch::describe::kPlain);
    }
  }

  template <class G>
  void getter(const char* name, G g) {
    using R = std::remove_cvref_t<typename dispatch::describe::Callable<G>::Result>;
    NoteType<R>(tables_);
    if constexpr (!Conv<R>::kTo) {
      table_.left_out.push_back(name);
    } else {
      DispatchMember m;
      m.call = [g](Object& o, Variant*) -> Variant {
        return Conv<R>::To(dispatch::describe::Call(g, Self(o)));
      };
      Add(Info(name, MemberKind::Property), std::move(m), dispatch::describe::kPlain);
    }
  }

  template <class G, class S>
  void property(const char* name, G g, S s) {
    using R = std::remove_cvref_t<typename dispatch::describe::Callable<G>::Result>;
    using A = std::tuple_element_t<0, typename dispatch::describe::Callable<S>::Params>;
    NoteType<R>(tables_);
    if constexpr (!Conv<R>::kTo || !Param<A>::kSupported) {
      table_.left_out.push_back(name);
    } else {
      MemberInfo info = Info(name, MemberKind::Property);
      info.writable = true;
      DispatchMember m;
      m.call = [g](Object& o, Variant*) -> Variant {
        return Conv<R>::To(dispatch::describe::Call(g, Self(o)));
      };
      m.put = [s](Object& o, const Variant& v) {
        auto held = Param<A>::From(v);
        dispatch::describe::Call(s, Self(o), Param<A>::Pass(held));
      };
      Add(std::move(info), std::move(m), dispatch::describe::kPlain);
    }
  }

  template <class F, class P>
  void method(const char* name, F f, P params, unsigned flags = dispatch::describe::kPlain) {
    using Params = typename dispatch::describe::Callable<F>::Params;
    using R = typename dispatch::describe::Callable<F>::Result;
    static_assert(std::tuple_size_v<Params> == std::tuple_size_v<P>, "one name per parameter");
    NoteType<std::remove_cvref_t<R>>(tables_);
    if constexpr (!kResultSupported<R> ||
                  !AllSupported<Params>(std::make_index_sequence<std::tuple_size_v<Params>>{})) {
      table_.left_out.push_back(name);
    } else {
      MemberInfo info = Info(name, MemberKind::Method);
      DispatchMember m;
      constexpr std::size_t n = std::tuple_size_v<Params>;
      DescribeParams<Params>(params, info, m, std::make_index_sequence<n>{});
      m.call = [f](Object& o, Variant* args) -> Variant {
        return Invoke<F, Params, R>(f, Self(o), args, std::make_index_sequence<n>{});
      };
      Add(std::move(info), std::move(m), flags);
    }
  }

 private:
  static T& Self(Object& o) { return static_cast<T&>(o); }

  template <class Params, std::size_t... I>
  static constexpr bool AllSupported(std::index_sequence<I...>) {
    return (Param<std::tuple_element_t<I, Params>>::kSupported && ...);
  }

  template <class Params, class P, std::size_t... I>
  void DescribeParams(const P& params, MemberInfo& info, DispatchMember& m, std::index_sequence<I...>) {
    (NoteType<std::remove_cvref_t<std::tuple_element_t<I, Params>>>(tables_), ...);
    (DescribeParam<std::tuple_element_t<I, Params>>(std::get<I>(params), info, m), ...);
  }
  template <class A>
  void DescribeParam(const dispatch::describe::Arg& a, MemberInfo& info, DispatchMember&) {
    info.params.push_back(a.name);
    info.by_ref.push_back(dispatch::describe::kByRef<A>);
    ++info.required;
  }
  template <class A, class V>
  void DescribeParam(const dispatch::describe::Opt<V>& a, MemberInfo& info, DispatchMember& m) {
    info.params.push_back(a.name);
    info.by_ref.push_back(dispatch::describe::kByRef<A>);
    if constexpr (std::is_same_v<V, std::optional<std::string>>) {
      m.defaults.push_back(Variant());  // absent: empty
    } else {
      m.defaults.push_back(Conv<V>::To(a.value));
    }
  }

  template <class F, class Params, class R, std::size_t... I>
  static Variant Invoke(F f, T& self, Variant* args, std::index_sequence<I...>) {
    // Braced initialisation converts the arguments from left to right.
    std::tuple<typename Param<std::tuple_element_t<I, Params>>::Held...> held{
        Param<std::tuple_element_t<I, Params>>::From(args[I])...};
    if constexpr (std::is_void_v<R>) {
      dispatch::describe::Call(f, self, Param<std::tuple_element_t<I, Params>>::Pass(std::get<I>(held))...);
      (Param<std::tuple_element_t<I, Params>>::WriteBack(args[I], std::get<I>(held)), ...);
      return Variant();
    } else {
      Variant result = Conv<std::remove_cvref_t<R>>::To(dispatch::describe::Call(
          f, self, Param<std::tuple_element_t<I, Params>>::Pass(std::get<I>(held))...));
      (Param<std::tuple_element_t<I, Params>>::WriteBack(args[I], std::get<I>(held)), ...);
      return result;
    }
  }

  MemberInfo Info(const char* name, MemberKind kind) const {
    MemberInfo info;
    info.name = name;
    info.kind = kind;
    return info;
  }
  void Add(MemberInfo info, DispatchMember m, unsigned flags) {
    info.is_default = (flags & dispatch::describe::kDefault) != 0;
    info.blocking = (flags & dispatch::describe::kBlocking) != 0;
    const std::size_t index = table_.infos.size();
    // Listed once: a second member of the same name would be a slip in the description.
    if (!table_.by_name.emplace(FoldCase(info.name), index).second) {
      Raise(errc::kDuplicateKey, kRuntimeSource, table_.class_name + "." + info.name + " is described twice");
    }
    if (info.is_default) table_.default_member = index;
    table_.infos.push_back(std::move(info));
    table_.members.push_back(std::move(m));
  }

  Tables& tables_;
  DispatchTable& table_;
};

template <class T>
DispatchTable* Tables::Ensure(const char* name) {
  auto& slot = by_type_[std::type_index(typeid(T))];
  if (slot) return slot.get();
  slot = std::make_unique<DispatchTable>();
  DispatchTable* table = slot.get();
  table->class_name = name;
  table->accepts = [](const Object& o) { return dynamic_cast<const T*>(&o) != nullptr; };
  order_.push_back(table);
  Builder<T> builder(*this, *table);
  dispatch::describe::Members<T>::Describe(builder);
  return table;
}

template <class T>
void NoteType(Tables& tables) {
  if constexpr (dispatch::describe::IsSharedPtr<T>::value) {
    using E = typename dispatch::describe::IsSharedPtr<T>::Element;
    if constexpr (dispatch::describe::IsCollection<E>::value) tables.Ensure<E>("Collection");
    if constexpr (dispatch::describe::IsDictionary<E>::value) tables.Ensure<E>("Dictionary");
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    tables.Ensure<Collection<std::string>>("Collection");
  } else if constexpr (IsVectorOfObjects<T>::value) {
    tables.Ensure<Collection<typename T::value_type>>("Collection");
  }
}

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const DispatchTable* TableFor(const Object& object) {
  const Tables& tables = TheTables();
  if (const DispatchTable* t = tables.ByType(typeid(object))) return t;
  // A class derived from a described one (a host's own) answers to its name.
  const DispatchTable* t = tables.ByName(object.ClassName());
  return t != nullptr && t->accepts(object) ? t : nullptr;
}

const DispatchTable* TableNamed(const std::string& class_name) { return TheTables().ByName(class_name); }

std::vector<const DispatchTable*> AllTables() { return TheTables().All(); }

}  // namespace detail

const std::vector<MemberInfo>* MembersOf(const std::string& class_name) {
  const detail::DispatchTable* t = detail::TableNamed(class_name);
  return t ? &t->infos : nullptr;
}

Dispatch::Dispatch(ObjectPtr object) : object_(std::move(object)) {
  if (!object_) RaiseRuntime(errc::kObjectNotSet);
  table_ = detail::TableFor(*object_);
  if (table_ == nullptr) RaiseRuntime(errc::kMemberNotFound, object_->ClassName());
}

const std::vector<MemberInfo>& Dispatch::Members() const { return table_->infos; }

std::size_t Dispatch::Lookup(const std::string& name) const {
  if (name.empty()) return table_->default_member;
  auto it = table_->by_name.find(FoldCase(name));
  return it == table_->by_name.end() ? static_cast<std::size_t>(-1) : it->second;
}

const MemberInfo* Dispatch::Find(const std::string& name) const {
  const std::size_t i = Lookup(name);
  return i < table_->infos.size() ? &table_->infos[i] : nullptr;
}

namespace {

[[noreturn]] void RaiseFor(int32_t number, const detail::DispatchTable& table, const std::string& name) {
  RaiseRuntime(number, table.class_name + "." + name);
}

}  // namespace

Variant Dispatch::Call(std::size_t index, std::vector<Variant>& args) const {
  const MemberInfo& info = table_->infos[index];
  const detail::DispatchMember& member = table_->members[index];
  const std::size_t total = info.params.size();
  if (args.size() < info.required || args.size() > total) RaiseFor(errc::kWrongArguments, *table_, info.name);
  if (args.size() == total) return member.call(*object_, args.data());
  // Missing optional arguments take their defaults; by-reference ones given
  // go back to the caller.
  std::vector<Variant> full(args);
  for (std::size_t i = args.size(); i < total; ++i) full.push_back(member.defaults[i - info.required]);
  Variant result = member.call(*object_, full.data());
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (info.by_ref[i]) args[i] = full[i];
  }
  return result;
}

Variant Dispatch::GetProperty(const std::string& name, std::vector<Variant> args) const {
  const std::size_t index = Lookup(name);
  if (index >= table_->infos.size()) RaiseFor(errc::kMemberNotFound, *table_, name);
  return Call(index, args);
}

void Dispatch::PutProperty(const std::string& name, const Variant& value) const {
  const std::size_t index = Lookup(name);
  if (index >= table_->infos.size()) RaiseFor(errc::kMemberNotFound, *table_, name);
  const detail::DispatchMember& member = table_->members[index];
  if (!member.put) RaiseFor(errc::kWrongArguments, *table_, table_->infos[index].name);
  member.put(*object_, value);
}

Variant Dispatch::Invoke(const std::string& name, std::vector<Variant>& args) const {
  const std::size_t index = Lookup(name);
  if (index >= table_->infos.size()) RaiseFor(errc::kMemberNotFound, *table_, name);
  return Call(index, args);
}

Variant Dispatch::Invoke(const std::string& name, std::vector<Variant>&& args) const {
  return Invoke(name, args);
}

}  // namespace quorl

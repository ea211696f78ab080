// quorl::Variant is the any-value of the object model: empty, the null value,
// a Boolean, a 16- or 32-bit integer, a double, a date, a text or an object
// reference (a null reference is "nothing"). The null value and nothing are
// distinct: passing Variant::Null() where a collection is expected turns
// identifier resolution off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "quorl/frame/date.h"
#include "quorl/frame/export.h"
#include "quorl/frame/object.h"

namespace quorl {

class QUORL_EXPORT Variant {
 public:
  enum class Type { Empty, Null, Boolean, Integer, Long, Double, Date, String, Object };

  Variant() = default;  // empty
  // The null value (distinct from empty and from nothing).
  static Variant Null();

  Variant(bool v) : value_(v) {}
  Variant(int16_t v) : value_(v) {}
  Variant(int32_t v) : value_(v) {}
  // A 64-bit integer (such as Collection::Count()) is held as a 32-bit one;
  // raises overflow (6) outside its range.
  Variant(long v);
  Variant(double v) : value_(v) {}
  Variant(quorl::Date v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(std::nullptr_t) : value_(ObjectPtr()) {}  // nothing
  template <class T, class = std::enable_if_t<std::is_base_of_v<quorl::Object, T>>>
  Variant(std::shared_ptr<T> v) : value_(ObjectPtr(std::move(v))) {}

  Type type() const { return static_cast<Type>(value_.index()); }
  bool IsEmpty() const { return type() == Type::Empty; }
  bool IsNull() const { return type() == Type::Null; }
  bool IsObject() const { return type() == Type::Object; }
  // An object reference that refers to no object.
  bool IsNothing() const { return IsObject() && !std::get<ObjectPtr>(value_); }

  // The object held, or null when the value holds no object.
  ObjectPtr AsObject() const;
  // The object held when it is a T; null otherwise.
  template <class T>
  std::shared_ptr<T> As() const {
    return std::dynamic_pointer_cast<T>(AsObject());
  }

  // Conversions as the automation rules make them. Empty converts to false,
  // 0 or ""; Booleans are -1/0 as numbers and "True"/"False" as text; numbers
  // round to integers with halves to even and become text by IntText and
  // DoubleText; a date is its day count as a number and Date::ToText as text;
  // text converts by LenientBool, quorl::ToInteger, quorl::ToLong and
  // quorl::ToDouble. The null value and objects (nothing included) raise type
  // mismatch (13), as does text that is no number; a value out of range
  // raises overflow (6).
  bool ToBool() const;
  int16_t ToInteger() const;
  int32_t ToLong() const;
  double ToDouble() const;
  std::string ToText() const;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const { return true; }
  };
  std::variant<std::monostate, NullTag, bool, int16_t, int32_t, double, quorl::Date, std::string, ObjectPtr>
      value_;
};

}  // namespace quorl

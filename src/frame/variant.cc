/*
 * Converts the value held by a Variant to a basic type. Each conversion switches on the stored
 * type, reads simple values directly and hands strings to the conversion helpers. Null and Object
 * leave the switch and end in Mismatch, which throws; Empty converts to zero, False or an empty
 * text.
 */
#include "quorl/frame/variant.h"

#include "quorl/frame/convert.h"
#include "quorl/frame/error.h"

namespace quorl {
namespace {

// Being noreturn, it lets the conversions finish with this call and no return statement.
[[noreturn]] void Mismatch(const char* what) { RaiseRuntime(errc::kTypeMismatch, what); }

// Gives the detail for Mismatch, as in "Type mismatch: an object". The empty default would leave
// the bare message.
const char* TypeWord(Variant::Type t) {
  switch (t) {
    case Variant::Type::Null:
      return "the null value";
    case Variant::Type::Object:
      return "an object";
    default:
      return "";
  }
}

}  // namespace

Variant::Variant(long v) {
  // Checked before narrowing, since long has 64 bits on some platforms: 3000000000 raises an
  // overflow there instead of being stored as another number.
  if (v < INT32_MIN || v > INT32_MAX) RaiseRuntime(errc::kOverflow, IntText(v));
  value_ = static_cast<int32_t>(v);
}

Variant Variant::Null() {
  Variant v;
  v.value_ = NullTag{};
  return v;
}

// Unlike the conversions below, this does not raise for another type; the caller gets a default
// ObjectPtr and must test it.
ObjectPtr Variant::AsObject() const {
  const ObjectPtr* p = std::get_if<ObjectPtr>(&value_);
  return p ? *p : ObjectPtr();
}

bool Variant::ToBool() const {
  switch (type()) {
    case Type::Empty:
      return false;
    case Type::Boolean:
      return std::get<bool>(value_);
    case Type::Integer:
      return std::get<int16_t>(value_) != 0;
    case Type::Long:
      return std::get<int32_t>(value_) != 0;
    case Type::Double:
      // Any value other than zero counts as True, fractions such as 0.25 and NaN included.
      return std::get<double>(value_) != 0.0;
    case Type::Date:
      return std::get<quorl::Date>(value_).value != 0.0;
    case Type::String:
      return LenientBool(std::get<std::string>(value_));
    case Type::Null:
    case Type::Object:
      break;
  }
  Mismatch(TypeWord(type()));
}

int16_t Variant::ToInteger() const {
  switch (type()) {
    case Type::Empty:
      return 0;
    case Type::Boolean:
      // True is -1 in every numeric conversion here, not the 1 that C++ gives for a bool; code
      // comparing with 1 would fail.
      return std::get<bool>(value_) ? -1 : 0;
    case Type::Integer:
      return std::get<int16_t>(value_);
    case Type::Long: {
      int32_t v = std::get<int32_t>(value_);
      // -32768 and 32767 pass, while 40000 raises an overflow with "40000" as its detail.
      if (v < INT16_MIN || v > INT16_MAX) RaiseRuntime(errc::kOverflow, IntText(v));
      return static_cast<int16_t>(v);
    }
    case Type::Double:
      return RoundToInteger(std::get<double>(value_));
    case Type::Date:
      return RoundToInteger(std::get<quorl::Date>(value_).value);
    case Type::String:
      // The qualifier is needed: inside the class the plain name finds the member function, which
      // takes no argument.
      return quorl::ToInteger(std::get<std::string>(value_));
    case Type::Null:
    case Type::Object:
      break;
  }
  Mismatch(TypeWord(type()));
}

int32_t Variant::ToLong() const {
  switch (type()) {
    case Type::Empty:
      return 0;
    case Type::Boolean:
      return std::get<bool>(value_) ? -1 : 0;
    case Type::Integer:
      return std::get<int16_t>(value_);
    case Type::Long:
      return std::get<int32_t>(value_);
    case Type::Double:
      // Fractions and range are left to RoundToLong, whereas the integer cases above always fit
      // and need no check.
      return RoundToLong(std::get<double>(value_));
    case Type::Date:
      return RoundToLong(std::get<quorl::Date>(value_).value);
    case Type::String:
      return quorl::ToLong(std::get<std::string>(value_));
    case Type::Null:
    case Type::Object:
      break;
  }
  Mismatch(TypeWord(type()));
}

double Variant::ToDouble() const {
  switch (type()) {
    case Type::Empty:
      return 0.0;
    case Type::Boolean:
      return std::get<bool>(value_) ? -1.0 : 0.0;
    case Type::Integer:
      return std::get<int16_t>(value_);
    case Type::Long:
      return std::get<int32_t>(value_);
    case Type::Double:
      return std::get<double>(value_);
    case Type::Date:
      return std::get<quorl::Date>(value_).value;
    case Type::String:
      return quorl::ToDouble(std::get<std::string>(value_));
    case Type::Null:
    case Type::Object:
      break;
  }
  Mismatch(TypeWord(type()));
}

std::string Variant::ToText() const {
  switch (type()) {
    case Type::Empty:
      return std::string();
    case Type::Boolean:
      // The text form is the word, not the number -1 that ToLong gives for the same value.
      return std::get<bool>(value_) ? "True" : "False";
    case Type::Integer:
      return IntText(std::get<int16_t>(value_));
    case Type::Long:
      return IntText(std::get<int32_t>(value_));
    case Type::Double:
      return DoubleText(std::get<double>(value_));
    case Type::Date:
      return std::get<quorl::Date>(value_).ToText();
    case Type::String:
      return std::get<std::string>(value_);
    case Type::Null:
    case Type::Object:
      break;
  }
  Mismatch(TypeWord(type()));
}

}  // namespace quorl

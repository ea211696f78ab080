// Internal: the Exists of the keyed sets (catalogue collections, the
// roster), which look an any-value up as the collection's Item does.
#pragma once

#include "quorl/frame/collection.h"
#include "quorl/frame/error.h"
#include "quorl/frame/variant.h"

namespace quorl::frame {

// Whether `items` holds what `key` names: a text as a key (letter case
// ignored), a number as a 1-based position. A key that names nothing this
// way (the null value, nothing, an object, a position out of range) yields
// false; no error of the library is raised.
template <class T>
bool ExistsByKeyOrPosition(const Collection<T>& items, const Variant& key) {
  try {
    switch (key.type()) {
      case Variant::Type::String:
        return items.Exists(key.ToText());
      case Variant::Type::Boolean:
      case Variant::Type::Integer:
      case Variant::Type::Long:
      case Variant::Type::Double:
      case Variant::Type::Date: {
        const long position = key.ToLong();
        return position >= 1 && position <= items.Count();
      }
      default:
        return false;
    }
  } catch (const Error&) {
    return false;
  }
}

}  // namespace quorl::frame

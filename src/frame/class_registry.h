// Internal access to the class factories behind CreateObject, for tests that
// need a class to be present or absent regardless of what this build holds.
#pragma once

#include <string>

#include "quorl/frame/class_table.h"

namespace quorl::frame {

// Replaces the factory of the class whose name or ProgID matches (letter case
// ignored) and returns the previous one; a null factory makes the class
// unavailable again. Returns null and changes nothing for a name not in the
// class table.
ClassFactory ExchangeClassFactory(const std::string& class_name, ClassFactory factory);

}  // namespace quorl::frame

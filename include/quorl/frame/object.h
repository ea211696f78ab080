// quorl::Object is the base of every class a host can create. Objects live in
// std::shared_ptr (the component model's reference counting): an object held
// by two collections is shared, a clone is a new object.
//
// Thread-safety: an object is used by the thread that created it.
#pragma once

#include <memory>
#include <string>

#include "quorl/frame/export.h"

namespace quorl {

class QUORL_EXPORT Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
  virtual ~Object();

  // The class's name as the class table lists it ("Exam", "TextBook", ...).
  virtual const char* ClassName() const = 0;
};

using ObjectPtr = std::shared_ptr<Object>;

}  // namespace quorl

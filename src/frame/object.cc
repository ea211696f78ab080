#include "quorl/frame/object.h"

namespace quorl {

Object::~Object() = default;

}  // namespace quorl

/*
 * Returns the version text fixed when the library was compiled.
 */
#include "quorl/version.h"

namespace quorl {

const char* Version() noexcept { return QUORL_VERSION_STRING; }

}  // namespace quorl

// The digest stand-in: the hash functions the library uses, computed by the
// system's crypto library.
#pragma once

#include <string>
#include <string_view>

namespace quorl::platform {

// The SHA-256 digest of `data`: 32 bytes (frame::HexText writes them as 64
// hex digits). Empty in the one case the crypto library cannot compute it
// (it cannot allocate its state).
std::string Sha256(std::string_view data);

}  // namespace quorl::platform

// What the object server last answered this thread, for a host that must say
// why an operation came back empty or false: the library's loads and listings
// read a refusal (403 "Login required...") as "nothing there", as the object
// model describes, and only the reply itself tells the two apart.
//
// Thread-safety: each thread sees its own last exchange.
#pragma once

#include <string>

#include "quorl/frame/export.h"

namespace quorl {

struct ServerReply {
  // The HTTP status of the last exchange; 0 when there was none since
  // ClearLastServerReply (or the exchange did not complete).
  long Status = 0;
  // The reply's text when the status was not 2xx (the server's reason);
  // empty for a successful exchange, whose text the caller already has.
  std::string Text;
};

// The last exchange of the calling thread with an HTTP server.
QUORL_EXPORT ServerReply LastServerReply();
// Forgets it, so that a later LastServerReply tells whether a server was asked.
QUORL_EXPORT void ClearLastServerReply();

}  // namespace quorl

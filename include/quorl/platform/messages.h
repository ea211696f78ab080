// Message boxes. The library shows a message (a single OK button) only in a
// few documented places, such as a non-empty server reply to a save. A host
// installs a handler to present them; the default writes one line
// "title: text" to standard error.
//
// Thread-safety: install the handler at start-up; it may be called from any
// thread that uses the library.
#pragma once

#include <functional>
#include <string>

#include "quorl/frame/export.h"

namespace quorl {

using MessageHandler = std::function<void(const std::string& text, const std::string& title)>;

// Installs the handler; an empty function restores the default one.
QUORL_EXPORT void SetMessageHandler(MessageHandler handler);
// Shows a message through the handler in force.
QUORL_EXPORT void ShowMessage(const std::string& text, const std::string& title = "Quorl");

}  // namespace quorl

/*
 * Keeps one process-wide message handler and passes each message to it, or to stderr while none is
 * set.
 */
#include "quorl/platform/messages.h"

#include <cstdio>
#include <mutex>

namespace quorl {

namespace {
std::mutex g_mu;
MessageHandler g_handler;
}  // namespace

void SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_handler = std::move(handler);
}

void ShowMessage(const std::string& text, const std::string& title) {
  MessageHandler handler;
  {
    // The handler is copied so that it runs unlocked and may call SetMessageHandler itself.
    std::lock_guard<std::mutex> lock(g_mu);
    handler = g_handler;
  }
  if (handler) {
    handler(text, title);
  } else {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }
}

}  // namespace quorl

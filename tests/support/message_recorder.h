// MessageRecorder: installs a message handler that records every message box
// (text, title) for the life of the object, then restores the default.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quorl/platform/messages.h"

class MessageRecorder {
 public:
  struct Message {
    std::string text;
    std::string title;
  };
  MessageRecorder() {
    quorl::SetMessageHandler([this](const std::string& text, const std::string& title) {
      messages_.push_back({text, title});
    });
  }
  ~MessageRecorder() { quorl::SetMessageHandler(nullptr); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  const std::vector<Message>& messages() const { return messages_; }

 private:
  std::vector<Message> messages_;
};

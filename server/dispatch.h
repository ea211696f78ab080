// The object server's dispatch: a request the connection layer read becomes
// a PageRequest (query split and decoded, headers as sent), is recorded when
// the tests ask for it, is answered by a scripted reply when one waits, and
// otherwise goes through the access check to its page's handler. Pages see
// PageRequest and fill ScriptedReply; nothing of the connection reaches them.
//
// Thread-safety: Handle runs concurrently on the server's threads; every
// other method may be called from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/http_connection.h"
#include "server/object_server.h"
#include "server/pages.h"

namespace quorl::server {

class Dispatcher {
 public:
  Dispatcher(PageContext& context, bool require_login) : context_(context), require_login_(require_login) {}

  HttpReply Handle(HttpRequest& request);

  void RecordRequests(std::size_t limit);
  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();
  void ScriptReply(ScriptedReply reply);
  void AddPage(const std::string& page, PageHandler handler);
  void RequireLogin(bool on);

 private:
  PageContext& context_;
  mutable std::mutex mu_;  // guards the members below
  std::deque<RecordedRequest> requests_;
  std::size_t record_limit_ = 0;
  std::deque<ScriptedReply> script_;
  std::map<std::string, PageHandler> pages_;
  bool require_login_ = false;
};

}  // namespace quorl::server

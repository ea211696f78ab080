/*
 * Turns a parsed HTTP request into a reply. Handle splits the target, then under one lock records
 * the request and either takes a waiting scripted reply or copies the page's handler; the lock is
 * let go before the access check and the handler run, so a slow page does not hold up other
 * requests. The other methods change or copy the recordings, scripts, page table and login switch
 * under the same lock, so a change applies from the next request that takes it.
 */
#include "server/dispatch.h"

#include <exception>
#include <optional>
#include <utility>

#include "quorl/frame/text.h"
#include "server/query.h"

namespace quorl::server {

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kXml = "text/xml";

// The first header of that name wins; the pointer reaches into `headers` and lasts only while that
// vector is unchanged.
const std::string* FindHeader(const std::vector<HeaderField>& headers, const std::string& name) {
  for (const auto& [key, value] : headers)
    if (quorl::EqualsIgnoreCase(key, name)) return &value;
  return nullptr;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  const std::string* value = FindHeader(headers, name);
  return value ? *value : std::string();
}

std::string PageRequest::Header(const std::string& name) const {
  const std::string* value = FindHeader(headers, name);
  return value ? *value : std::string();
}

// Tells an absent header from an empty one, which Header answers alike with an empty string.
bool PageRequest::HasHeader(const std::string& name) const { return FindHeader(headers, name) != nullptr; }

HttpReply Dispatcher::Handle(HttpRequest& request) {
  // The raw target: query parts and validation strings arrive unencoded and
  // are read exactly as sent.
  Target parts = SplitTarget(request.target);
  PageRequest req;
  req.method = std::move(request.method);
  req.path = std::move(parts.path);
  req.query = std::move(parts.query);
  req.page = std::move(parts.page);
  req.headers = std::move(request.headers);
  req.body = std::move(request.body);
  req.client_address = std::move(request.client_address);

  std::optional<ScriptedReply> reply;
  PageHandler handler;
  bool login_required = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (record_limit_ > 0) {
      RecordedRequest record;
      record.method = req.method;
      record.target = request.target;
      record.url = std::string(request.tls ? "https://" : "http://") + req.Header("Host") + request.target;
      record.headers = req.headers;
      record.body = req.body;
      record.client_port = request.client_port;
      requests_.push_back(std::move(record));
      while (requests_.size() > record_limit_) requests_.pop_front();
    }
    // Scripted replies are used up in order, one per request whatever its page, and skip the
    // query, login and handler steps.
    if (!script_.empty()) {
      reply = std::move(script_.front());
      script_.pop_front();
    } else {
      auto it = pages_.find(req.page);
      // The page's own name is tried first; only a match by folder sets `section`, to that
      // folder's name.
      if (it == pages_.end() && !parts.folder.empty() && (it = pages_.find(parts.folder)) != pages_.end())
        req.section = parts.folder;
      if (it != pages_.end()) {
        handler = it->second;
        login_required = require_login_;
      }
    }
  }

  if (!reply) {
    if (req.query.find('?') != std::string::npos) {
      // A second '?' is no part of any query the pages read.
      reply = Message(400, "Bad request: the request line, a header or the query could not be read");
    } else if (!handler) {
      reply = Message(404, "No such page \"" + Printable(req.page) + "\"");
    } else {
      // Parsed before CheckAccess, which is given the whole request.
      req.params = ParseQuery(req.query);
      if (auto refusal = CheckAccess(context_, req, login_required)) {
        reply = std::move(refusal);
      } else {
        try {
          reply = handler(req);
        } catch (const std::exception& e) {
          reply = Message(500, std::string("Server error: ") + e.what());
        }
      }
    }
  }

  HttpReply out;
  out.status = reply->status;
  // Goes by page name and status alone, so a scripted 200 for this page is XML too; an error text
  // stays plain.
  out.content_type = req.page == "LoadLorvixObject.asp" && reply->status == 200 ? kXml : kText;
  out.body = std::move(reply->text);
  out.headers = std::move(reply->headers);
  return out;
}

// A limit of 0 turns recording off and, through the loop, drops what was recorded.
void Dispatcher::RecordRequests(std::size_t limit) {
  std::lock_guard<std::mutex> lock(mu_);
  record_limit_ = limit;
  while (requests_.size() > limit) requests_.pop_front();
}

std::vector<RecordedRequest> Dispatcher::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::vector<RecordedRequest>(requests_.begin(), requests_.end());
}

void Dispatcher::ClearRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  requests_.clear();
}

void Dispatcher::ScriptReply(ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(mu_);
  script_.push_back(std::move(reply));
}

void Dispatcher::AddPage(const std::string& page, PageHandler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  pages_[page] = std::move(handler);
}

void Dispatcher::RequireLogin(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  require_login_ = on;
}

}  // namespace quorl::server

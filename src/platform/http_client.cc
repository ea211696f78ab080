#include "platform/http_client.h"

#include <curl/curl.h>

#include <mutex>
#include <string_view>

#include "frame/error_text.h"
#include "frame/hex_text.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"
#include "quorl/platform/server_reply.h"
#include "quorl/platform/settings.h"

namespace quorl::platform {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle per thread. Reusing it keeps the connection (and DNS)
// cache, so consecutive requests of a thread to one server share a
// connection. Released when the thread ends.
class ThreadHandle {
 public:
  ThreadHandle() {
    GlobalInit();
    curl_ = curl_easy_init();
  }
  ~ThreadHandle() {
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
  }
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;

  CURL* get() const { return curl_; }

 private:
  CURL* curl_ = nullptr;
};

// Owns a header list for the length of one exchange.
class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList() { curl_slist_free_all(list_); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  bool Append(const std::string& line) {
    curl_slist* next = curl_slist_append(list_, line.c_str());
    if (next == nullptr) return false;
    list_ = next;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// One header line of the reply ("Name: value\r\n"). The status line starts
// a reply's headers afresh, so only the final reply's are kept.
size_t CollectHeader(char* data, size_t size, size_t count, void* out) {
  auto& headers = *static_cast<HttpHeaders*>(out);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    headers.clear();
    return size * count;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return size * count;  // the blank line at the end
  auto trim = [](std::string_view text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string_view();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
  };
  headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return size * count;
}

size_t CollectBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The error names the URL with its login pair and keys hidden and cut to a
// readable length.
[[noreturn]] void Fail(const std::string& url, CURLcode code, const char* error_buffer) {
  std::string reason =
      (error_buffer != nullptr && error_buffer[0] != '\0') ? error_buffer : curl_easy_strerror(code);
  RaiseRuntime(errc::kHttpRequestFailed, frame::QuoteUrl(url) + ": " + reason);
}

// The URL as it goes on the request line. Texts are inserted into URLs as
// they are (query parts, login keys, validation strings), so a space, a
// control character or a non-ASCII byte can reach here; each is sent
// percent-encoded, everything else (an encoding already made, the URL's own
// punctuation) unchanged.
std::string RequestLineUrl(const std::string& url) {
  return frame::PercentEncode(url, [](unsigned char c) { return c <= 0x20 || c >= 0x7F; });
}

// The calling thread's last exchange, for LastServerReply.
thread_local ServerReply last_reply;

HttpReply CurlExchange(const HttpRequest& request) {
  const std::string& url = request.url;
  const std::string* post_body = request.body;
  const HttpHeaders& headers = request.headers;
  const HttpCredentials* credentials = request.credentials;
  thread_local ThreadHandle handle;
  CURL* curl = handle.get();
  if (curl == nullptr) RaiseRuntime(errc::kHttpRequestFailed, url + ": cannot create an HTTP handle");

  // Options of an earlier exchange must not carry over; the reset keeps the
  // live connections.
  curl_easy_reset(curl);

  char error_buffer[CURL_ERROR_SIZE];
  error_buffer[0] = '\0';
  HttpReply reply;

  HeaderList header_list;
  bool has_content_type = false;
  for (const auto& [name, value] : headers) {
    if (EqualsAsciiIgnoreCase(name, "Content-Type")) has_content_type = true;
    // "Name;" is libcurl's way of sending a header with an empty value;
    // "Name:" would remove it.
    if (!header_list.Append(value.empty() ? name + ";" : name + ": " + value))
      Fail(url, CURLE_OUT_OF_MEMORY, nullptr);
  }

  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings::HttpConnectTimeoutMs());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings::HttpTimeoutMs());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.text);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  if (const std::string ca_file = settings::HttpCaFile(); !ca_file.empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  if (!settings::HttpVerifyTls()) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (credentials != nullptr) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    if (!credentials->user.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, credentials->user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, credentials->password.c_str());
    } else if (credentials->netrc) {
      curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    }
  }

  if (post_body != nullptr) {
    // Without an empty Expect libcurl holds larger bodies back waiting for
    // "100 Continue" ("Expect;" sends the header with no value). Without
    // "Content-Type:" (which removes the header) it would label every body
    // as a form.
    if (!header_list.Append("Expect;")) Fail(url, CURLE_OUT_OF_MEMORY, nullptr);
    if (!has_content_type && !header_list.Append("Content-Type:")) Fail(url, CURLE_OUT_OF_MEMORY, nullptr);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // POSTFIELDS is set even for an empty body, so that libcurl sends
    // Content-Length: 0 instead of reading a body from a callback.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->data());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  if (header_list.get() != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

  const std::string wire_url = RequestLineUrl(url);
  CURLcode code = curl_easy_setopt(curl, CURLOPT_URL, wire_url.c_str());
  if (code == CURLE_OK) code = curl_easy_perform(curl);
  // The buffers above live on this frame; detach them before leaving.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (code != CURLE_OK) Fail(url, code, error_buffer);

  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

class Curl : public HttpTransport {
 public:
  HttpReply Exchange(const HttpRequest& request) override { return CurlExchange(request); }
};

// Every exchange: through the transport in force, noted for LastServerReply.
HttpReply Exchange(const std::string& url, const std::string* post_body, const HttpHeaders& headers,
                   const HttpCredentials* credentials = nullptr) {
  last_reply = ServerReply{};
  HttpReply reply = GetHttpTransport().Exchange(HttpRequest{url, post_body, headers, credentials});
  last_reply.Status = reply.status;
  if (reply.status < 200 || reply.status > 299) last_reply.Text = reply.text;
  return reply;
}

}  // namespace

HttpTransport::~HttpTransport() = default;

std::shared_ptr<HttpTransport> CurlTransport() {
  // Never destroyed: a request may still be made while static objects go away.
  static const auto* curl = new std::shared_ptr<HttpTransport>(std::make_shared<Curl>());
  return *curl;
}

Replaceable<HttpTransport>& InstalledHttpTransport() {
  static Replaceable<HttpTransport> slot;
  return slot;
}

HttpTransport& GetHttpTransport() {
  static HttpTransport& curl = *CurlTransport();
  static Replaceable<HttpTransport>& slot = InstalledHttpTransport();
  return slot.Get(curl);
}

std::string HttpReply::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (EqualsAsciiIgnoreCase(key, name)) return value;
  return "";
}

HttpReply HttpPost(const std::string& url, const std::string& body, const HttpHeaders& headers) {
  return Exchange(url, &body, headers);
}

HttpReply HttpGet(const std::string& url, const HttpHeaders& headers) {
  return Exchange(url, nullptr, headers);
}

HttpReply HttpPostWithCredentials(const std::string& url, const std::string& body,
                                  const HttpCredentials& credentials) {
  return Exchange(url, &body, {}, &credentials);
}

}  // namespace quorl::platform

namespace quorl {

ServerReply LastServerReply() { return platform::last_reply; }
void ClearLastServerReply() { platform::last_reply = ServerReply{}; }

}  // namespace quorl

#include "server/object_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <deque>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/xml.h"
#include "quorl/frame/text.h"
#include "quorl/platform/settings.h"
#include "quorl/store/security.h"

namespace quorl::server {

namespace {

namespace fs = std::filesystem;

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kXml = "text/xml";

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes only. A '+' stays a '+': the library escapes its
// values with %XX and inserts query parts as they are, so '+' is never a
// space here.
std::string PercentDecode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Splits a raw query ("a=1&b=x%20y") into decoded pairs, in order.
std::multimap<std::string, std::string> ParseQuery(const std::string& query) {
  std::multimap<std::string, std::string> params;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string piece = query.substr(start, end - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      if (eq == std::string::npos)
        params.emplace(PercentDecode(piece), "");
      else
        params.emplace(PercentDecode(piece.substr(0, eq)), PercentDecode(piece.substr(eq + 1)));
    }
    start = end + 1;
  }
  return params;
}

std::string FirstParam(const std::multimap<std::string, std::string>& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// A stored name is one plain file of the root folder: nothing that could
// name a folder, climb out of the root or be cut short by the file system.
bool IsSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The name as it may appear in a reply text: control bytes shown as '?'.
std::string Printable(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

bool ReadFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

ScriptedReply Message(int status, const std::string& text) { return ScriptedReply{text, status}; }

// The text of the first child element `name` of a student element; false
// when there is no such child.
bool ChildText(pugi::xml_node student, const char* name, std::string& text) {
  pugi::xml_node child = student.child(name);
  if (!child) return false;
  text = quorl::xml::Text(child);
  return true;
}

// The roster's filters: a student is kept when it matches every filter that
// was given. Identifiers are keys, which ignore letter case everywhere in the
// library, so they are compared that way here too.
struct RosterFilter {
  std::string course;   // CourseID: the student's classRef
  std::string section;  // SectionID: the student's sectionRef
  std::string id;       // StudentID: the student's id

  bool Any() const { return !course.empty() || !section.empty() || !id.empty(); }

  bool Keeps(pugi::xml_node student) const {
    return Matches(student, "classRef", course) && Matches(student, "sectionRef", section) &&
           Matches(student, "id", id);
  }

 private:
  static bool Matches(pugi::xml_node student, const char* name, const std::string& wanted) {
    if (wanted.empty()) return true;
    std::string text;
    return ChildText(student, name, text) && quorl::EqualsIgnoreCase(text, wanted);
  }
};

// Removes the `student` children of the roster's root for which `drop` is
// true; everything else (attributes, comments, other elements) stays as it
// is. Returns how many were removed.
template <class Drop>
int RemoveStudents(pugi::xml_node root, Drop&& drop) {
  int removed = 0;
  for (pugi::xml_node child = root.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_element && std::string_view(child.name()) == "student" && drop(child)) {
      root.remove_child(child);
      ++removed;
    }
    child = next;
  }
  return removed;
}

// httplib's workers wait out the whole keep-alive timeout on an idle
// connection without noticing stop(). Shutting down the sockets the server
// accepted (local port `port`, connected) wakes them at once; the workers
// still close the descriptors themselves.
void ShutDownAcceptedSockets(int port) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.ss_family != AF_INET)
      continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != port) continue;
    sockaddr_storage peer{};
    len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (EqualsIgnoringCase(key, name)) return value;
  return "";
}

struct ObjectServer::Impl {
  fs::path root;

  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;  // guards everything below
  std::vector<RecordedRequest> requests;
  std::deque<ScriptedReply> script;
  std::map<std::string, PageHandler> pages;
  std::set<std::string> issued_keys;
  bool require_login = false;
  std::mt19937_64 random{std::random_device{}()};
  uint64_t temp_counter = 0;

  // Serializes every replacement of a stored file with the read-modify-write
  // of a roster edit, so that an edit never writes back a roster that another
  // save or edit replaced in the meantime. It may be held while taking `mu`,
  // never taken while `mu` is held.
  std::mutex store_mu;

  std::string NewLoginKey() {
    std::lock_guard<std::mutex> lock(mu);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    issued_keys.insert(text);
    return text;
  }

  bool IsValidPair(const std::string& key, const std::string& value) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (issued_keys.count(key) == 0) return false;
    }
    // Issued keys are 16 hex digits, which the digest always accepts.
    return value == quorl::EncryptPassword(key);
  }

  // A name of its own, not derived from the target's, so that a long target
  // name cannot make it too long.
  fs::path NewTempPath() {
    std::lock_guard<std::mutex> lock(mu);
    char name[64];
    std::snprintf(name, sizeof name, ".saving.%llu.%08llx", static_cast<unsigned long long>(++temp_counter),
                  static_cast<unsigned long long>(random() & 0xffffffffu));
    return root / name;
  }

  // The built-in pages.
  ScriptedReply Load(const PageRequest& req) {
    std::string name = FirstParam(req.params, "FileName");
    if (!IsSafeFileName(name)) return Message(400, "Invalid file name \"" + Printable(name) + "\"");
    fs::path path = root / name;
    std::error_code ec;
    // A missing object is an empty reply: the library reads that as "no
    // document". Only plain files are objects; a link is not followed.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return Message(200, "");
    std::string text;
    if (!ReadFile(path, text)) return Message(500, "Could not read \"" + Printable(name) + "\"");
    if (FirstParam(req.params, "ObjName") == "Students") {
      RosterFilter filter{FirstParam(req.params, "CourseID"), FirstParam(req.params, "SectionID"),
                          FirstParam(req.params, "StudentID")};
      if (filter.Any()) return FilteredRoster(name, text, filter);
    }
    return Message(200, text);
  }

  // The roster `text` with only the students that `filter` keeps.
  static ScriptedReply FilteredRoster(const std::string& name, const std::string& text,
                                      const RosterFilter& filter) {
    pugi::xml_document doc;
    if (!quorl::xml::Parse(doc, text))
      return Message(500, "Roster \"" + Printable(name) + "\" is not well-formed XML");
    RemoveStudents(doc.document_element(), [&](pugi::xml_node s) { return !filter.Keeps(s); });
    return Message(200, quorl::xml::Serialize(doc, false));
  }

  // Replaces the stored file `name` with `text`: written beside it and
  // renamed over it, so a reader never sees half a document and a failed
  // write leaves the old one in place. An empty result means success,
  // otherwise it is the reason. Callers hold `store_mu`.
  std::string ReplaceFile(const std::string& name, const std::string& text) {
    fs::path temp = NewTempPath();
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.close();
      if (!out) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return "Could not save \"" + Printable(name) + "\"";
      }
    }
    std::error_code ec;
    fs::rename(temp, root / name, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return "Could not save \"" + Printable(name) + "\": " + ec.message();
    }
    return "";
  }

  ScriptedReply Save(const PageRequest& req) {
    std::string name = FirstParam(req.params, "FileName");
    if (!IsSafeFileName(name)) return Message(400, "Invalid file name \"" + Printable(name) + "\"");
    std::lock_guard<std::mutex> lock(store_mu);
    std::string failure = ReplaceFile(name, req.body);
    return failure.empty() ? Message(200, "") : Message(500, failure);
  }

  ScriptedReply Delete(const PageRequest& req) {
    std::string name = FirstParam(req.params, "FileName");
    if (!IsSafeFileName(name)) return Message(400, "Invalid file name \"" + Printable(name) + "\"");
    // ObjName Student names one entry of the roster file, never the file.
    if (FirstParam(req.params, "ObjName") == "Student") return DeleteStudent(req, name);
    std::lock_guard<std::mutex> lock(store_mu);
    fs::path path = root / name;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
      return Message(200, "File not found \"" + Printable(name) + "\"");
    if (!fs::remove(path, ec) || ec)
      return Message(500, "Could not delete \"" + Printable(name) + "\": " + ec.message());
    return Message(200, "");
  }

  // Removes the student(s) whose id equals StudentID (letter case ignored)
  // from the roster `name` and writes the roster back. Any failure leaves the
  // stored roster as it was and answers a message.
  ScriptedReply DeleteStudent(const PageRequest& req, const std::string& name) {
    const std::string id = FirstParam(req.params, "StudentID");
    if (id.empty()) return Message(400, "No StudentID given to delete from \"" + Printable(name) + "\"");
    std::lock_guard<std::mutex> lock(store_mu);
    fs::path path = root / name;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
      return Message(200, "Roster not found \"" + Printable(name) + "\"");
    std::string text;
    if (!ReadFile(path, text)) return Message(500, "Could not read \"" + Printable(name) + "\"");
    pugi::xml_document doc;
    if (!quorl::xml::Parse(doc, text))
      return Message(500, "Roster \"" + Printable(name) + "\" is not well-formed XML");
    int removed = RemoveStudents(doc.document_element(), [&](pugi::xml_node s) {
      std::string held;
      return ChildText(s, "id", held) && quorl::EqualsIgnoreCase(held, id);
    });
    if (removed == 0)
      return Message(200, "Student not found \"" + Printable(id) + "\" in \"" + Printable(name) + "\"");
    std::string failure = ReplaceFile(name, quorl::xml::Serialize(doc, false));
    return failure.empty() ? Message(200, "") : Message(500, failure);
  }

  ScriptedReply Login(const PageRequest& req) {
    if (IsValidPair(FirstParam(req.params, "LoginKey"), FirstParam(req.params, "LoginValue")))
      return Message(200, quorl::settings::AcceptanceWord());
    return Message(200, "Invalid login");
  }

  void InstallBuiltInPages() {
    pages["LoadLorvixObject.asp"] = [this](const PageRequest& r) { return Load(r); };
    pages["SaveLorvixObject.asp"] = [this](const PageRequest& r) { return Save(r); };
    pages["DeleteLorvixObject.asp"] = [this](const PageRequest& r) { return Delete(r); };
    pages["LoginKey.asp"] = [this](const PageRequest&) { return Message(200, NewLoginKey()); };
    pages["Login.asp"] = [this](const PageRequest& r) { return Login(r); };
  }

  void Handle(const httplib::Request& hreq, httplib::Response& hres) {
    // The raw target, not httplib's decoded view: query parts and validation
    // strings arrive unencoded and must be read exactly as sent.
    const std::string& target = hreq.target;
    size_t qmark = target.find('?');
    PageRequest req;
    req.method = hreq.method;
    req.path = target.substr(0, qmark);
    req.query = qmark == std::string::npos ? std::string() : target.substr(qmark + 1);
    req.page = req.path.substr(req.path.rfind('/') + 1);
    req.params = ParseQuery(req.query);
    req.body = hreq.body;

    RecordedRequest record;
    record.method = hreq.method;
    record.target = target;
    record.url = "http://" + hreq.get_header_value("Host") + target;
    for (const auto& [key, value] : hreq.headers) {
      // httplib adds the peer's address as pseudo headers; they were not sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT")
        continue;
      record.headers.emplace_back(key, value);
    }
    record.body = hreq.body;
    record.client_port = hreq.remote_port;

    std::optional<ScriptedReply> reply;
    PageHandler handler;
    bool login_required = false;
    {
      std::lock_guard<std::mutex> lock(mu);
      requests.push_back(std::move(record));
      if (!script.empty()) {
        reply = std::move(script.front());
        script.pop_front();
      } else if (auto it = pages.find(req.page); it != pages.end()) {
        handler = it->second;
        login_required = require_login && req.page != "LoginKey.asp" && req.page != "Login.asp";
      }
    }

    if (!reply) {
      if (!handler) {
        reply = Message(404, "No such page \"" + Printable(req.page) + "\"");
      } else if (login_required &&
                 !IsValidPair(FirstParam(req.params, "LoginKey"), FirstParam(req.params, "LoginValue"))) {
        reply = Message(403, "Login required");
      } else {
        try {
          reply = handler(req);
        } catch (const std::exception& e) {
          reply = Message(500, std::string("Server error: ") + e.what());
        }
      }
    }

    hres.status = reply->status;
    bool xml = req.page == "LoadLorvixObject.asp" && reply->status == 200;
    hres.set_content(reply->text, xml ? kXml : kText);
  }
};

ObjectServer::ObjectServer(std::filesystem::path root) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
  std::filesystem::create_directories(impl_->root);
  impl_->InstallBuiltInPages();
}

ObjectServer::~ObjectServer() { Stop(); }

void ObjectServer::Start() {
  if (impl_->http) return;
  auto http = std::make_unique<httplib::Server>();
  // httplib writes a reply's head and body separately; without this, Nagle's
  // algorithm and the client's delayed ACK add 40 ms to most exchanges.
  http->set_tcp_nodelay(true);
  auto handle = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->Handle(req, res);
  };
  // Every path, so that pages are found under any sub-path.
  http->Get("[\\s\\S]*", handle);
  http->Post("[\\s\\S]*", handle);

  int port = http->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("object server: cannot bind 127.0.0.1");
  httplib::Server* raw = http.get();
  impl_->thread = std::thread([raw] { raw->listen_after_bind(); });
  // stop() is ignored until the accept loop runs (the listener marks itself
  // running first thing), so wait for that before handing the server out.
  while (!raw->is_running()) std::this_thread::yield();
  impl_->port = port;
  impl_->http = std::move(http);
}

void ObjectServer::Stop() {
  if (!impl_->http) return;
  impl_->http->stop();
  ShutDownAcceptedSockets(impl_->port);
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->http.reset();
  impl_->port = 0;
}

int ObjectServer::Port() const { return impl_->port; }

std::string ObjectServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

const std::filesystem::path& ObjectServer::Root() const { return impl_->root; }

std::vector<RecordedRequest> ObjectServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

void ObjectServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->requests.clear();
}

void ObjectServer::ScriptReply(ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->script.push_back(std::move(reply));
}

void ObjectServer::AddPage(const std::string& page, PageHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->pages[page] = std::move(handler);
}

void ObjectServer::RequireLogin(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->require_login = on;
}

}  // namespace quorl::server

// The server's lifecycle: it is made with its pages, started on its
// listener (http_connection.h), stopped, and run until a signal. Requests
// go to the dispatch (dispatch.h); each reply is logged (access_log.h).
#include "server/object_server.h"

#include <malloc.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <utility>

#include "server/access_log.h"
#include "server/dispatch.h"
#include "server/folder_storage.h"
#include "server/http_connection.h"
#include "server/pages.h"

namespace quorl::server {

namespace {

// The worker count when the options leave it to the machine: a worker is
// taken only while a page runs, and pages mostly wait on the disk, so
// several per processor.
int DefaultWorkers() {
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) cores = 2;
  return static_cast<int>(std::clamp(cores * 8u, 16u, 256u));
}

}  // namespace

void LimitServingHeap() {
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, kServingMmapThreshold);
  // Free memory at an arena's top past this goes back to the system too.
  mallopt(M_TRIM_THRESHOLD, kServingMmapThreshold);
}

struct ObjectServer::Impl {
  Impl(std::shared_ptr<ObjectStorage> storage, ServerOptions opts)
      : options(std::move(opts)),
        context(std::move(storage), options.key_lifetime_seconds, options.max_keys),
        dispatch(context, options.require_login) {
    if (!options.log_sink) options.log_sink = LogToStandardError;
    if (options.workers <= 0) options.workers = DefaultWorkers();
  }

  ServerOptions options;
  PageContext context;
  Dispatcher dispatch;
  std::unique_ptr<HttpListener> listener;
};

ObjectServer::ObjectServer(std::filesystem::path root, ServerOptions options)
    : ObjectServer(std::make_shared<FolderStorage>(std::move(root)), std::move(options)) {}

ObjectServer::ObjectServer(std::shared_ptr<ObjectStorage> storage, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(storage), std::move(options))) {
  if (!impl_->context.storage) throw std::invalid_argument("object server: no storage given");
  if (!impl_->options.accounts_file.empty())
    impl_->context.accounts = std::make_shared<AccountsFile>(impl_->options.accounts_file);
  AddObjectPages(*this, impl_->context);
  AddLoginPages(*this, impl_->context);
  AddListingPages(*this, impl_->context);
  AddResultsPages(*this, impl_->context);
}

ObjectServer::~ObjectServer() { Stop(); }

void ObjectServer::Start() {
  if (impl_->listener) return;
  Impl* impl = impl_.get();
  HttpListener::Logger logger;
  if (impl->options.log != LogMode::kQuiet)
    logger = [impl](const AccessRecord& record) {
      impl->options.log_sink(AccessLogLine(impl->options.log, record));
    };
  auto listener = std::make_unique<HttpListener>(
      impl->options, [impl](HttpRequest& request) { return impl->dispatch.Handle(request); },
      std::move(logger));
  listener->Start();
  impl_->listener = std::move(listener);
}

void ObjectServer::Stop() {
  if (!impl_->listener) return;
  impl_->listener->Stop();
  impl_->listener.reset();
}

int ObjectServer::Port() const { return impl_->listener ? impl_->listener->Port() : 0; }

std::string ObjectServer::BaseUrl() const {
  std::string host = impl_->options.bind;
  if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
  if (host == "::") host = "::1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  const bool tls = !impl_->options.tls_cert_file.empty();
  return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(Port()) + "/";
}

const std::filesystem::path& ObjectServer::Root() const { return impl_->context.storage->Root(); }

void ObjectServer::RecordRequests(std::size_t limit) { impl_->dispatch.RecordRequests(limit); }
std::vector<RecordedRequest> ObjectServer::Requests() const { return impl_->dispatch.Requests(); }
void ObjectServer::ClearRequests() { impl_->dispatch.ClearRequests(); }
void ObjectServer::ScriptReply(ScriptedReply reply) { impl_->dispatch.ScriptReply(std::move(reply)); }
void ObjectServer::AddPage(const std::string& page, PageHandler handler) {
  impl_->dispatch.AddPage(page, std::move(handler));
}
void ObjectServer::RequireLogin(bool on) { impl_->dispatch.RequireLogin(on); }

int ObjectServer::RunUntilSignal(const std::function<void()>& started) {
  // Blocked before the server's threads exist, so they inherit the mask and
  // the signals reach only the sigwait below.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  try {
    Start();
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  if (started) started();
  int sig = 0;
  sigwait(&set, &sig);
  Stop();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return 0;
}

}  // namespace quorl::server

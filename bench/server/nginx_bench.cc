// The object server against nginx serving the same file bytes, at 1, 8 and
// 64 clients, for a small document and one of 1 MB.
//
// Each client is a thread with one libcurl handle kept for every request
// (keep-alive, signals off, the reply collected into a reused string): the
// same client code and the same number of connections on both sides. Ours is
// a GET of LoadLorvixObject.asp, nginx's a GET of the file itself (nginx
// serves no POST to a static file). nginx runs with two worker processes,
// sendfile, no access log and keep-alive without a request cap; the object
// server with its default workers and no access log. Both servers keep to
// the same two processors and the clients to others, so neither gets more
// of the machine. A round times a fixed number of requests spread over the
// clients on one side, then on the other (each round starting with the
// other side); the ratio is the median over rounds of our time per request
// over nginx's (below 1: faster than nginx). The files are written
// before the servers start and left alone for longer than the folder store
// waits before it keeps a file's version (FolderStorage::kSettledSeconds),
// as an exam is written well before its students load it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "server/folder_storage.h"
#include "server/object_server.h"

namespace {

namespace fs = std::filesystem;
using quorl::bench::Now;
using quorl::bench::RecordFigure;
using quorl::bench::RecordRatio;

size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

class Client {
 public:
  explicit Client(const std::string& url) : curl_(curl_easy_init()), url_(url) {
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  }
  ~Client() { curl_easy_cleanup(curl_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  // One GET; its reply must be `expected` bytes long.
  void Get(std::size_t expected) {
    reply_.clear();
    long status = 0;
    if (curl_easy_perform(curl_) != CURLE_OK ||
        (curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status), status != 200) ||
        reply_.size() != expected) {
      std::fprintf(stderr, "request to %s failed (status %ld, %zu bytes)\n", url_.c_str(), status,
                   reply_.size());
      std::abort();
    }
  }

 private:
  CURL* curl_;
  std::string url_;
  std::string reply_;
};

// The CPUs this process may use, in order.
std::vector<int> AllowedCpus() {
  cpu_set_t set;
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

void KeepTo(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

std::string FindNginx() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"})
    if (access(path, X_OK) == 0) return path;
  return {};
}

// nginx serving `root` on 127.0.0.1:`port` in a child process.
class Nginx {
 public:
  Nginx(const std::string& binary, const fs::path& dir, const fs::path& root, int port) {
    const fs::path conf = dir / "nginx.conf";
    std::ofstream(conf) << "worker_processes 2;\ndaemon off;\nmaster_process on;\n"
                        << "pid " << (dir / "nginx.pid").string() << ";\n"
                        << "error_log " << (dir / "error.log").string() << ";\n"
                        << "events { worker_connections 1024; }\n"
                        << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                        << "  keepalive_requests 1000000;\n  keepalive_timeout 65;\n"
                        << "  client_body_temp_path " << (dir / "body").string() << ";\n"
                        << "  server { listen 127.0.0.1:" << port << "; root " << root.string() << "; }\n}\n";
    pid_ = fork();
    if (pid_ == 0) {
      execl(binary.c_str(), binary.c_str(), "-q", "-p", dir.c_str(), "-e", (dir / "error.log").c_str(), "-c",
            conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Nginx() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

 private:
  pid_t pid_ = -1;
};

// Seconds for `total` GETs spread over `clients` (each on its own thread).
double TimeRequests(std::vector<std::unique_ptr<Client>>& clients, int total, std::size_t expected) {
  const int each = total / static_cast<int>(clients.size());
  std::vector<std::thread> threads;
  const double start = Now();
  for (auto& client : clients)
    threads.emplace_back([&client, each, expected] {
      for (int i = 0; i < each; ++i) client->Get(expected);
    });
  for (auto& t : threads) t.join();
  return (Now() - start) / (each * static_cast<int>(clients.size()));
}

// A port nothing listens on: bound once, then released.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    std::abort();
  close(fd);
  return ntohs(addr.sin_port);
}

void AgainstNginx() {
  const std::string nginx = FindNginx();
  if (nginx.empty()) {
    std::fprintf(stderr, "nginx is missing: apt-get install nginx-light\n");
    std::exit(1);
  }
  const std::vector<int> cpus = AllowedCpus();
  if (cpus.size() < 4) {
    std::fprintf(stderr, "the nginx comparison needs four processors (two for the servers)\n");
    std::exit(1);
  }
  const std::vector<int> server_cpus{cpus[0], cpus[1]};
  const std::vector<int> client_cpus(cpus.begin() + 2, cpus.end());

  const fs::path dir = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                       ("quorl-bench-nginx-" + std::to_string(getpid()));
  const fs::path root = dir / "root";
  fs::create_directories(root);
  fs::permissions(dir, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  fs::permissions(root, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  std::string small = "<?xml version=\"1.0\"?>\n<exam><title>Unit 3 quiz</title>";
  for (int i = 0; small.size() < 360; ++i)
    small += "<questionRef id=\"q" + std::to_string(i) + "\" weight=\"1\"/>";
  small += "</exam>\n";
  const std::string large = "<exam><title>" + std::string((1 << 20) - 28, 'x') + "</title></exam>";
  std::ofstream(root / "small_qvxm.xml", std::ios::binary) << small;
  std::ofstream(root / "large_qvxm.xml", std::ios::binary) << large;

  std::this_thread::sleep_for(std::chrono::seconds(quorl::server::FolderStorage::kSettledSeconds + 1));

  const int nginx_port = FreePort();
  KeepTo(server_cpus);
  quorl::server::ObjectServer server(root);
  // The same bytes from a page that holds them in memory: the HTTP layer's
  // share without the storage's (reading the file, its version digest).
  server.AddPage("Held.asp", [&small](const quorl::server::PageRequest&) {
    return quorl::server::ScriptedReply{small, 200, {}};
  });
  server.Start();
  Nginx web(nginx, dir, root, nginx_port);
  KeepTo(client_cpus);

  struct Load {
    const char* name;  // "" or "_1MB"
    const char* file;
    std::size_t size;
    int requests;  // per round and side
    const char* page;
  };
  const Load loads[] = {
      {"", "small_qvxm.xml", small.size(), 20000, "LoadLorvixObject.asp?ObjName=Exam&FileName="},
      {"_1MB", "large_qvxm.xml", large.size(), 1200, "LoadLorvixObject.asp?ObjName=Exam&FileName="},
      {"_held_page", "small_qvxm.xml", small.size(), 20000, "Held.asp?"},
  };
  constexpr int kRounds = 9;
  for (const Load& load : loads) {
    for (int n : {1, 8, 64}) {
      std::vector<std::unique_ptr<Client>> ours, theirs;
      for (int i = 0; i < n; ++i) {
        ours.push_back(std::make_unique<Client>(server.BaseUrl() + load.page + load.file));
        theirs.push_back(
            std::make_unique<Client>("http://127.0.0.1:" + std::to_string(nginx_port) + "/" + load.file));
      }
      // nginx may still be starting: its first request waits for it.
      for (int attempt = 0; attempt < 200; ++attempt) {
        CURL* probe = curl_easy_init();
        const std::string url = "http://127.0.0.1:" + std::to_string(nginx_port) + "/" + load.file;
        curl_easy_setopt(probe, CURLOPT_URL, url.c_str());
        curl_easy_setopt(probe, CURLOPT_NOBODY, 1L);
        const bool up = curl_easy_perform(probe) == CURLE_OK;
        curl_easy_cleanup(probe);
        if (up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      TimeRequests(ours, load.requests / 4, load.size);  // connections open, both warm
      TimeRequests(theirs, load.requests / 4, load.size);
      std::vector<double> ratios;
      double ours_total = 0, theirs_total = 0;
      for (int r = 0; r < kRounds; ++r) {
        double a, b;
        if (r % 2 == 0) {
          a = TimeRequests(ours, load.requests, load.size);
          b = TimeRequests(theirs, load.requests, load.size);
        } else {
          b = TimeRequests(theirs, load.requests, load.size);
          a = TimeRequests(ours, load.requests, load.size);
        }
        ratios.push_back(a / b);
        ours_total += a;
        theirs_total += b;
      }
      std::sort(ratios.begin(), ratios.end());
      const std::string tag = std::to_string(n) + "_clients" + load.name;
      RecordFigure("object_server_" + tag + "_requests_per_second", kRounds / ours_total, "req/s");
      RecordFigure("nginx_" + tag + "_requests_per_second", kRounds / theirs_total, "req/s");
      RecordRatio("object_server_" + tag + "_vs_nginx", ratios[ratios.size() / 2]);
    }
  }
  server.Stop();
  KeepTo(cpus);
  fs::remove_all(dir);
}

}  // namespace

QUORL_BENCH_MAIN(AgainstNginx)

// The object server under load, from a client on the same machine.
//
// Small document loads through the library (its load path: the request URL,
// its HTTP transport, the conforming parse of the reply) beside a bare
// libcurl client: one handle kept for every request, options set once,
// signals off, the reply collected into one reused string and parsed the same
// way. Both send the same request bytes (checked first against a listener
// that records the head of one request from each) to the same server and
// read the same reply. The two alternate request by request, each request
// timed on its own, so a change in the machine's load falls on both alike;
// the ratio is the median over rounds of library time over bare time. The
// server's threads run on one processor and the clients on another, so that
// neither side's connection gets a better placement than the other's (on a
// busy machine that alone moved the ratio by a third either way).
//
// The server's resident memory while it takes 30,000 saves of 1 MB from four
// clients at once, with 16 and with 128 workers: the server is the built
// `quorl serve` in a process of its own (its heap as the tool sets it, its
// resident size read from /proc), the saves come from libcurl handles here. Recorded: the size after the
// first 1,000 saves, the peak and the size after all of them, and its ratio to the first (flat: about 1).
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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "platform/xml.h"
#include "server/object_server.h"
#include "store/persist.h"

namespace {

namespace fs = std::filesystem;
using quorl::bench::Now;
using quorl::bench::RecordFigure;
using quorl::bench::RecordRatio;

const quorl::store::DocumentKind kExam{"Exam", "exam", quorl::store::Form::Full, false};

fs::path TempRoot(const char* tag) {
  // Memory-backed when the machine has it, so the disk does not set the pace.
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  fs::path dir = base / ("quorl-bench-" + std::string(tag) + "-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// A bare client: one libcurl handle kept for every request. Its headers are
// the library's for a load: no Content-Type, an empty Expect.
class BareClient {
 public:
  BareClient() : curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
    // A threaded program's libcurl: no signal handlers swapped around every
    // transfer (the library sets the same).
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    headers_ = curl_slist_append(headers_, "Content-Type:");
    headers_ = curl_slist_append(headers_, "Expect;");
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
  }
  ~BareClient() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(curl_);
  }
  const std::string& Post(const std::string& url, const std::string& body) {
    reply_.clear();
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (curl_easy_perform(curl_) != CURLE_OK) reply_ = "(failed)";
    return reply_;
  }

 private:
  CURL* curl_;
  curl_slist* headers_ = nullptr;
  std::string reply_;
};

std::string SmallExam() {
  std::string doc = "<?xml version=\"1.0\"?>\n<exam><title>Unit 3 quiz</title>";
  for (int i = 0; i < 10; ++i) doc += "<questionRef id=\"q" + std::to_string(i) + "\" weight=\"1\"/>";
  return doc + "</exam>\n";
}

// A listener on 127.0.0.1 that reads the head (request line and headers)
// of one request per connection and answers it with a small document.
class HeadRecorder {
 public:
  HeadRecorder() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      std::abort();
    base_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  }
  ~HeadRecorder() { close(fd_); }
  HeadRecorder(const HeadRecorder&) = delete;
  HeadRecorder& operator=(const HeadRecorder&) = delete;

  // The head of the request that `make` sends to Base() on a new connection.
  std::string Head(const std::function<void()>& make) {
    std::string head;
    std::thread reader([&] {
      int fd = accept(fd_, nullptr, nullptr);
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n<a/>";
      if (send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL) < 0) head += "(no reply sent)";
      close(fd);
    });
    make();
    reader.join();
    return head;
  }
  const std::string& Base() const { return base_; }

 private:
  int fd_;
  std::string base_;
};

// Keeps the calling thread (and the threads it starts from now on) to one
// processor: the `index`-th of those this process may use, or the last one
// when there are fewer.
void KeepToProcessor(int index) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  int chosen = -1, seen = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    chosen = cpu;
    if (seen++ == index) break;
  }
  if (chosen < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(chosen, &one);
  sched_setaffinity(0, sizeof one, &one);
}

void LoadsPerSecond() {
  cpu_set_t before;
  const bool restore = sched_getaffinity(0, sizeof before, &before) == 0;
  const fs::path root = TempRoot("load");
  quorl::server::ObjectServer server(root);
  // The server's threads start on (and keep to) one processor; this thread,
  // the clients', then moves to another.
  KeepToProcessor(1);
  server.Start();
  KeepToProcessor(2);
  std::ofstream(root / "quiz_qvxl.xml") << SmallExam();
  const std::string path = "app/quiz_qvxl.xml";
  const std::string object = server.BaseUrl() + path;
  const std::string request = quorl::store::RequestUrl(quorl::store::Page::Load, kExam, object);

  BareClient bare;
  auto ours = [&] {
    pugi::xml_document doc;
    if (!quorl::store::FetchDocument(kExam, object, doc)) std::abort();
  };
  auto limit = [&] {
    pugi::xml_document doc;
    if (!quorl::xml::Parse(doc, bare.Post(request, ""))) std::abort();
  };

  // Same bytes on both sides, or the ratio says nothing.
  HeadRecorder recorder;
  const std::string our_head = recorder.Head([&] {
    pugi::xml_document doc;
    quorl::store::FetchDocument(kExam, recorder.Base() + path, doc);
  });
  BareClient probe;
  const std::string bare_head = recorder.Head([&] {
    probe.Post(quorl::store::RequestUrl(quorl::store::Page::Load, kExam, recorder.Base() + path), "");
  });
  if (our_head != bare_head || our_head.empty()) {
    std::fprintf(stderr, "the two clients send different requests:\n%s\n%s\n", our_head.c_str(),
                 bare_head.c_str());
    std::abort();
  }

  constexpr int kRounds = 31;
  constexpr int kPairs = 200;
  for (int i = 0; i < kPairs; ++i) {  // both connections open, both sides warm
    ours();
    limit();
  }
  std::vector<double> ratios;
  double ours_total = 0, bare_total = 0;
  for (int r = 0; r < kRounds; ++r) {
    double ours_seconds = 0, bare_seconds = 0;
    for (int i = 0; i < kPairs; ++i) {
      // Each pair in turn starts with the other side.
      const bool ours_first = (i & 1) == 0;
      double t0 = Now();
      ours_first ? ours() : limit();
      double t1 = Now();
      ours_first ? limit() : ours();
      double t2 = Now();
      ours_seconds += ours_first ? t1 - t0 : t2 - t1;
      bare_seconds += ours_first ? t2 - t1 : t1 - t0;
    }
    ratios.push_back(ours_seconds / bare_seconds);
    ours_total += ours_seconds;
    bare_total += bare_seconds;
  }
  std::sort(ratios.begin(), ratios.end());
  RecordFigure("small_load_library_requests_per_second", kRounds * kPairs / ours_total, "req/s");
  RecordFigure("small_load_bare_libcurl_requests_per_second", kRounds * kPairs / bare_total, "req/s");
  RecordRatio("small_load_library_vs_bare_libcurl", ratios[ratios.size() / 2]);
  server.Stop();
  fs::remove_all(root);
  if (restore) sched_setaffinity(0, sizeof before, &before);
}

#ifdef QUORL_TOOL_PATH
long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The server's resident memory over `saves` saves of 1 MB from `clients`
// clients at once (each its own document), with `workers` workers.
void MemoryUnderSaves(int workers, int saves, int clients) {
  const fs::path root = TempRoot("saves");
  int pipefd[2];
  if (pipe(pipefd) != 0) return;
  const std::string workers_text = std::to_string(workers);
  pid_t child = fork();
  if (child == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    execl(QUORL_TOOL_PATH, QUORL_TOOL_PATH, "serve", root.c_str(), "--workers", workers_text.c_str(),
          "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[1]);
  // "serving <folder> at http://127.0.0.1:<port>/ ..."
  std::string line;
  char ch;
  while (read(pipefd[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(pipefd[0]);
  const std::size_t at = line.find("http://127.0.0.1:");
  if (at == std::string::npos) {
    std::fprintf(stderr, "quorl serve did not start: %s\n", line.c_str());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return;
  }
  const int port = std::atoi(line.c_str() + at + std::strlen("http://127.0.0.1:"));

  const std::string body = "<exam><title>" + std::string(1 << 20, 'x') + "</title></exam>";
  const long start_kb = ResidentKb(child);
  std::atomic<int> done{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      const std::string url = "http://127.0.0.1:" + std::to_string(port) +
                              "/SaveLorvixObject.asp?ObjName=Exam&FileName=big" + std::to_string(c) +
                              "_qvxm.xml";
      BareClient client;
      for (int i = 0; i < saves / clients && !failed; ++i) {
        if (!client.Post(url, body).empty()) {
          std::fprintf(stderr, "a save was refused\n");
          failed = true;
        }
        ++done;
      }
    });
  long after_1000_kb = 0, peak_kb = 0;
  while (done < saves && !failed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long kb = ResidentKb(child);
    peak_kb = std::max(peak_kb, kb);
    if (after_1000_kb == 0 && done >= 1000) after_1000_kb = kb;
  }
  for (auto& t : threads) t.join();
  const long end_kb = ResidentKb(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  fs::remove_all(root);
  const std::string tag = std::to_string(workers) + "_workers";
  const std::string n = std::to_string(saves);
  auto mb = [](long kb) { return static_cast<double>(kb) / 1024.0; };
  RecordFigure("server_rss_at_start_" + tag, mb(start_kb), "MB");
  RecordFigure("server_rss_after_1000_saves_of_1MB_" + tag, mb(after_1000_kb), "MB");
  RecordFigure("server_rss_after_" + n + "_saves_of_1MB_" + tag, mb(end_kb), "MB");
  RecordFigure("server_rss_peak_during_saves_" + tag, mb(peak_kb), "MB");
  if (after_1000_kb > 0)
    RecordRatio("server_rss_after_" + n + "_vs_1000_saves_" + tag,
                static_cast<double>(end_kb) / static_cast<double>(after_1000_kb));
}

#endif

void BM_SmallLoadThroughLibrary(benchmark::State& state) {
  const fs::path root = TempRoot("bm");
  quorl::server::ObjectServer server(root);
  server.Start();
  std::ofstream(root / "quiz_qvxl.xml") << SmallExam();
  const std::string object = server.BaseUrl() + "quiz_qvxl.xml";
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(quorl::store::FetchDocument(kExam, object, doc));
  }
  server.Stop();
  fs::remove_all(root);
}
BENCHMARK(BM_SmallLoadThroughLibrary);

void Pairs() {
  LoadsPerSecond();
#ifdef QUORL_TOOL_PATH
  MemoryUnderSaves(16, 30000, 4);
  MemoryUnderSaves(128, 30000, 4);
#endif
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)

// The object server under load, from a client on the same machine.
//
// Requests per second of a small document load through the library (its
// load path: the request URL, its HTTP transport, the conforming parse of
// the reply) beside a bare libcurl client on one reused handle that posts
// the same URL and parses the same reply the same way. Both talk to the same
// server, alternately; the ratio is library time over bare time.
//
// The server's resident memory while it takes 10,000 saves of 1 MB: the
// server runs in a child process (its own heap, read from /proc), the saves
// come from one libcurl handle here. Recorded: the size after the first
// 1,000 saves and after all of them, and their ratio (flat: about 1).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_util.h"
#include "platform/xml.h"
#include "server/object_server.h"
#include "store/persist.h"

namespace {

namespace fs = std::filesystem;
using quorl::bench::MedianRatio;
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

// A bare client: one libcurl handle kept for every request.
class BareClient {
 public:
  BareClient() : curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
    headers_ = curl_slist_append(headers_, "Content-Type: text/xml");
    headers_ = curl_slist_append(headers_, "Expect:");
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

void LoadsPerSecond() {
  const fs::path root = TempRoot("load");
  quorl::server::ObjectServer server(root);
  server.Start();
  std::ofstream(root / "quiz_qvxl.xml") << SmallExam();
  const std::string object = server.BaseUrl() + "app/quiz_qvxl.xml";
  const std::string request = quorl::store::RequestUrl(quorl::store::Page::Load, kExam, object);
  constexpr int kRequests = 200;

  BareClient bare;
  auto ours = [&] {
    for (int i = 0; i < kRequests; ++i) {
      pugi::xml_document doc;
      if (!quorl::store::FetchDocument(kExam, object, doc)) std::abort();
    }
  };
  auto limit = [&] {
    for (int i = 0; i < kRequests; ++i) {
      pugi::xml_document doc;
      if (!quorl::xml::Parse(doc, bare.Post(request, ""))) std::abort();
    }
  };
  ours();  // warm both connections
  limit();
  double t0 = Now();
  ours();
  double ours_seconds = Now() - t0;
  t0 = Now();
  limit();
  double bare_seconds = Now() - t0;
  RecordFigure("small_load_library_requests_per_second", kRequests / ours_seconds, "req/s");
  RecordFigure("small_load_bare_libcurl_requests_per_second", kRequests / bare_seconds, "req/s");
  RecordRatio("small_load_library_vs_bare_libcurl", MedianRatio(ours, limit, 15));
  server.Stop();
  fs::remove_all(root);
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void MemoryUnderSaves() {
  const fs::path root = TempRoot("saves");
  int pipefd[2];
  if (pipe(pipefd) != 0) return;
  pid_t child = fork();
  if (child == 0) {
    // The server runs with the C library's usual heap settings, as
    // `quorl serve` does, not the benchmarks' keep-everything regime.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TOP_PAD, 128 * 1024);
    close(pipefd[0]);
    quorl::server::ObjectServer server(root);
    server.Start();
    int port = server.Port();
    if (write(pipefd[1], &port, sizeof port) != sizeof port) _exit(1);
    close(pipefd[1]);
    pause();  // until the parent kills it
    _exit(0);
  }
  close(pipefd[1]);
  int port = 0;
  if (read(pipefd[0], &port, sizeof port) != sizeof port) return;
  close(pipefd[0]);

  const std::string url = "http://127.0.0.1:" + std::to_string(port) +
                          "/SaveLorvixObject.asp?ObjName=Exam&FileName=big_qvxm.xml";
  const std::string body = "<exam><title>" + std::string(1 << 20, 'x') + "</title></exam>";
  constexpr int kSaves = 10000;
  BareClient client;
  const long start_kb = ResidentKb(child);
  long after_1000_kb = 0, peak_kb = 0;
  for (int i = 1; i <= kSaves; ++i) {
    if (!client.Post(url, body).empty()) {
      std::fprintf(stderr, "save %d refused\n", i);
      break;
    }
    if (i % 500 == 0) {
      long kb = ResidentKb(child);
      if (kb > peak_kb) peak_kb = kb;
      if (i == 1000) after_1000_kb = kb;
    }
  }
  const long end_kb = ResidentKb(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  fs::remove_all(root);
  RecordFigure("server_rss_at_start", start_kb / 1024.0, "MB");
  RecordFigure("server_rss_after_1000_saves_of_1MB", after_1000_kb / 1024.0, "MB");
  RecordFigure("server_rss_after_10000_saves_of_1MB", end_kb / 1024.0, "MB");
  RecordFigure("server_rss_peak_during_saves", peak_kb / 1024.0, "MB");
  if (after_1000_kb > 0) RecordRatio("server_rss_after_10000_vs_1000_saves", double(end_kb) / after_1000_kb);
}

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
  MemoryUnderSaves();
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)

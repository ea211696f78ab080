// The database store against the folder store, on a throwaway PostgreSQL
// (a Unix socket; commits flushed to the disk as the folder store's saves
// are, both in the same temporary folder's file system):
// - a title listing of 5,000 exams through the storage interface (the folder
//   store reads every file for its title; the database reads a column);
// - a small load through the object server over HTTP with keep-alive, as a
//   client sees it, and the same load through the storage alone;
// - adds to one roster per second by 30 concurrent adders through one
//   server and through two servers over the same database.
// Paired runs alternate the two sides; the ratio is the median of the
// per-pair ratios (database over folder).
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "platform/http_client.h"
#include "quorl/roster/student.h"
#include "quorl/roster/students.h"
#include "server/database_storage.h"
#include "server/folder_storage.h"
#include "server/object_server.h"
#include "support/postgres_instance.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quorl::server::DatabaseOptions;
using quorl::server::DatabaseStorage;
using quorl::server::FolderStorage;
using quorl::server::ObjectStorage;

const auto kAny = quorl::server::ExpectedVersion::Unconditional();

quorl::server::ListQuery Exams() {
  return {"ExamList", "Exam",
          [](const std::string& name) { return name.find("_qvxm") != std::string::npos; }};
}

void Fill(ObjectStorage& storage, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(100000 + i);
    storage.Store("Exam", "exam" + id + "_qvxm.xml",
                  "<exam><title>Exam " + id +
                      "</title><questionRefs><ref id=\"q1\"/><ref id=\"q2\"/></questionRefs>"
                      "</exam>",
                  kAny);
  }
}

double ListingRatio(ObjectStorage& database, ObjectStorage& folder) {
  return quorl::bench::MedianRatio([&] { benchmark::DoNotOptimize(database.ListTitles(Exams())); },
                                   [&] { benchmark::DoNotOptimize(folder.ListTitles(Exams())); }, 9);
}

// Loads of one small exam through a server: seconds per request.
double ServerLoadSeconds(const std::string& base, int requests) {
  const std::string url = base + "LoadLorvixObject.asp?ObjName=Exam&FileName=exam100000_qvxm.xml";
  const double start = quorl::bench::Now();
  for (int i = 0; i < requests; ++i)
    if (quorl::platform::HttpPost(url).status != 200) std::abort();
  return (quorl::bench::Now() - start) / requests;
}

// Adds per second: `adders` threads, each adding `each` students through the
// servers in turn.
double AddsPerSecond(const std::vector<std::string>& bases, int adders, int each) {
  std::atomic<int> failed{0};
  const double start = quorl::bench::Now();
  std::vector<std::thread> threads;
  for (int a = 0; a < adders; ++a) {
    threads.emplace_back([&, a] {
      for (int i = 0; i < each; ++i) {
        quorl::Students students;
        auto student = std::make_shared<quorl::Student>();
        const std::string name = "u" + std::to_string(a) + "_" + std::to_string(i);
        student->SetUserName(name);
        student->SetFirstName("F");
        student->SetLastName(name);
        const std::string& base = bases[static_cast<std::size_t>(a + i) % bases.size()];
        try {
          if (!students.AddStudent(base + "roster.xml", student, quorl::Variant::Null())) ++failed;
        } catch (const quorl::Error&) {
          ++failed;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = quorl::bench::Now() - start;
  if (failed > 0) std::fprintf(stderr, "%d adds failed\n", failed.load());
  return (adders * each - failed) / seconds;
}

void Pairs() {
  PostgresInstance postgres(/*durable=*/true);
  TempDir dir;
  FolderStorage folder(dir.path() / "folder");
  const std::string uri = postgres.NewDatabase("bench");
  auto database = std::make_shared<DatabaseStorage>(DatabaseOptions{uri, 8, 5000});
  Fill(folder, 5000);
  Fill(*database, 5000);
  quorl::bench::RecordRatio("title_listing_5000_exams_database_vs_folder", ListingRatio(*database, folder));
  quorl::bench::RecordRatio(
      "storage_small_load_database_vs_folder",
      quorl::bench::MedianRatio(
          [&] { benchmark::DoNotOptimize(database->Load("Exam", "exam100000_qvxm.xml")); },
          [&] { benchmark::DoNotOptimize(folder.Load("Exam", "exam100000_qvxm.xml")); }, 31));

  quorl::server::ServerOptions options;
  options.log = quorl::server::LogMode::kQuiet;
  quorl::server::ObjectServer over_folder(dir.path() / "folder", options);
  quorl::server::ObjectServer over_database(database, options);
  over_folder.Start();
  over_database.Start();
  ServerLoadSeconds(over_folder.BaseUrl(), 200);  // warm both connections
  ServerLoadSeconds(over_database.BaseUrl(), 200);
  quorl::bench::RecordRatio(
      "small_load_database_vs_folder",
      quorl::bench::MedianRatio([&] { ServerLoadSeconds(over_database.BaseUrl(), 200); },
                                [&] { ServerLoadSeconds(over_folder.BaseUrl(), 200); }, 15));

  const char* kRoster = "<students autoStudentID=\"1\"></students>";
  database->StoreRoster("roster.xml", kRoster, kAny);
  quorl::server::ObjectServer second(std::make_shared<DatabaseStorage>(DatabaseOptions{uri, 8, 5000}),
                                     options);
  second.Start();
  quorl::bench::RecordFigure("adds_per_second_30_adders_one_database_server",
                             AddsPerSecond({over_database.BaseUrl()}, 30, 10), "adds/s");
  database->StoreRoster("roster.xml", kRoster, kAny);
  quorl::bench::RecordFigure("adds_per_second_30_adders_two_database_servers",
                             AddsPerSecond({over_database.BaseUrl(), second.BaseUrl()}, 30, 10), "adds/s");
  folder.StoreRoster("roster.xml", kRoster, kAny);
  quorl::bench::RecordFigure("adds_per_second_30_adders_one_folder_server",
                             AddsPerSecond({over_folder.BaseUrl()}, 30, 10), "adds/s");
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)

// A roster import of 10,000 rows as `quorl roster import` makes it: the rows
// (CSV text parsed by the tool's reader) added in one batch by
// Students::ChangeStored and AddInMemory, each row checked as AddStudent
// checks it, under one locked reload and one locked write of the roster;
// into a local file and through the object server on 127.0.0.1. The limit is
// two saves of the resulting roster (10,000 students) to the same place: the
// write the batch cannot avoid and the reload it makes first, at the size it
// ends at. Ratio: import time over the two saves. For reference, the rate of
// the row-at-a-time import it replaces (one AddStudent per row) over the
// first 1,000 rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_util.h"
#include "quorl/quorl.h"
#include "server/object_server.h"
#include "tools/csv.h"

namespace {

namespace fs = std::filesystem;
using quorl::bench::MedianRatio;
using quorl::bench::MedianSeconds;
using quorl::bench::RecordFigure;
using quorl::bench::RecordRatio;

constexpr int kRows = 10000;

fs::path TempRoot(const char* tag) {
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  fs::path dir = base / ("quorl-bench-" + std::string(tag) + "-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

std::string Csv() {
  std::string text = "StudentID,LastName,FirstName,Course,Section,UserName\n";
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    text += "S" + n + ",Last" + n + ",First" + n + ",C" + std::to_string(i % 7) + ",A,user" + n + "\n";
  }
  return text;
}

std::shared_ptr<quorl::Student> StudentOf(const std::vector<std::string>& r) {
  auto s = std::make_shared<quorl::Student>();
  s->SetStudentID(r[0]);
  s->SetLastName(r[1]);
  s->SetFirstName(r[2]);
  s->SetCourse(r[3]);
  s->SetSection(r[4]);
  s->SetUserName(r[5]);
  return s;
}

// The import into an empty roster at `roster`.
void Import(const std::string& csv, const std::string& roster, const std::function<void()>& empty) {
  empty();
  const auto table = quorl::tool::ParseCsv(csv);
  quorl::Students students;
  const bool stored = students.ChangeStored(roster, quorl::Variant::Null(), [&](quorl::Students& r) {
    for (std::size_t i = 1; i < table.records.size(); ++i)
      r.AddInMemory(StudentOf(table.records[i]), quorl::Variant::Null());
  });
  if (!stored || students.Items()->Count() != kRows) std::abort();
}

void Pairs() {
  const std::string csv = Csv();
  const fs::path dir = TempRoot("import");
  quorl::server::ObjectServer server(dir / "served");
  server.Start();
  struct Place {
    const char* name;
    std::string roster;
    fs::path file;
  } places[] = {{"local", (dir / "roster.xml").string(), dir / "roster.xml"},
                {"server", server.BaseUrl() + "roster.xml", dir / "served" / "roster.xml"}};
  for (const Place& p : places) {
    auto empty = [&] { fs::remove(p.file); };
    // The roster the import ends with, saved twice per round as the limit.
    Import(csv, p.roster, empty);
    quorl::Students full;
    if (!full.Load(p.roster, quorl::Variant::Null())) std::abort();
    const double ratio = MedianRatio([&] { Import(csv, p.roster, empty); },
                                     [&] {
                                       full.Save(p.roster, quorl::Variant::Null());
                                       full.Save(p.roster, quorl::Variant::Null());
                                     },
                                     7);
    RecordRatio(std::string("roster_import_10000_") + p.name + "_vs_two_saves", ratio);
    RecordFigure(std::string("roster_import_10000_") + p.name,
                 MedianSeconds([&] { Import(csv, p.roster, empty); }, 5) * 1000, "ms");
    // The row-at-a-time way, over the first 1,000 rows of an empty roster.
    const auto table = quorl::tool::ParseCsv(csv);
    const double per_row = MedianSeconds(
        [&] {
          empty();
          for (int i = 1; i <= 1000; ++i)
            quorl::Students().AddStudent(p.roster, StudentOf(table.records[i]), quorl::Variant::Null());
        },
        3);
    RecordFigure(std::string("roster_import_row_at_a_time_first_1000_") + p.name, 1000 / per_row, "rows/s");
  }
  server.Stop();
  fs::remove_all(dir);
}

void BM_Csv(benchmark::State& state) {
  const std::string csv = Csv();
  for (auto _ : state) benchmark::DoNotOptimize(quorl::tool::ParseCsv(csv));
}
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond);

}  // namespace

QUORL_BENCH_MAIN(Pairs)

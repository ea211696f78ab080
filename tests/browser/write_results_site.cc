// write_results_site SITE ACCOUNTS: writes the site the browser test serves
// (40 students' first attempts at a 12-question exam over 4 objectives, the
// answers drawn from a fixed seed so that every run sees the same figures,
// with a question too easy, one too hard and one whose key is wrong) and an
// accounts file with a staff account "ms.lee" (password "staff-pw") and a
// player account "kiosk" ("kiosk-pw").
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "server/accounts.h"
#include "support/analysis_site.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_results_site SITE ACCOUNTS\n");
    return 2;
  }
  try {
    const std::filesystem::path site = argv[1];
    std::filesystem::create_directories(site);
    // Difficulty of each question on the students' ability scale; Q11 is
    // answered right by the weaker students (a wrong key).
    const std::vector<double> difficulty = {-1.5, -1.0, -0.5, 0.0, 0.3, 0.6, 1.0, 1.4, -6.0, 6.0, 0.0, -0.2};
    std::mt19937 random(20260101);
    std::vector<SiteRow> rows;
    for (int s = 0; s < 40; ++s) {
      const double ability = -2.0 + 4.0 * s / 39.0;
      SiteRow row{"S" + std::to_string(1001 + s), ""};
      for (std::size_t q = 0; q < difficulty.size(); ++q) {
        const double sign = q == 10 ? -1.0 : 1.0;
        const double p = 1.0 / (1.0 + std::exp(-1.7 * (sign * ability - difficulty[q])));
        const double draw = static_cast<double>(random() % 1000000) / 1000000.0;
        row.answers += draw < p ? '1' : '0';
      }
      // Two students were shown ten questions of the twelve.
      if (s == 7 || s == 23) row.answers[3] = row.answers[8] = '-';
      rows.push_back(std::move(row));
    }
    WriteAnalysisSite(site, rows, {"O1", "O1", "O1", "O2", "O2", "O2", "O3", "O3", "O3", "O4", "O4", "O4"});
    std::ofstream(site / "objectives.xml", std::ios::binary)
        << "<objectiveList>"
           "<objective><id>O1</id><objectiveLabel>Edit text</objectiveLabel><referenceList><reference>"
           "<textBookRef>TB1</textBookRef><referenceText>12-15</referenceText></reference></referenceList></"
           "objective>"
           "<objective><id>O2</id><objectiveLabel>Format pages</objectiveLabel></objective>"
           "<objective><id>O3</id><objectiveLabel>Insert tables</objectiveLabel></objective>"
           "<objective><id>O4</id><objectiveLabel>Print &amp; share</objectiveLabel></objective>"
           "</objectiveList>";
    quorl::server::Accounts accounts = quorl::server::Accounts::Parse("", argv[2]);
    accounts.Add("ms.lee", quorl::server::Role::kStaff, "staff-pw");
    accounts.Add("kiosk", quorl::server::Role::kPlayer, "kiosk-pw");
    accounts.Save(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_results_site: %s\n", e.what());
    return 1;
  }
  return 0;
}

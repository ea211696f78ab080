/*
 * Puts the settings, clock and event pump into a known state before the two servers start, and
 * stops the servers before taking the pump and clock out again. The helpers write files into the
 * temporary folder, find a dead URL and add up recorded waits.
 */
#include "support/course_server_fixture.h"

#include <fstream>

#include "quorl/platform/settings.h"

void CourseServerTest::SetUp() {
  quorl::settings::Set("course_server.access_key", kFirstKey);
  quorl::settings::Set("course_server.second_key", kSecondKey);
  quorl::settings::Set("registry.dir", dir_.File("registry"));
  quorl::SetClock(clock_);
  quorl::SetEventPump([this] { ++pumped_; });
  course_.AcceptKeys({kFirstKey, kSecondKey});
  course_.Start();
  objects_.RecordRequests(1000);  // tests look at what the library sent
  objects_.Start();
}

void CourseServerTest::TearDown() {
  course_.Stop();
  objects_.Stop();
  quorl::SetEventPump(nullptr);
  quorl::SetClock(nullptr);
  quorl::settings::Reload();
}

std::string CourseServerTest::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream(dir_.File(name), std::ios::binary) << content;
  return dir_.File(name);
}

std::string CourseServerTest::DeadUrl() {
  quorl::server::CourseServer gone;
  gone.Start();
  // The port is known only while the server runs, so the URL is taken between Start and Stop.
  std::string url = gone.BaseUrl();
  gone.Stop();
  return url;
}

double CourseServerTest::SleptSeconds() const {
  double total = 0;
  for (double s : clock_->Sleeps()) total += s;
  return total;
}

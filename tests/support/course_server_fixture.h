// CourseServerTest: a fixture that runs a CourseServer and an ObjectServer
// on 127.0.0.1 for one test, with the two course-server access keys set,
// the registry store in the test's temporary folder, a ManualClock in force
// (so retry waits are counted, never slept), an event pump that counts its
// calls, and every message box recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quorl/platform/clock.h"
#include "server/course_server.h"
#include "server/object_server.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

class CourseServerTest : public ::testing::Test {
 protected:
  static constexpr const char* kFirstKey = "frst1key";
  static constexpr const char* kSecondKey = "scnd2key";

  void SetUp() override;
  void TearDown() override;

  quorl::server::CourseServer& course() { return course_; }
  quorl::server::ObjectServer& objects() { return objects_; }
  const TempDir& dir() const { return dir_; }
  quorl::ManualClock& clock() { return *clock_; }
  const MessageRecorder& messages() const { return messages_; }
  int pumped() const { return pumped_; }

  // Writes a file in the temporary folder and returns its path.
  std::string WriteFile(const std::string& name, const std::string& content) const;
  // A URL on 127.0.0.1 where nothing listens.
  static std::string DeadUrl();
  // The total of the waits requested from the clock, in seconds.
  double SleptSeconds() const;

 private:
  TempDir dir_;
  quorl::server::CourseServer course_;
  quorl::server::ObjectServer objects_{dir_.path() / "objects"};
  std::shared_ptr<quorl::ManualClock> clock_ = std::make_shared<quorl::ManualClock>();
  MessageRecorder messages_;
  int pumped_ = 0;
};

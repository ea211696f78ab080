// LoopbackServerTest: a fixture that runs an ObjectServer on 127.0.0.1 over a
// fresh temporary folder for the length of one test. The calling
// thread's validation string is empty when the test starts and is emptied
// again when it ends, so logins never leak from one test into the next.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "server/object_server.h"
#include "support/temp_dir.h"

class LoopbackServerTest : public ::testing::Test {
 protected:
  // The server keeps this many of the last requests for the test to see.
  static constexpr std::size_t kRecordedRequests = 10000;
  void SetUp() override;
  void TearDown() override;

  quorl::server::ObjectServer& server() { return server_; }
  const quorl::server::ObjectServer& server() const { return server_; }
  // The test's temporary folder. The server stores its files in the
  // subfolder "root" (server().Root()), so a test can see whether anything
  // was written beside it.
  const TempDir& dir() const { return dir_; }
  // The server's URL of `file`: BaseUrl() + file.
  std::string Url(const std::string& file) const { return server_.BaseUrl() + file; }

 private:
  TempDir dir_;
  quorl::server::ObjectServer server_{dir_.path() / "root"};
};
